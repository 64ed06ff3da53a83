// The cost of keeping every accepted input (a benchmark, not a test): MATCHES matches in
// progress, inputs arriving at RATE a second spread over them for SECONDS, each kept with
// appendInput before it would be broadcast; against an SQLite file and a PostgreSQL server of
// its own (syncing every commit, as deployed), both on this machine.
//   node server/bench/bench-records.mjs [--matches 1000] [--rate 1000] [--seconds 10]
// Prints the latency of appendInput (median, 99th percentile, worst) and the inputs kept a second.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { openRecords } from '../src/records.mjs';
import { startPostgres } from '../tests/postgres.mjs';

const { values: opt } = parseArgs({ options: {
  matches: { type: 'string', default: '1000' }, rate: { type: 'string', default: '1000' },
  seconds: { type: 'string', default: '10' },
} });
const MATCHES = Number(opt.matches), RATE = Number(opt.rate), SECONDS = Number(opt.seconds);
const LINES = ['key Left', 'key Right', 'key Up', 'key Down', 'key Enter', 'key Space', 'down left 352 240'];

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

async function run(kind, env) {
  const records = await openRecords(env);
  const { archive } = records;
  const seq = new Array(MATCHES).fill(0);
  for (let i = 0; i < MATCHES; ++i) {
    await archive.startMatch(`B${i}`, { lime: { guest: 'a' }, aqua: { guest: 'b' } });
  }
  // Inputs go out on a schedule, not one after another's answer, as players send them.
  const latencies = [];
  const pending = new Set();
  const total = RATE * SECONDS;
  const start = performance.now();
  for (let n = 0; n < total; ++n) {
    const due = start + (n * 1000) / RATE;
    const wait = due - performance.now();
    if (wait > 1) await new Promise((r) => setTimeout(r, wait));
    const m = (n * 7919) % MATCHES;  // a prime stride: every match in turn, in no simple order
    const t0 = performance.now();
    const p = archive.appendInput(`B${m}`, seq[m]++, LINES[n % LINES.length], { lime: 300000 - n, aqua: 300000 })
      .then(() => latencies.push(performance.now() - t0));
    pending.add(p);
    p.finally(() => pending.delete(p));
  }
  await Promise.all(pending);
  const elapsed = (performance.now() - start) / 1000;
  await records.close();
  latencies.sort((a, b) => a - b);
  const f = (ms) => `${ms.toFixed(3)} ms`;
  console.log(`${kind.padEnd(10)} ${MATCHES} matches, ${total} inputs in ${elapsed.toFixed(1)} s ` +
              `(${Math.round(total / elapsed)}/s): appendInput median ${f(percentile(latencies, 0.5))}, ` +
              `99th percentile ${f(percentile(latencies, 0.99))}, worst ${f(latencies[latencies.length - 1])}`);
}

const dir = mkdtempSync(join(tmpdir(), 'corvanta-bench-records-'));
const postgres = await startPostgres({ durable: true });
try {
  await run('sqlite', { CORVANTA_DATA: join(dir, 'corvanta.sqlite') });
  await run('postgres', { DATABASE_URL: await postgres.createDatabase('bench') });
} finally {
  await postgres.stop();
  rmSync(dir, { recursive: true, force: true });
}
