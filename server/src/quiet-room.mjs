// A room that costs nothing while nobody does anything. By default a room runs two timers of
// its own for as long as it lives: its state patch every 50 ms and its clock's tick that fires
// the room's timeouts. A process with thousands of rooms waiting for moves spends its time on
// them. quiet(room) replaces both:
//   - the patch goes out when the state changed, right after the change (in the same turn of
//     the event loop as the message that came with it, and in the same write to each socket),
//     never on a timer;
//   - the room's clock (`room.clock.setTimeout` and `setInterval`, as used by the room and
//     whatever it calls) ticks only when one of its timers is due: one process timer per room,
//     set for the next deadline.
import { $changes } from '@colyseus/schema';

// A period that never comes: the slot of the room's game loop, which would otherwise tick the
// clock 60 times a second (Node keeps every timer of one period in one list: these cost nothing).
const NEVER_MS = 2 ** 31 - 1;

// Call once in onCreate, after the room's state is set.
export function quiet(room) {
  room.setTimestep(() => {}, NEVER_MS);
  room.patchRate = null;
  patchOnChange(room);
  tickAtDeadlines(room.clock);
}

// A client's socket (the ws transport's), if it has one.
const socketOf = (client) => client.ref?._socket;

function patchOnChange(room) {
  const root = room.state[$changes].root;
  const enqueue = root.enqueueChangeTree;
  let queued = false;
  // What the room sends in one turn of the event loop (a message and the patch after it) leaves
  // each socket in one write.
  let corked = [];
  const flush = () => {
    queued = false;
    try {
      if (room.state) room.broadcastPatch();
    } finally {
      for (const socket of corked) socket.uncork();
      corked = [];
    }
  };
  const broadcast = room.broadcast;
  room.broadcast = function (...args) {
    if (!queued || corked.length === 0) {
      for (const c of room.clients) {
        const socket = socketOf(c);
        if (socket && !socket.destroyed) {
          socket.cork();
          corked.push(socket);
        }
      }
    }
    queue();
    return broadcast.apply(this, args);
  };
  const queue = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(flush);
  };
  // Every change of a field comes through here, also one of a part of the state with changes
  // unsent already.
  root.enqueueChangeTree = function (...args) {
    queue();
    return enqueue.apply(this, args);
  };
  queue();  // what the room set before
}

// The clock's own tick adds the time since the last tick to every timer; a timer set long after
// that tick starts with that time taken off, so that it runs for its full delay. Between ticks the
// clock's currentTime reads the time now, as it would on a clock ticked all the time (the room's
// limit of messages a second counts by it).
export function tickAtDeadlines(clock) {
  let timer = null, at = Infinity, inTick = false, last = clock.currentTime;
  Object.defineProperty(clock, 'currentTime', {
    configurable: true, enumerable: true,
    get: () => (inTick ? last : clock.now()),
    set: (t) => { last = t; },
  });
  const sinceTick = () => clock.now() - last;
  const arm = () => {
    let next = Infinity;
    for (const d of clock.delayed) if (d.active && !d.paused) next = Math.min(next, d.time - d.elapsedTime);
    if (next === Infinity) return;
    const due = clock.now() + Math.max(0, next - sinceTick());
    if (timer && due >= at) return;
    if (timer) clearTimeout(timer);
    at = due;
    timer = setTimeout(onDue, Math.max(0, due - clock.now()));
  };
  const tick = clock.tick;
  clock.tick = function (...args) {
    inTick = true;
    try {
      return tick.apply(this, args);
    } finally {
      inTick = false;
    }
  };
  const onDue = () => {
    timer = null;
    at = Infinity;
    clock.tick();
    arm();
  };
  for (const name of ['setTimeout', 'setInterval']) {
    const set = clock[name];
    clock[name] = (...args) => {
      // Timers cleared since the last tick would pile up until the next one.
      if (!inTick) clock.delayed = clock.delayed.filter((d) => d.active);
      const d = set.apply(clock, args);
      d.elapsedTime = -sinceTick();
      if (!inTick) arm();
      return d;
    };
  }
  const stop = clock.stop;
  clock.stop = function (...args) {
    if (timer) clearTimeout(timer);
    timer = null;
    at = Infinity;
    return stop.apply(this, args);
  };
}
