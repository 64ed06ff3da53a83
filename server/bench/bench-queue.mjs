// Quick pairing's speed, on 127.0.0.1 (a benchmark, not a test), against one server process:
//   1. the pairing time: from the second player's queue join to both clients being in the
//      match (joined, and the match's log received), ROUNDS times one pair at a time;
//   2. a load run: BOTS bots join one queue spread evenly over SECONDS; each is paired, confirms
//      and enters its match. Checks that every bot was paired, none twice, and gives the
//      pairing time of each pair (from its later join) at the median and the 99th percentile.
//   node server/bench/bench-queue.mjs [--rounds 20] [--bots 500] [--seconds 30]
// scripts/bench-queue.sh runs it.
import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { Client } from '@colyseus/sdk';
import { sleep, startServer, until } from '../tests/helpers.mjs';

const { values: opt } = parseArgs({ options: {
  rounds: { type: 'string', default: '20' }, bots: { type: 'string', default: '500' },
  seconds: { type: 'string', default: '30' },
} });
const ROUNDS = Number(opt.rounds), BOTS = Number(opt.bots), SECONDS = Number(opt.seconds);
const TIME_CONTROL = '3+5';
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const ms = (v) => `${v.toFixed(1)} ms`;
// A process's CPU time (user and system) in ms, as /proc counts it (100 ticks a second).
const cpuMs = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(stat[11]) + Number(stat[12])) * 10;
};

// One bot: joins the queue, and once paired enters its match. Resolves to what it saw.
async function bot(url, id) {
  const client = new Client(url, { headers: { origin: new URL(url).origin } });  // as the site's page
  const seen = { id, seats: 0 };
  seen.joinStart = performance.now();
  const q = await client.joinOrCreate('queue', { timeControl: TIME_CONTROL, name: `Bot ${id}`, player: `bench-${process.pid}-${id}` });
  q.onMessage('clients', () => {});
  const seat = await new Promise((ok) => q.onMessage('seat', (s) => { seen.seats += 1; ok(s); }));
  q.send('confirm');
  const match = await client.consumeSeatReservation(seat);
  await new Promise((ok) => match.onMessage('log', (log) => { seen.seat = log.seat; ok(); }));
  match.onMessage('*', () => {});
  seen.inMatch = performance.now();
  seen.roomId = match.roomId;
  seen.match = match;
  return seen;
}

const server = await startServer({ CORVANTA_JOINS_PER_MINUTE: '1000000', CORVANTA_CONNECTIONS_PER_ADDRESS: '1000000', CORVANTA_TIME_CONTROLS: TIME_CONTROL });
try {
  // 1. One pair at a time.
  const times = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const first = bot(server.url, `r${i}a`);
    await sleep(300);  // the first is waiting in the queue
    const second = bot(server.url, `r${i}b`);
    const [a, b] = await Promise.all([first, second]);
    if (a.roomId !== b.roomId || a.seat === b.seat) throw new Error(`round ${i}: not one match with two sides`);
    times.push(Math.max(a.inMatch, b.inMatch) - b.joinStart);
    await Promise.all([a.match.leave(), b.match.leave()]);
  }
  times.sort((x, y) => x - y);
  console.log(`pairing time, one pair at a time (${ROUNDS} pairs): median ${ms(percentile(times, 0.5))}, ` +
              `min ${ms(times[0])}, max ${ms(times.at(-1))}`);

  // 2. The load run.
  const cpuBefore = { server: cpuMs(server.process.pid), bots: cpuMs(process.pid) };
  const started = performance.now();
  const bots = [];
  for (let i = 0; i < BOTS; ++i) {
    await sleep(Math.max(0, started + (i * SECONDS * 1000) / BOTS - performance.now()));
    bots.push(bot(server.url, `l${i}`).catch((e) => ({ id: `l${i}`, error: e.message })));
  }
  const seen = await Promise.race([Promise.all(bots), sleep(60000).then(() => null)]);
  if (!seen) throw new Error('not every bot was paired within a minute of the last join');
  const wall = performance.now() - started;
  const cpu = { server: cpuMs(server.process.pid) - cpuBefore.server, bots: cpuMs(process.pid) - cpuBefore.bots };
  const failed = seen.filter((s) => s.error);
  const rooms = new Map();
  for (const s of seen.filter((x) => !x.error)) rooms.set(s.roomId, [...(rooms.get(s.roomId) ?? []), s]);
  const twice = seen.filter((s) => s.seats > 1).length;
  const bad = [...rooms.values()].filter((p) => p.length !== 2 || p[0].seat === p[1].seat || p[0].id === p[1].id);
  const pairTimes = [...rooms.values()].filter((p) => p.length === 2)
    .map(([a, b]) => Math.max(a.inMatch, b.inMatch) - Math.max(a.joinStart, b.joinStart)).sort((x, y) => x - y);
  console.log(`load run: ${BOTS} bots over ${SECONDS} s, one process: ${BOTS - failed.length} paired into ${rooms.size} matches; ` +
              `${failed.length} failed${failed.length ? ` (${failed[0].error})` : ''}, ${twice} given a seat twice, ${bad.length} matches not of two sides`);
  console.log(`CPU time over the ${(wall / 1000).toFixed(1)} s of the load run: the server ${(cpu.server / 1000).toFixed(1)} s ` +
              `(${ms(cpu.server / Math.max(1, rooms.size))} a pair), the bots ${(cpu.bots / 1000).toFixed(1)} s; ` +
              `the machine's load average ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}`);
  console.log(`pairing time under load: median ${ms(percentile(pairTimes, 0.5))}, 99th percentile ${ms(percentile(pairTimes, 0.99))}, max ${ms(pairTimes.at(-1))}`);
  await Promise.all(seen.filter((s) => s.match).map((s) => s.match.leave().catch(() => {})));
  if (failed.length || twice || bad.length) process.exitCode = 1;
} finally {
  await server.stop();
}
