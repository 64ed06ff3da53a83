// Loaded into a server process with NODE_OPTIONS=--import=<this file> (bench-online.mjs does with
// --time-inputs): times every accepted input inside the room, from the message's arrival in
// MatchRoom.onInput to the broadcast of the line, and writes the figures (µs) to
// CORVANTA_TIME_INPUTS (a JSON file) every second. The handler runs to its end without waiting,
// so its wall time is its processor time on a machine with a core to spare (the processor clocks
// Node.js offers tick in milliseconds).
import { writeFileSync } from 'node:fs';
import { MatchRoom } from '../src/match-room.mjs';

const out = process.env.CORVANTA_TIME_INPUTS;
const times = [];
const onInput = MatchRoom.prototype.onInput;
MatchRoom.prototype.onInput = function timed(client, line) {
  const seq = this.state?.seq;
  const t0 = performance.now();
  const result = onInput.call(this, client, line);
  const t1 = performance.now();
  // Only accepted inputs: a refused one leaves the log as it was.
  if (this.state?.seq !== seq) times.push(Math.round((t1 - t0) * 1000));
  return result;
};

if (out) {
  setInterval(() => writeFileSync(out, JSON.stringify(times)), 1000).unref();
}
