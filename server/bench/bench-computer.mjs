// What computer matches cost a server process (a benchmark, not a test): one server on loopback,
// N matches against the computer at one level, each played by a client of this process whose own
// moves come from level 1 in a game of its own (so the server's time is the computer's and the
// room's). For SECONDS it counts the server's processor time and memory, the lines the matches
// played, and how long each client waited for the computer's answer (from its last line sent to
// the computer's first line back): the wait of a person in a room behind every other room's
// computer.
//   node server/bench/bench-computer.mjs [--matches 100] [--level 5] [--seconds 30]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { loadCore } from '../src/game-core.mjs';
import { Client, repo, sleep, startServer, until, watch } from '../tests/helpers.mjs';

const { values: opt } = parseArgs({ options: {
  matches: { type: 'string', default: '100' },
  level: { type: 'string', default: '5' },
  seconds: { type: 'string', default: '30' },
} });
const N = Number(opt.matches), LEVEL = Number(opt.level), SECONDS = Number(opt.seconds);

// The server process's processor time (ms) and resident memory (MB), from /proc.
const TICK_MS = 10;
function usage(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1];
  return { cpuMs: (Number(stat[11]) + Number(stat[12])) * TICK_MS, rssMb: Number(rss) / 1024 };
}

// Every client of the benchmark comes from one address: the per-address limits are lifted.
const server = await startServer({ CORVANTA_JOINS_PER_MINUTE: '100000', CORVANTA_CONNECTIONS_PER_ADDRESS: '100000' });
const core = await loadCore(join(repo, 'build-emscripten/server/corvanta-node.js'), join(repo, 'assets'));
const pid = server.process.pid;
const idle = usage(pid);
let stop = false, lines = 0, matchesEnded = 0;
const waits = [], thinks = [];

// Match 0 also times each of the computer's lines in this process, on a game of its own that
// follows the match (the same module and level as the server's): how long one line holds the
// server's event loop.
async function play(index) {
  const room = watch(await new Client(server.url).create('computer', { level: LEVEL, name: 'Bench' }));
  await until(() => room.got.log.length, 'the log');
  const game = core.newGame(), timer = index === 0 ? core.newGame() : null;
  let applied = 0, sentAt = 0, last = 0;
  try {
    while (!stop && !room.got.ended.length && room.got.left === null) {
      for (; applied < room.got.input.length; ++applied) {
        const input = room.got.input[applied];
        if (timer && (room.got.input[applied - 1]?.toMove ?? room.got.log[0].toMove) === 'aqua') {
          const t = performance.now();
          timer.computerLine(LEVEL);
          thinks.push(performance.now() - t);
        }
        timer?.replay(input.line);
        game.replay(input.line);
        lines += 1;
        // The computer's first line after ours: how long we waited for it.
        if (sentAt && input.toMove && applied > 0 && room.got.input[applied - 1].toMove === 'aqua' && sentAt > 0) {
          waits.push(Date.now() - sentAt);
          sentAt = 0;
        }
      }
      const toMove = room.got.input.at(-1)?.toMove ?? room.got.log[0].toMove;
      if (toMove === 'lime') {
        await sleep(Math.max(0, last + 50 - Date.now()));
        last = Date.now();
        const n = room.got.input.length;
        room.send('input', game.computerLine(1));
        await until(() => room.got.input.length > n || room.got.ended.length || room.got.left !== null, 'the echo', 60000);
        if (room.got.input.at(-1)?.toMove === 'aqua') sentAt = Date.now();
      } else {
        await until(() => room.got.input.length > applied || room.got.ended.length || stop, 'the computer', 60000);
      }
    }
    if (room.got.ended.length) matchesEnded += 1;
  } finally {
    game.free();
    timer?.free();
    await room.leave().catch(() => {});
  }
}

const players = [];
for (let i = 0; i < N; ++i) players.push(play(i).catch((e) => console.error(`match ${i}: ${e.message || e.name || e}`)));
await until(() => lines > 0, 'the first lines', 60000);
const start = usage(pid), t0 = Date.now(), lines0 = lines;
await sleep(SECONDS * 1000);
const end = usage(pid), t1 = Date.now(), played = lines - lines0;
stop = true;
await Promise.all(players);
await server.stop();

waits.sort((a, b) => a - b);
thinks.sort((a, b) => a - b);
const pct = (p, v = waits) => Math.round(v[Math.min(v.length - 1, Math.floor(p * v.length))] ?? 0);
const wall = (t1 - t0) / 1000;
console.log(`${N} matches at level ${LEVEL}, ${wall.toFixed(1)} s: server processor ${(100 * (end.cpuMs - start.cpuMs) / (t1 - t0)).toFixed(0)} % of one core, ` +
            `memory ${end.rssMb.toFixed(0)} MB (${idle.rssMb.toFixed(0)} MB idle), ${(played / wall).toFixed(0)} lines a second, ` +
            `${matchesEnded} matches ended; wait for the computer's answer: median ${pct(0.5)} ms, 90 % ${pct(0.9)} ms, 99 % ${pct(0.99)} ms, max ${waits.at(-1) ?? 0} ms (${waits.length} answers); ` +
            `one computer line: median ${pct(0.5, thinks)} ms, 99 % ${pct(0.99, thinks)} ms, max ${pct(1, thinks)} ms (${thinks.length} lines)`);
process.exit(0);
