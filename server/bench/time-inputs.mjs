// Loaded into a server process with NODE_OPTIONS=--import=<this file> (bench-online.mjs does with
// --time-inputs): times every accepted input inside the room, from the message's arrival in
// MatchRoom.onInput to the broadcast of the line, in processor time of the process (which
// counts in microseconds, where the thread's clock ticks in milliseconds), and writes the
// figures (µs), and the broadcast's part of each, to CORVANTA_TIME_INPUTS (a JSON file) every
// second.
import { writeFileSync } from 'node:fs';
import { MatchRoom } from '../src/match-room.mjs';

const out = process.env.CORVANTA_TIME_INPUTS;
const times = [], sending = [];
const used = (t0) => { const t = process.cpuUsage(t0); return t.user + t.system; };
// The part of it that Colyseus takes to send the line to the room's clients.
let sent = 0;
const broadcast = MatchRoom.prototype.broadcast;
MatchRoom.prototype.broadcast = function timedBroadcast(...args) {
  const t0 = process.cpuUsage();
  const result = broadcast.apply(this, args);
  sent += used(t0);
  return result;
};
const onInput = MatchRoom.prototype.onInput;
MatchRoom.prototype.onInput = function timed(client, line) {
  const seq = this.state?.seq;
  sent = 0;
  const t0 = process.cpuUsage();
  const result = onInput.call(this, client, line);
  const t = used(t0);
  // Only accepted inputs: a refused one leaves the log as it was.
  if (this.state?.seq !== seq) {
    times.push(t);
    sending.push(sent);
  }
  return result;
};

if (out) {
  setInterval(() => writeFileSync(out, JSON.stringify({ times, sending })), 1000).unref();
}
