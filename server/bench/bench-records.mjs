// The cost of keeping every accepted input (a benchmark, not a test): MATCHES matches in
// progress, inputs arriving at RATE a second spread over them for SECONDS, each kept with
// appendInput before it would be broadcast; against an SQLite file and a PostgreSQL server of
// its own (syncing every commit, as deployed), both on this machine. PostgreSQL runs as this
// process's child, so it shares the processors this process is pinned to (taskset).
//   node server/bench/bench-records.mjs [--matches 1000] [--rate 1000] [--seconds 10]
//                                       [--only sqlite|postgres] [--dir FOLDER]
// The SQLite file goes in a new folder under FOLDER (default the system's temporary folder): under
// /dev/shm (memory) a sync costs nothing, which leaves the store's own work.
// Prints the latency of appendInput (median, 99th percentile, worst), the inputs kept a second,
// and the processor time per stored input: this process's main thread (user + system), its other
// threads (the checkpointer, the thread pool, the collector) and, for PostgreSQL, the database's
// processes. A first run with a store that keeps nothing measures the benchmark's own scheduling
// and collecting, which the store's figures leave out (shown with it in brackets).
import { readdirSync, readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { openRecords } from '../src/records.mjs';
import { startPostgres } from '../tests/postgres.mjs';

const { values: opt } = parseArgs({ options: {
  matches: { type: 'string', default: '1000' }, rate: { type: 'string', default: '1000' },
  seconds: { type: 'string', default: '10' }, only: { type: 'string' }, dir: { type: 'string', default: tmpdir() },
} });
const MATCHES = Number(opt.matches), RATE = Number(opt.rate), SECONDS = Number(opt.seconds);
const LINES = ['key Left', 'key Right', 'key Up', 'key Down', 'key Enter', 'key Space', 'down left 352 240'];
const TICK_US = 1e6 / 100;  // /proc counts processor time in ticks of 10 ms (CLK_TCK)

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

// utime + stime of /proc/<path>/stat, in µs.
function ticks(path) {
  try {
    const stat = readFileSync(`/proc/${path}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(f[11]) + Number(f[12])) * TICK_US;
  } catch {
    return 0;  // gone meanwhile
  }
}
const readProc = (path) => { try { return readFileSync(path, 'utf8'); } catch { return ''; } };
const parentOf = (pid) => Number(readProc(`/proc/${pid}/stat`).replace(/^.*\) /s, '').split(' ')[1]);
// This process's threads other than the main one.
const otherThreads = () => readdirSync('/proc/self/task').filter((t) => Number(t) !== process.pid)
  .reduce((sum, t) => sum + ticks(`self/task/${t}`), 0);
// The database server started by this process and every process of it (its connections'
// backends included); a backend that ends within the run takes its time with it.
function databaseTime() {
  const pids = readdirSync('/proc').filter((p) => /^\d+$/.test(p)).map(Number);
  const server = pids.find((p) => parentOf(p) === process.pid && /postgres/.test(readProc(`/proc/${p}/comm`)));
  if (!server) return 0;
  return ticks(String(server)) + pids.filter((p) => parentOf(p) === server).reduce((s, p) => s + ticks(String(p)), 0);
}
function processorNow() {
  const main = process.threadCpuUsage();
  return { main: main.user + main.system, system: main.system, others: otherThreads(), database: databaseTime() };
}

async function run(kind, env) {
  const records = env ? await openRecords(env) : null;
  // Keeping nothing: the benchmark's own cost of sending inputs on time and hearing back.
  const archive = records?.archive ?? { startMatch: async () => {}, appendInput: async () => {} };
  const seq = new Array(MATCHES).fill(0);
  for (let i = 0; i < MATCHES; ++i) {
    await archive.startMatch(`B${i}`, { lime: { guest: 'a' }, aqua: { guest: 'b' } });
  }
  // Inputs go out on a schedule, not one after another's answer, as players send them.
  const latencies = [];
  const pending = new Set();
  const total = RATE * SECONDS;
  const before = processorNow();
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
  const after = processorNow();
  await records?.close();
  const per = (k) => (after[k] - before[k]) / total;
  const used = { main: per('main'), system: per('system'), others: per('others'), database: per('database') };
  latencies.sort((a, b) => a - b);
  const f = (ms) => `${ms.toFixed(3)} ms`;
  console.log(`${kind.padEnd(10)} ${MATCHES} matches, ${total} inputs in ${elapsed.toFixed(1)} s ` +
              `(${Math.round(total / elapsed)}/s): appendInput median ${f(percentile(latencies, 0.5))}, ` +
              `99th percentile ${f(percentile(latencies, 0.99))}, worst ${f(latencies[latencies.length - 1])}`);
  return used;
}

const us = (x) => `${x.toFixed(1)} µs`;
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const alone = await run('nothing');
console.log(`${''.padEnd(10)} the benchmark alone: main thread ${us(alone.main)}, other threads ${us(alone.others)} ` +
            `an input (load ${load()})`);
function report(used) {
  console.log(`${''.padEnd(10)} processor per stored input: store ${us(used.main - alone.main)} on the main thread ` +
              `(${us(used.main)} with the benchmark's own, ${us(used.system)} of it in the system), other threads ` +
              `${us(used.others - alone.others)} (${us(used.others)})` +
              `${used.database ? `, the database ${us(used.database)}` : ''} (load ${load()})`);
}

const dir = mkdtempSync(join(opt.dir, 'corvanta-bench-records-'));
const postgres = opt.only === 'sqlite' ? null : await startPostgres({ durable: true });
try {
  if (opt.only !== 'postgres') report(await run('sqlite', { CORVANTA_DATA: join(dir, 'corvanta.sqlite') }));
  if (postgres) report(await run('postgres', { DATABASE_URL: await postgres.createDatabase('bench') }));
} finally {
  await postgres?.stop();
  rmSync(dir, { recursive: true, force: true });
}
