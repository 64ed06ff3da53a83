// The game server under load, on 127.0.0.1 (a benchmark, not a test): MATCHES matches at once,
// two bots each, the side to move sending a random input the room accepts about once a second,
// for SECONDS; against one server process, or several sharing a redis-server.
//   node server/bench/bench-online.mjs [--matches 1000] [--seconds 60] [--processes 1]
//       [--workers 4] [--ramp STEP --max-p99 50 --max-matches N] [--nice=N] [--time-inputs]
//       [--server-cpus LIST] [--bot-cpus LIST] [--idle SECONDS] [--server-node-args='ARGS'] [--perf]
// The bots are lean clients (bench/lean-client.mjs) spread over WORKERS processes (bench/bots.mjs),
// so that the server, not the bots, is what is measured. On a machine with two processors or
// more, the servers and redis-server are kept on the first (taskset) and the bots on the others.
// Prints the latency from one bot's send to the other bot's receipt (median, 99th percentile),
// the servers' processor time per input (/proc, over the played window) apart from the bots',
// resident memory per match, the servers' and the bots' event loop delay and garbage collector
// pauses while playing (loop-delay.mjs), and whether every bot's log replays to the room's final
// hash.
// With --ramp, plays SECONDS at MATCHES, then STEP more, and so on while the 99th percentile
// stays under MAX_P99 ms, and prints the largest load that did.
// --time-inputs also times each accepted input inside the servers' rooms (time-inputs.mjs).
// --perf also splits the first server's processor time while playing into its parts (perf record,
// bench/perf-split.mjs): the store's share apart from the rest.
// scripts/bench-online.sh runs it.
import { execFile, execFileSync, fork } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { parseArgs } from 'node:util';
import { child, freePort, repo, sleep, startRedis, startServer } from '../tests/helpers.mjs';

const { values: opt } = parseArgs({ options: {
  matches: { type: 'string', default: '1000' }, seconds: { type: 'string', default: '60' },
  processes: { type: 'string', default: '1' }, workers: { type: 'string', default: '4' },
  ramp: { type: 'string' }, 'max-p99': { type: 'string', default: '50' },
  'max-matches': { type: 'string', default: '20000' }, nice: { type: 'string' },
  'time-inputs': { type: 'boolean', default: false }, idle: { type: 'string', default: '10' },
  'server-cpus': { type: 'string' }, 'bot-cpus': { type: 'string' },
  bare: { type: 'boolean', default: false }, 'no-floor': { type: 'boolean', default: false },
  'server-node-args': { type: 'string' }, perf: { type: 'boolean', default: false },
} });
const MATCHES = Number(opt.matches), SECONDS = Number(opt.seconds), PROCESSES = Number(opt.processes);
// Every bot comes from 127.0.0.1: the servers' limits on matchmaking requests and connections
// per address would stop the opening of the matches.
process.env.CORVANTA_JOINS_PER_MINUTE ??= '1000000';
process.env.CORVANTA_CONNECTIONS_PER_ADDRESS ??= '1000000';
const WORKERS = Number(opt.workers), RAMP = opt.ramp ? Number(opt.ramp) : 0;
const MAX_P99 = Number(opt['max-p99']), MAX_MATCHES = Number(opt['max-matches']);
const TICKS = 100;  // Linux's clock ticks a second, as /proc counts processor time
// The game module the servers load (their CORVANTA_CORE), which the bots' logs are replayed on.
const CORE = process.env.CORVANTA_CORE || `${repo}/build-emscripten/server/corvanta-node.js`, ASSETS = `${repo}/assets`;

// Processors (taskset lists, such as 3 or 4-7): the servers' side and the bots' side; by default
// the first and the others, when there are two or more.
const cpus = availableParallelism();
const serverCpus = opt['server-cpus'] ?? (cpus >= 2 ? '0' : null);
const botCpus = opt['bot-cpus'] ?? (cpus >= 2 ? `1-${cpus - 1}` : null);
// Every processor of a taskset list.
const cpuList = (list) => list.split(',').flatMap((part) => {
  const [a, b = a] = part.split('-').map(Number);
  return Array.from({ length: b - a + 1 }, (_, k) => a + k);
});
if (botCpus) execFileSync('taskset', ['-a', '-p', '-c', botCpus, String(process.pid)], { stdio: 'ignore' });
// On a machine shared with other work, a higher priority (--nice=-10) for this process, and so for
// the servers, redis-server and the bots it starts, keeps the figures the server's own. Where
// the kernel shares time between sessions first (autogroups), the priority is the session's:
// it is set only when this process leads a session of its own (scripts/bench-online.sh runs it
// under setsid), never for the terminal's.
let niceness = 0;
if (opt.nice) {
  try {
    execFileSync('renice', ['-n', opt.nice, '-p', String(process.pid)], { stdio: 'ignore' });
    const session = Number(readFileSync('/proc/self/stat', 'utf8').split(') ')[1].split(' ')[3]);
    if (session === process.pid && existsSync('/proc/self/autogroup')) writeFileSync('/proc/self/autogroup', opt.nice);
    niceness = Number(opt.nice);
  } catch {
    console.log(`(could not set the priority to nice ${opt.nice}: running at the usual one)`);
  }
}

const stat = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
  return { cpu: (Number(f[11]) + Number(f[12])) / TICKS, rss };
};
// Busy time of each processor of the machine (every process's, ours and others'), in seconds.
const busy = () => readFileSync('/proc/stat', 'utf8').split('\n').filter((l) => /^cpu\d/.test(l)).map((l) => {
  const [user, nice, system, , , irq, softirq, steal] = l.split(/\s+/).slice(1).map(Number);
  return (user + nice + system + irq + softirq + steal) / TICKS;
});
// How long the processes' main threads (their event loops) waited for a processor while ready
// to run, in seconds: the time other work on the machine took from them.
const waitOf = (pids) => pids.reduce((s, p) => s + Number(readFileSync(`/proc/${p}/schedstat`, 'utf8').split(' ')[1]) / 1e9, 0);
const cpuOf = (pids) => pids.reduce((s, p) => s + stat(p).cpu, 0);
const rssOf = (pids) => pids.reduce((s, p) => s + stat(p).rss, 0);
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const ms = (x) => (x === undefined ? '-' : x.toFixed(1));
const mb = (b) => (b / 1048576).toFixed(1);

// The servers' side is a session of its own, so that its priority is its own and not shared
// with the bots' (the kernel divides a session's share among the processors it runs on).
const serverSide = { cpus: serverCpus, session: Boolean(niceness) };
// --server-node-args='ARGS' (with '=': the value starts with a dash): node's options for the servers alone.
const serverNodeArgs = [...(opt['server-node-args']?.split(/\s+/).filter(Boolean) ?? []),
                        ...(opt.perf ? ['--perf-basic-prof-only-functions'] : [])];
const sessionNice = (pid) => {
  try {
    if (niceness && existsSync(`/proc/${pid}/autogroup`)) writeFileSync(`/proc/${pid}/autogroup`, String(niceness));
  } catch {
    console.log('(could not raise the servers\' session: they share the usual priority)');
  }
};
// The floor (--bare): bench/bare-server.mjs in the servers' place.
async function startBare(env, how) {
  const s = child(process.execPath, [joinPath(repo, 'server/bench/bare-server.mjs')], { PORT: '0', ...env },
                  (t) => /served at http:\/\/localhost:(\d+)\//.exec(t), how);
  s.url = `http://127.0.0.1:${(await s.ready)[1]}`;
  return s;
}
if (opt.bare && (PROCESSES !== 1 || RAMP)) throw new Error('--bare runs one process, without --ramp');
const redis = PROCESSES > 1 ? await startRedis(serverSide) : null;
if (redis) sessionNice(redis.process.pid);
const servers = [];
const timesDir = opt['time-inputs'] ? mkdtempSync(joinPath(tmpdir(), 'corvanta-time-inputs-')) : null;
// Every server's event loop delay and garbage collector pauses (loop-delay.mjs), in files here.
const delayDir = mkdtempSync(joinPath(tmpdir(), 'corvanta-loop-delay-'));
const delayFile = (k) => joinPath(delayDir, `${k}.json`);
for (let i = 0; i < PROCESSES; ++i) {
  const port = await freePort();
  const imports = [`--import=${repo}/server/bench/loop-delay.mjs`, ...(timesDir ? [`--import=${repo}/server/bench/time-inputs.mjs`] : [])];
  const timing = { NODE_OPTIONS: imports.join(' '), CORVANTA_LOOP_DELAY: delayFile(i),
                   ...(timesDir ? { CORVANTA_TIME_INPUTS: joinPath(timesDir, `${i}.json`) } : {}) };
  const env = redis ? { PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}`, ...timing }
                    : { PORT: String(port), ...timing };

  servers.push(opt.bare ? await startBare(timing, serverSide) : await startServer(env, { ...serverSide, nodeArgs: serverNodeArgs }));
  sessionNice(servers.at(-1).process.pid);
}
const serverPids = servers.map((s) => s.process.pid);
// Stopped or timed out, the benchmark takes its servers with it (the bots end with their channel).
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    for (const s of servers) s.process.kill('SIGKILL');
    redis?.process.kill('SIGKILL');
    process.exit(130);
  });
}

// The bots' processes, and a request to all of them at once.
// Their event loops are watched too: a bot process that stalls adds to the latency it reads.
const botDelayFile = (k) => delayFile(`bots-${k}`);
const workers = Array.from({ length: WORKERS }, (_, k) => fork(new URL('./bots.mjs', import.meta.url), [], {
  env: { ...process.env, CORVANTA_BOTS_INDEX: String(k), CORVANTA_LOOP_DELAY: botDelayFile(k) },
  execArgv: [...process.execArgv, `--import=${repo}/server/bench/loop-delay.mjs`],
  stdio: ['ignore', 'inherit', 'inherit', 'ipc'],
}));
const botPids = [process.pid, ...workers.map((w) => w.pid)];
const ask = (msgs) => Promise.all(workers.map((w, k) => new Promise((ok, fail) => {
  const onExit = (code) => fail(new Error(`bot process ${k} ended (${code})`));
  w.once('exit', onExit);
  w.once('message', (answer) => { w.off('exit', onExit); ok(answer); });
  w.send(msgs[k]);
})));

await sleep(1000);
const idleRss = rssOf(serverPids);
let opened = 0;
const cpuCount = () => readFileSync('/proc/stat', 'utf8').split('\n').filter((l) => /^cpu\d/.test(l)).length;
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`${opt.bare ? 'the floor (bare server)' : 'servers'}: ${PROCESSES} process(es)${redis ? ' sharing a redis-server' : ''}, on processor ${serverCpus ?? 'any'}; ` +
            `bots: ${WORKERS} processes on processor(s) ${botCpus ?? 'any'}${niceness ? `; all at nice ${niceness}` : ''}; ` +
            `idle RSS ${mb(idleRss)} MB; machine load ${load()} (of ${cpuCount()} processors)`);

// Opens `count` more matches, spread over the bot processes: created through one server
// process, joined through the next.
async function openMatches(count) {
  const lists = workers.map(() => []);
  for (let i = opened; i < opened + count; ++i) {
    lists[i % WORKERS].push({ create: servers[i % PROCESSES].url, join: servers[(i + 1) % PROCESSES].url });
  }
  const t0 = performance.now();
  const answers = await ask(lists.map((matches) => ({ do: 'open', matches })));
  const failed = answers.reduce((n, a) => n + a.failed, 0);
  opened = answers.reduce((n, a) => n + a.matches, 0);
  if (failed) console.log(`  ${failed} matches could not be opened: ${answers.find((a) => a.firstError).firstError}`);
  await sleep(2000);  // the opening's work settles before anything is measured
  return (performance.now() - t0) / 1000;
}

// The servers' processor time while the matches opened so far wait, nobody playing.
async function idleRound(seconds) {
  if (!(seconds > 0)) return;
  const c0 = cpuOf(serverPids), t0 = performance.now();
  await sleep(seconds * 1000);
  const cpu = cpuOf(serverPids) - c0, wall = (performance.now() - t0) / 1000;
  console.log(`  idle: ${opened} matches where nobody plays cost the servers ${(1000 * cpu / wall).toFixed(1)} ms of processor ` +
              `a second (${seconds} s; /proc counts in 10 ms ticks)`);
}

// Plays SECONDS at the matches opened so far: what it measured.
async function playRound() {
  const c0 = { server: cpuOf(serverPids), redis: redis ? cpuOf([redis.process.pid]) : 0, bots: cpuOf(botPids), busy: busy(),
               serverWait: waitOf(serverPids), botWait: waitOf(botPids) };
  // The servers' and bots' loop figures start again with play.
  const watched = [...servers.map((_, k) => delayFile(k)), ...workers.map((_, k) => botDelayFile(k))];
  for (const f of watched) writeFileSync(`${f}.start`, '');
  for (const end = Date.now() + 2000; watched.some((f) => existsSync(`${f}.start`)) && Date.now() < end;) await sleep(20);
  // --perf: the first server's samples while playing, split into parts (perf-split.mjs).
  const perfFile = opt.perf && !opt.bare ? joinPath(delayDir, 'perf.data') : null;
  const recording = perfFile && new Promise((ok) => execFile('perf', ['record', '-F', '999', '-g', '-p', String(serverPids[0]), '-o', perfFile,
                                                                      '--', 'sleep', String(Math.max(1, SECONDS - 1))], (e) => ok(e)));
  const t0 = performance.now();
  const answers = await ask(workers.map(() => ({ do: 'play', seconds: SECONDS })));
  const wall = (performance.now() - t0) / 1000;
  const perfError = recording && await recording;
  await sleep(300);  // written four times a second
  const readLoop = (f) => {
    try {
      return JSON.parse(readFileSync(f, 'utf8'));
    } catch {
      return null;
    }
  };
  const loops = servers.map((_, k) => readLoop(delayFile(k))), botLoops = workers.map((_, k) => readLoop(botDelayFile(k)));
  const cpu = { server: cpuOf(serverPids) - c0.server, redis: (redis ? cpuOf([redis.process.pid]) : 0) - c0.redis,
                bots: cpuOf(botPids) - c0.bots };
  cpu.serverWait = waitOf(serverPids) - c0.serverWait;
  cpu.botWait = waitOf(botPids) - c0.botWait;
  // What other work on the machine took of the servers' processor(s) and of the bots'.
  const b = busy().map((x, k) => x - c0.busy[k]);
  const on = (list) => (list ? cpuList(list) : b.map((_, k) => k)).reduce((n, k) => n + (b[k] ?? 0), 0);
  cpu.othersOnServers = Math.max(0, on(serverCpus) - cpu.server - cpu.redis);
  cpu.othersOnBots = serverCpus ? Math.max(0, on(botCpus) - cpu.bots) : 0;
  const lat = answers.flatMap((a) => a.latencies).sort((a, b) => a - b);
  const sum = (k) => answers.reduce((n, a) => n + a[k], 0);
  return { matches: opened, wall, cpu, lat, p50: percentile(lat, 0.5), p99: percentile(lat, 0.99), max: lat.at(-1),
           answered: sum('answered'), refused: sum('refused'), unanswered: sum('unanswered'), closed: sum('closed'), loops, botLoops,
           perf: perfFile && (perfError ? `perf record failed: ${perfError.message.split('\n')[0]}` : perfFile) };
}

let lastPerInput = null;  // the servers' processor ms per input in the last round
function report(r) {
  const inputs = r.answered + r.refused;
  lastPerInput = 1000 * r.cpu.server / inputs;
  console.log(`  ${r.matches} matches: ${r.answered} inputs answered in ${r.wall.toFixed(1)} s (${(r.answered / r.wall).toFixed(0)} a second)` +
              `${r.refused ? `, ${r.refused} refused` : ''}${r.unanswered ? `, ${r.unanswered} never answered` : ''}` +
              `${r.closed ? `, ${r.closed} matches lost a connection` : ''}`);
  console.log(`  latency send -> other bot's receipt: median ${ms(r.p50)} ms, p99 ${ms(r.p99)} ms, max ${ms(r.max)} ms`);
  console.log(`  server CPU: ${(1000 * r.cpu.server / inputs).toFixed(3)} ms per input (${r.cpu.server.toFixed(1)} s, ` +
              `${(100 * r.cpu.server / r.wall).toFixed(0)} % of a processor)` +
              `${redis ? `; redis-server ${(1000 * r.cpu.redis / inputs).toFixed(3)} ms per input (${(100 * r.cpu.redis / r.wall).toFixed(0)} %)` : ''}` +
              `; bots ${(1000 * r.cpu.bots / inputs).toFixed(3)} ms per input (${(100 * r.cpu.bots / r.wall).toFixed(0)} %)`);
  // A server that stalls delays every room at once: the slowest process's figures.
  for (const [who, all] of [['servers\'', r.loops], ['bots\'', r.botLoops]]) {
    const loops = all.filter(Boolean);
    if (!loops.length) continue;
    const worst = (f) => Math.max(...loops.map(f));
    console.log(`  ${who} event loops while playing (the slowest process): delay p50 ${ms(worst((l) => l.p50))} ms, ` +
                `p99 ${ms(worst((l) => l.p99))} ms, max ${ms(worst((l) => l.max))} ms; garbage collection: ` +
                `${loops.reduce((n, l) => n + l.gc.minor, 0)} minor and ${loops.reduce((n, l) => n + l.gc.major, 0)} major pauses, ` +
                `the longest ${ms(worst((l) => l.gc.longestMs))} ms, ${ms(worst((l) => l.gc.pausedMs))} ms in all`);
  }
  if (r.perf) {
    const text = r.perf.endsWith('.data')
      ? execFileSync('bash', ['-c', `perf script -F comm,pid,tid,ip,sym -i "$0" 2>/dev/null | "${process.execPath}" "$1" "$2"`,
                              r.perf, joinPath(repo, 'server/bench/perf-split.mjs'), String(lastPerInput)], { maxBuffer: 1 << 26 }).toString()
      : r.perf;
    console.log(`  the first server's processor time while playing (perf, ${r.perf.endsWith('.data') ? 'parts' : 'not split'}):\n` +
                text.trim().split('\n').map((l) => `    ${l}`).join('\n'));
  }
  // The machine is shared: other work on the same processors is part of what was measured.
  console.log(`  other work on the machine: ${(100 * r.cpu.othersOnServers / r.wall).toFixed(0)} % of the servers' processor` +
              `${serverCpus ? `, ${(100 * r.cpu.othersOnBots / r.wall).toFixed(0)} % of the bots'` : ''}; ` +
              `waiting for a processor while ready: servers ${r.cpu.serverWait.toFixed(1)} s, bots ${r.cpu.botWait.toFixed(1)} s`);
}

let exitCode = 0;
if (!RAMP) {
  const openSeconds = await openMatches(MATCHES);
  const loadedRss = rssOf(serverPids);
  console.log(`  opened ${opened} matches (${2 * opened} bots) in ${openSeconds.toFixed(1)} s; servers' RSS ${mb(loadedRss)} MB, ` +
              `${((loadedRss - idleRss) / opened / 1024).toFixed(1)} KB per match`);
  await idleRound(Number(opt.idle));
  report(await playRound());
  console.log(`  servers' RSS at the end: ${mb(rssOf(serverPids))} MB`);
} else {
  // Steps up the load while the 99th percentile stays under MAX_P99.
  let best = null;
  for (let target = MATCHES; target <= MAX_MATCHES; target += RAMP) {
    await openMatches(target - opened);
    const r = await playRound();
    report(r);
    console.log(`  servers' RSS ${mb(rssOf(serverPids))} MB, ${((rssOf(serverPids) - idleRss) / opened / 1024).toFixed(1)} KB per match`);
    if (r.p99 >= MAX_P99 || r.unanswered || opened < target) break;
    best = r;
  }
  console.log(best ? `  largest load under a p99 of ${MAX_P99} ms: ${best.matches} matches, ${(best.answered / best.wall).toFixed(0)} inputs a second, p99 ${ms(best.p99)} ms`
                   : `  not even ${MATCHES} matches stay under a p99 of ${MAX_P99} ms`);
}

if (!opt.bare) {
  const checked = await ask(workers.map(() => ({ do: 'check', core: CORE, assets: ASSETS })));
  const agree = checked.reduce((n, a) => n + a.agree, 0), disagree = checked.reduce((n, a) => n + a.disagree, 0);
  console.log(`  final hashes: ${agree} matches agree with the room, ${disagree} do not` +
              `${disagree ? ` (${checked.find((a) => a.first).first})` : ''}`);
  if (disagree) exitCode = 1;
}
if (timesDir) {
  await sleep(1100);  // the servers write their figures every second
  const figures = servers.map((_, k) => JSON.parse(readFileSync(joinPath(timesDir, `${k}.json`), 'utf8')));
  const sorted = (key) => figures.flatMap((f) => f[key]).sort((a, b) => a - b);
  const us = sorted('times'), sent = sorted('sending');
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  console.log(`  in the room, arrival to broadcast, per accepted input (wall time): median ${percentile(us, 0.5)} µs, ` +
              `p99 ${percentile(us, 0.99)} µs, mean ${mean(us).toFixed(0)} µs (${us.length} inputs); ` +
              `the broadcast's processor time: median ${percentile(sent, 0.5)} µs, mean ${mean(sent).toFixed(0)} µs`);
}
await ask(workers.map(() => ({ do: 'leave' })));
await sleep(500);
for (const s of servers) await s.stop();
await redis?.stop();
for (const w of workers) w.kill();
rmSync(delayDir, { recursive: true, force: true });

// The floor: the same bots, matches and seconds on the same processors against the bare server.
if (!opt.bare && !opt['no-floor'] && !RAMP && PROCESSES === 1) {
  const args = [process.argv[1], '--bare', '--idle', '0', '--matches', opt.matches, '--seconds', opt.seconds,
                '--workers', opt.workers, ...(opt.nice ? [`--nice=${opt.nice}`] : []),
                ...(opt['server-cpus'] ? ['--server-cpus', opt['server-cpus']] : []),
                ...(opt['bot-cpus'] ? ['--bot-cpus', opt['bot-cpus']] : [])];
  const out = await new Promise((ok) => execFile(process.execPath, args, { maxBuffer: 1 << 24 }, (e, stdout, stderr) => ok(stdout + stderr)));
  process.stdout.write(out.split('\n').filter(Boolean).map((l) => `  | ${l}\n`).join(''));
  const floor = Number(/server CPU: ([\d.]+) ms per input/.exec(out)?.[1]);
  console.log(floor > 0 ? `  floor: ${floor.toFixed(3)} ms per input; this server ${lastPerInput.toFixed(3)} ms: ${(lastPerInput / floor).toFixed(2)} x the floor`
                        : '  floor: the bare server\'s run did not finish');
}
process.exit(exitCode);
