// What the checks of client input cost per input (a benchmark, not a test): the frame check
// (client-input.mjs's badFrame, which decodes the message once more), the prototype-key walk of
// the payload, and the matchmaking options check, each on what a page sends, in one Node.js
// process with no network. Each figure is the processor time of `--rounds` calls over their
// count, the median of `--runs` runs.
//   node server/bench/bench-guards.mjs [--rounds 200000] [--runs 7]
import { parseArgs } from 'node:util';
import { pack } from 'msgpackr';
import { badFrame, hostile, matchOptions } from '../src/client-input.mjs';

const { values: opt } = parseArgs({ options: {
  rounds: { type: 'string', default: '200000' },
  runs: { type: 'string', default: '7' },
} });
const rounds = Number(opt.rounds), runs = Number(opt.runs);
const cpu = () => { const u = process.cpuUsage(); return u.user + u.system; };

// Frames as the SDK sends them: code 13, the type as a short string, the payload in msgpack.
const message = (type, payload) => Buffer.concat([Buffer.from([13, 0xa0 | type.length]), Buffer.from(type), pack(payload)]);
const LINES = ['key Right', 'key Enter', 'down left 352 240', 'key Up'];
const frames = LINES.map((l) => message('input', l));
const body = JSON.parse('{"name":"Guest 1234","player":"0123456789abcdef0123456789abcdef","timeControl":"3+5","rated":true}');
const refuse = (m) => { throw new Error(m); };

function time(what, f) {
  const each = [];
  for (let r = 0; r < runs; ++r) {
    const t0 = cpu();
    for (let i = 0; i < rounds; ++i) f(i);
    each.push((cpu() - t0) / rounds);
  }
  each.sort((a, b) => a - b);
  console.log(`${what}: ${each[runs >> 1].toFixed(3)} µs`);
}

let sink = 0;
time('frame check of an input message (badFrame)', (i) => { sink += badFrame(frames[i & 3]) ?? 0; });
time('prototype-key walk of an input\'s payload (hostile)', (i) => { sink += hostile(LINES[i & 3]) ? 1 : 0; });
time('prototype-key walk of a 3-key object payload', (i) => { sink += hostile({ a: i, b: LINES[i & 3], c: [1, 2] }) ? 1 : 0; });
time('matchmaking options check of a page\'s body (matchOptions)', () => { sink += Object.keys(matchOptions(body, refuse, 'x')).length; });
if (sink < 0) console.log(sink);
