// The room's game alone (a benchmark, not a test): how long the game module takes to check and
// apply one input, and to give the line and the hash the room sends, in one Node.js process
// with no network. Inputs as the load benchmark's bots send them (a fixed random sequence of
// arrow keys, Enter, Space and clicks near the centre), from the side to move.
//   node server/bench/bench-room.mjs [--inputs 20000] [--core build-emscripten/server/corvanta-node.js]
import { parseArgs } from 'node:util';
import { loadCore, Verdict } from '../src/game-core.mjs';
import { repo } from '../tests/helpers.mjs';

const { values: opt } = parseArgs({ options: {
  inputs: { type: 'string', default: '20000' },
  core: { type: 'string', default: `${repo}/build-emscripten/server/corvanta-node.js` },
} });
const KEYS = ['key Left', 'key Right', 'key Up', 'key Down', 'key Left', 'key Right', 'key Up', 'key Down',
              'key Enter', 'key Enter', 'key Enter', 'key Space'];
let seed = 12345;
const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000);
const line = () => (random() < 0.15
  ? `down left ${320 + 16 * Math.floor(random() * 9 - 4)} ${224 + 16 * Math.floor(random() * 9 - 4)}`
  : KEYS[Math.floor(random() * KEYS.length)]);

const core = await loadCore(opt.core, `${repo}/assets`);
// Wall time: the processor clocks Node.js offers tick in milliseconds. Run it on a quiet machine.
const cpu = () => performance.now() * 1000;
const times = [];
let game = core.newGame(), accepted = 0, sent = 0;
while (accepted < Number(opt.inputs)) {
  // A fresh match now and then, so that pictures of every age are in the mix.
  if (sent++ % 2000 === 0) { game.free(); game = core.newGame(); }
  const text = line();
  const t0 = cpu();
  const verdict = game.apply(text, game.toMove);
  let answer = null;
  if (verdict === Verdict.Accepted) answer = { line: game.line, hash: game.hash, toMove: game.toMove };
  const t1 = cpu();
  if (answer) { times.push(t1 - t0); accepted += 1; }
}
game.free();
times.sort((a, b) => a - b);
const at = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))];
const mean = times.reduce((a, b) => a + b, 0) / times.length;
const f = (v) => v.toFixed(1);
console.log(`${times.length} accepted inputs: time per input median ${f(at(0.5))} µs, p90 ${f(at(0.9))} µs, ` +
            `p99 ${f(at(0.99))} µs, mean ${f(mean)} µs`);
