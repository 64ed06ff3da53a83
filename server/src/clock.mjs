// The time of one match, apart from any room so that it can be tested without waiting: each
// side's clock, the limit on a side's first input, and whether the match can still be aborted.
//
// A side's clock runs while that side is to move, from its first input of the match on; the
// time before that first input is bounded by the first-turn limit instead, so a player who
// never starts does not lose on time but lets the match be called off. When an input passes
// the move, the mover's clock gains the increment.
export class MatchClock {
  // baseMs 0: no clocks. firstTurnMs 0: no first-turn limit. now: the time source (ms).
  constructor({ baseMs = 0, incrementMs = 0, firstTurnMs = 0, now = Date.now } = {}) {
    Object.assign(this, { baseMs, incrementMs, firstTurnMs, now });
    this.left = { lime: baseMs, aqua: baseMs };
    this.moved = { lime: false, aqua: false };
    this.toMove = null;     // null until the match begins
    this.since = 0;         // when `left` was last brought up to date
    this.turnSince = 0;     // when the side to move became to move
    this.stopped = false;
  }

  get timed() { return this.baseMs > 0; }
  get begun() { return this.toMove !== null; }
  get abortable() { return !(this.moved.lime && this.moved.aqua); }
  get running() { return this.begun && !this.stopped && this.timed && this.moved[this.toMove]; }

  // Both players are there: from now on the side to move's time counts.
  begin(toMove) {
    if (this.begun) return;
    this.toMove = toMove;
    this.since = this.turnSince = this.now();
  }

  // Charges the time since the last update to the running clock.
  settle() {
    const t = this.now();
    if (this.running) this.left[this.toMove] = Math.max(0, this.left[this.toMove] - (t - this.since));
    this.since = t;
  }

  // An accepted input of `side`, after which `next` is to move.
  input(side, next) {
    if (this.stopped) return;
    if (!this.begun) this.begin(side);
    this.settle();
    this.moved[side] = true;
    if (next !== side) {
      if (this.timed) this.left[side] += this.incrementMs;
      this.turnSince = this.since;
    }
    this.toMove = next;
  }

  stop() {
    if (this.stopped) return;
    this.settle();
    this.stopped = true;
  }

  // What ends the match if nobody moves, and in how many ms: { how: 'start' | 'time', side, inMs },
  // or null when nothing is counting.
  deadline() {
    if (!this.begun || this.stopped) return null;
    const t = this.now(), side = this.toMove;
    if (!this.moved[side]) {
      return this.firstTurnMs > 0 ? { how: 'start', side, inMs: this.firstTurnMs - (t - this.turnSince) } : null;
    }
    return this.timed ? { how: 'time', side, inMs: this.left[side] - (t - this.since) } : null;
  }

  // The deadline, if it has passed.
  expired() {
    const d = this.deadline();
    return d && d.inMs <= 0 ? d : null;
  }

  // Each side's ms left as the store keeps them after an input, or null with no clocks.
  clocks() {
    return this.timed ? { lime: Math.round(this.left.lime), aqua: Math.round(this.left.aqua) } : null;
  }

  // What an input changes, to be put back when the input cannot be kept.
  save() {
    return { left: { ...this.left }, moved: { ...this.moved }, toMove: this.toMove, since: this.since,
             turnSince: this.turnSince };
  }

  restore(saved) {
    Object.assign(this, saved, { left: { ...saved.left }, moved: { ...saved.moved } });
  }

  // A match opened again from the store: the clocks as they stood after its last input and who
  // has moved. Nothing runs until begin(), so the time no room held the match is not charged.
  carryOn({ left, moved }) {
    if (left) this.left = { ...left };
    this.moved = { ...moved };
  }

  // The clocks as the room's state shows them, brought up to date now.
  snapshot() {
    this.settle();
    const d = this.deadline();
    return {
      limeClockMs: Math.round(this.left.lime), aquaClockMs: Math.round(this.left.aqua),
      clockRunning: this.running,
      firstTurnMs: d?.how === 'start' ? Math.max(0, Math.round(d.inMs)) : 0,
      abortable: this.abortable,
    };
  }
}
