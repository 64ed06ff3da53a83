// Loaded into a server process with NODE_OPTIONS=--import=<this file> (bench-online.mjs does with
// --time-inputs): times every accepted input inside the room, from the message's arrival in
// MatchRoom.onInput to the broadcast of its line (wall time: an input waits for the inputs of
// its room before it and for the store, while the process serves other rooms), and the
// processor time of that broadcast (Colyseus sending the line to the room's clients, counted in
// microseconds by process.cpuUsage). Writes { times, sending } (µs) to CORVANTA_TIME_INPUTS
// (a JSON file) every second.
import { writeFileSync } from 'node:fs';
import { isMainThread } from 'node:worker_threads';
import { MatchRoom } from '../src/match-room.mjs';

const out = process.env.CORVANTA_TIME_INPUTS;
const times = [], sending = [];
const arrivals = new WeakMap();  // room -> arrival times of its inputs not yet taken, in order

const broadcast = MatchRoom.prototype.broadcast;
MatchRoom.prototype.broadcast = function timedBroadcast(type, ...args) {
  if (type !== 'input') return broadcast.call(this, type, ...args);
  const t0 = process.cpuUsage();
  const result = broadcast.call(this, type, ...args);
  const t = process.cpuUsage(t0);
  sending.push(t.user + t.system);
  return result;
};
const onInput = MatchRoom.prototype.onInput;
MatchRoom.prototype.onInput = function timed(client, line) {
  if (!arrivals.has(this)) arrivals.set(this, []);
  arrivals.get(this).push(performance.now());
  return onInput.call(this, client, line);
};
// Inputs are taken one at a time in arrival order (MatchRoom.onInput): each takes its arrival.
const takeInput = MatchRoom.prototype.takeInput;
MatchRoom.prototype.takeInput = async function timedTake(client, line) {
  const t0 = arrivals.get(this)?.shift() ?? performance.now();
  const seq = this.state?.seq;
  const result = await takeInput.call(this, client, line);
  // Only accepted inputs: a refused one leaves the log as it was.
  if (this.state && this.state.seq !== seq) times.push(Math.round(1000 * (performance.now() - t0)));
  return result;
};

// The option is passed on to the process's worker threads too, which play no rooms.
if (out && isMainThread) {
  setInterval(() => writeFileSync(out, JSON.stringify({ times, sending })), 1000).unref();
}
