// The game server under load, on 127.0.0.1 (a benchmark, not a test): MATCHES matches at once,
// two bot clients each, the side to move sending a random input the room accepts about once a
// second, for SECONDS; against one server process, or several sharing a redis-server.
//   node server/bench/bench-online.mjs [--matches 1000] [--seconds 60] [--processes 1] [--time-inputs]
// Prints the latency from one bot's send to the other bot's receipt (median, 99th percentile),
// rooms per process, the servers' resident memory per room, their CPU time per input, and
// whether every bot's log replays to the room's final hash. scripts/bench-online.sh runs it.
// --time-inputs also times each accepted input inside the servers' rooms (time-inputs.mjs).
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { parseArgs } from 'node:util';
import { Client } from '@colyseus/sdk';
import { freePort, repo, sleep, startRedis, startServer, until } from '../tests/helpers.mjs';
import { loadCore } from '../src/game-core.mjs';

const { values: opt } = parseArgs({ options: {
  matches: { type: 'string', default: '1000' }, seconds: { type: 'string', default: '60' },
  processes: { type: 'string', default: '1' }, 'time-inputs': { type: 'boolean', default: false },
} });
const MATCHES = Number(opt.matches), SECONDS = Number(opt.seconds), PROCESSES = Number(opt.processes);
const KEYS = ['key Left', 'key Right', 'key Up', 'key Down', 'key Left', 'key Right', 'key Up', 'key Down',
              'key Enter', 'key Enter', 'key Enter', 'key Space'];
const TICKS = 100;  // Linux's clock ticks a second, as /proc counts CPU time

// A deterministic random source, so that runs are comparable.
let seed = 12345;
const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000);

const proc = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
  return { cpu: (Number(stat[11]) + Number(stat[12])) / TICKS, rss };
};
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const mb = (b) => (b / 1048576).toFixed(2);

const redis = PROCESSES > 1 ? await startRedis() : null;
const servers = [];
const timesDir = opt['time-inputs'] ? mkdtempSync(joinPath(tmpdir(), 'corvanta-time-inputs-')) : null;
for (let i = 0; i < PROCESSES; ++i) {
  const port = await freePort();
  const timing = timesDir ? { NODE_OPTIONS: `--import=${repo}/server/bench/time-inputs.mjs`,
                              CORVANTA_TIME_INPUTS: joinPath(timesDir, `${i}.json`) } : {};
  servers.push(await startServer(redis ? { PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}`, ...timing }
                                       : { PORT: String(port), ...timing }));
}
const pids = servers.map((s) => s.process.pid);
await sleep(500);
const idle = pids.map(proc);

// Opens the matches, a few at a time: created through one process, joined through the next.
const matches = [];
const OPENING = 25;
let opened = 0;
const t0 = performance.now();
async function openOne(i) {
  const a = await new Client(servers[i % PROCESSES].url).create('match');
  const b = await new Client(servers[(i + 1) % PROCESSES].url).joinById(a.roomId);
  const m = { i, bots: { lime: a, aqua: b }, lines: { lime: ['key F2'], aqua: ['key F2'] }, toMove: 'lime',
              pending: null, latencies: [], hash: { lime: null, aqua: null }, sent: 0, refused: 0 };
  for (const side of ['lime', 'aqua']) {
    const room = m.bots[side];
    room.reconnection.enabled = false;
    room.onMessage('log', (msg) => { m.log = msg; });
    room.onMessage('ended', () => {});
    room.onMessage('refused', () => { m.refused += 1; });
    room.onMessage('input', (msg) => {
      m.lines[side].push(msg.line);
      if (msg.hash) m.hash[side] = { seq: msg.seq, hash: msg.hash };
      if (m.pending && side !== m.pending.side) {
        m.latencies.push(performance.now() - m.pending.at);
        m.toMove = msg.toMove;
        m.pending = null;
      }
    });
  }
  m.where = servers.findIndex((s) => a.connection.transport.ws.url.includes(`:${s.port}/`));
  matches.push(m);
}
for (let i = 0; i < MATCHES; i += OPENING) {
  await Promise.all(Array.from({ length: Math.min(OPENING, MATCHES - i) }, (_, k) => openOne(i + k)));
  opened = matches.length;
}
const openSeconds = (performance.now() - t0) / 1000;
await sleep(1000);
const loaded = pids.map(proc);

// Each match's mover sends about once a second (0.5 to 1.5 s apart), one input in flight.
let running = true;
const timers = [];
const start = pids.map(proc);
const startedAt = performance.now();
for (const m of matches) {
  const tick = () => {
    if (!running) return;
    if (!m.pending) {
      const line = random() < 0.15 ? `down left ${320 + 16 * Math.floor(random() * 9 - 4)} ${224 + 16 * Math.floor(random() * 9 - 4)}`
        : KEYS[Math.floor(random() * KEYS.length)];
      m.pending = { side: m.toMove, at: performance.now() };
      m.sent += 1;
      m.bots[m.toMove].send('input', line);
    }
    timers.push(setTimeout(tick, 500 + random() * 1000));
  };
  timers.push(setTimeout(tick, random() * 1000));
}
await sleep(SECONDS * 1000);
running = false;
await until(() => matches.every((m) => !m.pending), 'the last answers', 30000).catch(() => {});
const wall = (performance.now() - startedAt) / 1000;
const end = pids.map(proc);

// Every bot's log replays to the room's final hash (the log's, asked for at the end); both bots
// of a match got the same log, and the last hash sent with a line is the picture's after it.
await sleep(500);
for (const m of matches) { m.log = null; m.bots.lime.send('log'); }
await until(() => matches.every((m) => m.log), 'the final logs', 30000).catch(() => {});
const core = await loadCore(`${repo}/build-emscripten/server/corvanta-node.js`, `${repo}/assets`);
const hashAfter = (lines) => {
  const g = core.newGame();
  g.replay(lines.slice(1).join('\n'));
  const h = g.hash;
  g.free();
  return h;
};
let agree = 0, disagree = 0;
for (const m of matches) {
  const sent = m.hash.lime;
  const same = m.log !== null && hashAfter(m.lines.lime) === m.log.hash &&
    m.lines.lime.join('\n') === m.lines.aqua.join('\n') && sent?.hash === m.hash.aqua?.hash &&
    (sent === null || hashAfter(m.lines.lime.slice(0, sent.seq)) === sent.hash);
  if (same) agree += 1; else disagree += 1;
}

const inputs = matches.reduce((n, m) => n + m.latencies.length, 0);
const lat = matches.flatMap((m) => m.latencies).sort((a, b) => a - b);
const cpu = end.reduce((s, e, k) => s + e.cpu - start[k].cpu, 0);
console.log(`processes: ${PROCESSES}${redis ? ' (sharing a redis-server)' : ''}; matches: ${opened} (opened in ${openSeconds.toFixed(1)} s); bots: ${2 * opened}`);
console.log(`inputs answered: ${inputs} in ${wall.toFixed(1)} s (${(inputs / wall).toFixed(0)} a second); refused: ${matches.reduce((n, m) => n + m.refused, 0)}`);
console.log(`latency send -> other bot's receipt: median ${percentile(lat, 0.5)?.toFixed(2)} ms, p99 ${percentile(lat, 0.99)?.toFixed(2)} ms, max ${lat.at(-1)?.toFixed(2)} ms`);
servers.forEach((s, k) => {
  const roomsHere = matches.filter((m) => m.where === k).length;
  console.log(`process ${k}: ${roomsHere} rooms; RSS idle ${mb(idle[k].rss)} MB, with its rooms ${mb(loaded[k].rss)} MB, at the end ${mb(end[k].rss)} MB; CPU ${(end[k].cpu - start[k].cpu).toFixed(1)} s`);
});
console.log(`RSS per room: ${mb((loaded.reduce((s, l) => s + l.rss, 0) - idle.reduce((s, l) => s + l.rss, 0)) / opened)} MB (all processes, after opening, before play)`);
console.log(`server CPU per input: ${(1000 * cpu / inputs).toFixed(3)} ms (${cpu.toFixed(1)} s over ${inputs} inputs, all processes)`);
console.log(`final hashes: ${agree} matches agree with the room, ${disagree} do not`);
if (timesDir) {
  const timed = servers.map((_, k) => JSON.parse(readFileSync(joinPath(timesDir, `${k}.json`), 'utf8')));
  const figures = (us) => {
    us.sort((a, b) => a - b);
    return `median ${percentile(us, 0.5)} µs, p99 ${percentile(us, 0.99)} µs, ` +
           `mean ${(us.reduce((a, b) => a + b, 0) / us.length).toFixed(0)} µs`;
  };
  const times = timed.flatMap((t) => t.times);
  console.log(`in the room, arrival to broadcast, processor time per accepted input: ${figures(times)} ` +
              `(${times.length} inputs); of it the broadcast: ${figures(timed.flatMap((t) => t.sending))}`);
}
for (const m of matches) for (const r of Object.values(m.bots)) r.leave();
await sleep(1000);
for (const s of servers) await s.stop();
await redis?.stop();
process.exit(disagree ? 1 : 0);
