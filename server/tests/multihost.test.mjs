// Rooms across machines: three hosts as network namespaces of this machine, bridged in the root
// namespace, each with an address of the test's own range. Game servers on hosts A and B, Redis
// and PostgreSQL on host C, each bound to its host's address; the players' clients in the root
// namespace. Needs root and `ip netns` (and nftables for the cut network): else it says why and
// skips.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { appendFileSync, chownSync, closeSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rejoin } from '../../apps/corvanta-web/rejoin.mjs';
import { Client, matchLines, nativeTrace, queue, repo, sleep, until, watch } from './helpers.mjs';

// Every name this test makes starts so, and its addresses are of a benchmarking range that no
// real network uses (a corner of it other tests are unlikely to pick): a run removes what an
// earlier, killed run left under these names.
const PREFIX = 'cvmh';
const BRIDGE = `${PREFIX}-br`;
const NET = '198.19.227';
const ROOT_ADDRESS = `${NET}.1`;
const HOSTS = { a: `${NET}.11`, b: `${NET}.12`, c: `${NET}.13` };
const ns = (h) => `${PREFIX}-${h}`;
// One run at a time on a machine: the names and the range are the same in every run.
const LOCK = join(tmpdir(), `${PREFIX}-multihost.pid`);
const PG_BIN = process.env.CORVANTA_PG_BIN || '/usr/lib/postgresql/15/bin';
const SERVER_PORT = 8000;
const METRICS_PORT = 9100;
const REDIS_URL = `redis://${HOSTS.c}:6379`;
const DATABASE_URL = `postgres://corvanta@${HOSTS.c}:5432/postgres`;
const ENV = { CORVANTA_TIME_CONTROLS: '3+5', CORVANTA_FIRST_TURN_SECONDS: '30', CORVANTA_GOALS_TO_WIN: '1',
              CORVANTA_HOLD_SECONDS: '8', CORVANTA_PING_SECONDS: '1', CORVANTA_REMATCH_SECONDS: '2', CORVANTA_SIGNIN_TRIES: '1000' };
const RALLY = matchLines('two_player_rally_16.txt');

const run = (cmd, args) => execFileSync(cmd, args, { stdio: 'pipe', encoding: 'utf8' });
const quietly = (cmd, args) => spawnSync(cmd, args, { stdio: 'ignore' }).status === 0;
const has = (cmd, args) => { try { run(cmd, args); return true; } catch { return false; } };

// Why this machine cannot run the test, or null.
function missing() {
  if (process.platform !== 'linux' || process.getuid() !== 0) return 'network namespaces need root';
  if (!has('ip', ['netns', 'list'])) return 'no `ip netns` (install iproute2)';
  // Root in a container may still be refused namespaces.
  quietly('ip', ['netns', 'del', `${PREFIX}-probe`]);
  if (!quietly('ip', ['netns', 'add', `${PREFIX}-probe`])) return 'this machine refuses to make network namespaces';
  // Inside a chroot a namespace is made but cannot be entered (`ip` cannot remount /).
  const entered = quietly('ip', ['-n', `${PREFIX}-probe`, 'link', 'set', 'lo', 'up']);
  quietly('ip', ['netns', 'del', `${PREFIX}-probe`]);
  if (!entered) return 'a network namespace made here cannot be entered (a chroot?)';
  if (!has('nft', ['--version'])) return 'no nft (install nftables)';
  if (!has(`${PG_BIN}/postgres`, ['--version'])) return `no PostgreSQL in ${PG_BIN}`;
  if (!has('redis-server', ['--version'])) return 'no redis-server';
  return null;
}
const skip = missing();
if (skip) console.log(`# multihost: skipped: ${skip}`);

const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };

// Takes the machine's lock, waiting (bounded) for a run that holds it; a dead holder's lock is taken over.
async function lock() {
  await until(() => {
    try {
      const fd = openSync(LOCK, 'wx');
      writeSync(fd, String(process.pid));
      closeSync(fd);
      return true;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
      const holder = Number(readFileSync(LOCK, 'utf8'));
      if (!(holder > 0 && alive(holder))) rmSync(LOCK, { force: true });
      return false;
    }
  }, 'another run of the multi-host test to end', 100000);
}

// Removes the namespaces (and the processes still in them), the bridge and the store's folder of
// this or an earlier run.
function tearDown() {
  for (const h of Object.keys(HOSTS)) {
    let pids = [];
    try { pids = run('ip', ['netns', 'pids', ns(h)]).split(/\s+/).filter(Boolean).map(Number); } catch {}
    for (const pid of pids) try { process.kill(pid, 'SIGKILL'); } catch {}
    quietly('ip', ['netns', 'del', ns(h)]);
    // A namespace goes once its last process has: its link is taken down at once.
    quietly('ip', ['link', 'del', `${PREFIX}-${h}0`]);
  }
  quietly('ip', ['link', 'del', BRIDGE]);
  for (const name of readdirSync(tmpdir())) {
    if (name.startsWith(`${PREFIX}-pg-`)) rmSync(join(tmpdir(), name), { recursive: true, force: true });
  }
}

// Whether an address of the test's range is in use in this namespace by something else.
const rangeTaken = () => run('ip', ['-o', 'addr']).split('\n').some((l) => l.includes(` ${NET}.`) && !l.includes(BRIDGE));

async function setUp() {
  tearDown();
  await until(() => !rangeTaken(), `${NET}.0/24 to be free on this machine`, 60000);
  run('ip', ['link', 'add', BRIDGE, 'type', 'bridge']);
  run('ip', ['addr', 'add', `${ROOT_ADDRESS}/24`, 'dev', BRIDGE]);
  run('ip', ['link', 'set', BRIDGE, 'up']);
  for (const [h, address] of Object.entries(HOSTS)) {
    const peer = `${PREFIX}-${h}0`;
    run('ip', ['netns', 'add', ns(h)]);
    run('ip', ['link', 'add', peer, 'type', 'veth', 'peer', 'name', 'eth0', 'netns', ns(h)]);
    run('ip', ['link', 'set', peer, 'master', BRIDGE, 'up']);
    run('ip', ['-n', ns(h), 'addr', 'add', `${address}/24`, 'dev', 'eth0']);
    run('ip', ['-n', ns(h), 'link', 'set', 'eth0', 'up']);
    run('ip', ['-n', ns(h), 'link', 'set', 'lo', 'up']);
  }
}

// Host `h`'s network cut: everything in or out of it but its own loopback is dropped, as a
// pulled cable or a dead switch port would; `heal` lets it through again.
const cut = (h) => run('ip', ['netns', 'exec', ns(h), 'nft',
                              `add table inet ${PREFIX}; ` +
                              `add chain inet ${PREFIX} in { type filter hook input priority 0; policy drop; }; ` +
                              `add chain inet ${PREFIX} out { type filter hook output priority 0; policy drop; }; ` +
                              `add rule inet ${PREFIX} in iif lo accept; add rule inet ${PREFIX} out oif lo accept`]);
const heal = (h) => run('ip', ['netns', 'exec', ns(h), 'nft', `delete table inet ${PREFIX}`]);

const processes = new Set();
// `command` run in host `h`; `ready(output)` says it has started.
function inHost(h, command, args, { env = {}, user = [], ready }) {
  const p = spawn('ip', ['netns', 'exec', ns(h), ...user, command, ...args],
                  { env: { ...process.env, ...env }, cwd: '/', stdio: ['ignore', 'pipe', 'pipe'] });
  processes.add(p);
  let text = '';
  p.stdout.on('data', (d) => { text += d; });
  p.stderr.on('data', (d) => { text += d; });
  const exited = new Promise((r) => p.once('exit', r));
  const gone = () => p.exitCode !== null || p.signalCode !== null;
  return {
    process: p, output: () => text, exited,
    ready: until(() => ready(text) || (gone() && Promise.reject(new Error(`${command} in ${h} ended: ${text}`))),
                 `${command} to start in host ${h}`, 30000),
    async kill() {
      if (!gone()) p.kill('SIGKILL');
      await exited;
      processes.delete(p);
    },
  };
}

// A game server in host `h`, on its address only, sharing rooms through host C.
async function startServer(h) {
  const address = `${HOSTS[h]}:${SERVER_PORT}`;
  const s = inHost(h, process.execPath, [join(repo, 'server/src/main.mjs')], {
    env: { ...ENV, HOST: HOSTS[h], PORT: String(SERVER_PORT), PUBLIC_ADDRESS: address, REDIS_URL, DATABASE_URL,
           CORVANTA_METRICS_HOST: HOSTS[h], CORVANTA_METRICS_PORT: String(METRICS_PORT) },
    ready: (t) => /served at http:\/\//.test(t),
  });
  await s.ready;
  return Object.assign(s, { host: h, address, url: `http://${address}`, metrics: `http://${HOSTS[h]}:${METRICS_PORT}` });
}

// PostgreSQL in host C as the unprivileged user the other store tests use (it refuses root),
// taking connections from the test's range.
async function startPostgres(dir) {
  const uid = Number(run('id', ['-u', 'nobody'])), gid = Number(run('id', ['-g', 'nobody']));
  chownSync(dir, uid, gid);
  const data = join(dir, 'data');
  execFileSync(`${PG_BIN}/initdb`, ['-D', data, '-U', 'corvanta', '--auth=trust', '-E', 'UTF8', '--locale=C.UTF-8', '--no-sync'],
               { uid, gid, cwd: '/', stdio: 'pipe' });
  appendFileSync(join(data, 'pg_hba.conf'), `host all all ${NET}.0/24 trust\n`);
  const pg = inHost('c', `${PG_BIN}/postgres`, ['-D', data, '-p', '5432', '-k', dir, '-c', `listen_addresses=${HOSTS.c}`,
                                                '-c', 'fsync=off', '-c', 'full_page_writes=off'], {
    user: ['setpriv', `--reuid=${uid}`, `--regid=${gid}`, '--clear-groups'],
    ready: (t) => /ready to accept connections/.test(t),
  });
  await pg.ready;
  return pg;
}

const api = async (server, path) => (await fetch(`${server.url}${path}`)).json();
const health = async (server) => (await fetch(`${server.url}/healthz`)).json();
// The rooms open in a server's process, from its metrics.
const rooms = async (server) => Number(/^corvanta_rooms (\d+)$/m.exec(await (await fetch(`${server.metrics}/metrics`)).text())[1]);
const hostOf = (room) => Object.keys(HOSTS).find((h) => new URL(room.connection.url).hostname === HOSTS[h]);
const keyOf = (room) => until(() => room.got.log.findLast((l) => l.key)?.key, 'the seat key');
// Leaves the rooms still connected (leave() of one whose connection is gone would wait on).
const leaveAll = (rooms) => Promise.all(rooms.filter((r) => r.got.left === null).map((r) => r.leave().catch(() => {})));
const seatsOf = (...rooms) => Object.fromEntries(rooms.map((r) => [r.got.log.at(-1).seat, r]));

// Sends each line from the side to move, waiting for its echo at the other player.
async function play(seats, lines) {
  for (const line of lines) {
    const other = (side) => (side === 'lime' ? 'aqua' : 'lime');
    await until(() => seats.lime.got.input.length === seats.aqua.got.input.length, 'the echoes');
    const toMove = seats.lime.got.input.at(-1)?.toMove ?? seats.lime.got.log.at(-1).toMove;
    const mover = seats[toMove];
    const n = mover.got.input.length;
    // Within a room's rate of messages a client (MAX_MESSAGES_PER_SECOND), as a player's clicks are.
    await sleep(Math.max(0, (mover.lastSent ?? 0) + 25 - Date.now()));
    mover.lastSent = Date.now();
    mover.send('input', line);
    await until(() => seats[other(toMove)].got.input.length > n || mover.got.ended.length || mover.got.refused.length,
                `the answer to ${line}`);
    assert.deepEqual(mover.got.refused, [], `${line} refused`);
    if (mover.got.ended.length) return;
  }
}

// Nothing lost: every line any of `rooms` was sent (in a log, or as an input numbered by the
// count of lines with it) is the stored log's at its place, the last one sent is the last one
// stored, and every picture hash sent is the one the stored log replays to at that line.
function nothingLost(kept, rooms) {
  const lines = ['key F2', ...kept.log];
  const trace = nativeTrace(lines.join('\n') + '\n');  // one record before the first line
  let last = 0;
  for (const room of rooms) {
    const who = room.got.log[0]?.seat;
    for (const l of room.got.log) {
      assert.deepEqual(l.lines, lines.slice(0, l.lines.length), `a log sent to ${who}`);
      assert.equal(l.hash, trace[l.lines.length].picture, `the hash of a log sent to ${who}`);
      last = Math.max(last, l.lines.length);
    }
    let seq = 0;
    for (const i of room.got.input) {
      assert.ok(i.seq > seq, `inputs in order at ${who}`);
      seq = i.seq;
      assert.equal(lines[i.seq - 1], i.line, `line ${i.seq} as sent to ${who}`);
      if (i.hash) assert.equal(i.hash, trace[i.seq].picture, `the hash after line ${i.seq} as sent to ${who}`);
      last = Math.max(last, i.seq);
    }
  }
  assert.equal(last, lines.length, 'the last line sent is the last one stored');
}

describe('three hosts: game servers on A and B, Redis and PostgreSQL on C', { skip: skip ?? false }, () => {
  let pgDir, redis, postgres;
  const servers = {};
  // Each case starts with both game servers up; one a case killed or cut is started again.
  async function bothUp() {
    for (const h of ['a', 'b']) {
      const s = servers[h];
      if (s && s.process.exitCode === null && s.process.signalCode === null && !s.stale) continue;
      await s?.kill();
      quietly('ip', ['netns', 'exec', ns(h), 'nft', `delete table inet ${PREFIX}`]);
      servers[h] = await startServer(h);
    }
    return [servers.a, servers.b];
  }
  const onExit = () => { for (const p of processes) try { p.kill('SIGKILL'); } catch {} tearDown(); };

  before(async () => {
    await lock();
    // Also when the test runner ends this file for running too long.
    process.once('exit', onExit);
    process.once('SIGTERM', () => process.exit(1));
    await setUp();
    pgDir = mkdtempSync(join(tmpdir(), `${PREFIX}-pg-`));
    [redis, postgres] = await Promise.all([
      (async () => {
        const r = inHost('c', 'redis-server', ['--bind', HOSTS.c, '--port', '6379', '--save', '', '--appendonly', 'no',
                                   // No password: the test's range is reachable from this machine only.
                                   '--protected-mode', 'no'],
                         { ready: (t) => /Ready to accept connections/.test(t) });
        await r.ready;
        return r;
      })(),
      startPostgres(pgDir),
    ]);
    await bothUp();
  });

  after(async () => {
    for (const p of [servers.a, servers.b, redis, postgres]) await p?.kill();
    tearDown();
    rmSync(LOCK, { force: true });
    process.off('exit', onExit);
  });

  test('each host serves on its own address only: A and B answer there, C answers the store and Redis', async () => {
    const [a, b] = await bothUp();
    for (const s of [a, b]) {
      assert.deepEqual(await health(s), { ok: true, store: true, redis: true });
    }
    // Nothing listens on every address of a host: B's port at A's address is closed in B.
    const listening = run('ip', ['netns', 'exec', ns('b'), 'ss', '-Hltn']);
    assert.match(listening, new RegExp(`${HOSTS.b.replace(/\./g, '\\.')}:${SERVER_PORT}`));
    assert.doesNotMatch(listening, /(0\.0\.0\.0|\*|\[::\]):\d+/);
  });

  test('pairing across hosts: two players queueing through A and through B meet in one match, watched through the other host', { timeout: 60000 }, async () => {
    const [a, b] = await bothUp();
    const queued = [await queue(a.url, '3+5', 'Through A', `a-page-${process.pid}`),
                    await queue(b.url, '3+5', 'Through B', `b-page-${process.pid}`)];
    const rooms = await Promise.all(queued.map((q) => q.match()));
    assert.equal(rooms[0].roomId, rooms[1].roomId);
    await until(() => rooms.every((r) => r.got.log.length), 'the logs');
    const seats = seatsOf(...rooms);
    const holder = hostOf(seats.lime);
    const other = holder === 'a' ? b : a;
    const watcher = watch(await new Client(other.url).joinById(seats.lime.roomId, { watch: true }));
    await until(() => watcher.got.log.length, 'the watcher\'s log');
    assert.deepEqual([watcher.got.log[0].seat, hostOf(watcher)], ['watcher', holder]);
    await play(seats, RALLY.slice(0, 6));
    await until(() => watcher.got.input.length === 6, 'the watcher to see every input');
    assert.deepEqual(watcher.got.input, seats.aqua.got.input);
    const kept = await api(other, `/api/matches/${seats.lime.roomId}`);
    nothingLost(kept, [seats.lime, seats.aqua, watcher]);
    await leaveAll([seats.lime, seats.aqua, watcher, ...queued]);
  });

  // A match between two clients, its host's process and the other host; its players and a
  // watcher (on the other host) have played `lines`, and everyone has every input.
  async function matchPlayed(lines) {
    const [a, b] = await bothUp();
    const lime = watch(await new Client(a.url).create('match', { name: 'Lime', timeControl: '3+5', goalsToWin: 1 }));
    const code = lime.roomId;
    const aqua = watch(await new Client(b.url).joinById(code, { name: 'Aqua' }));
    const holder = servers[hostOf(lime)];
    const other = holder === a ? b : a;
    const watcher = watch(await new Client(other.url).joinById(code, { watch: true }));
    const keys = { lime: await keyOf(lime), aqua: await keyOf(aqua) };
    const first = { lime, aqua, watcher };
    await play(first, lines);
    await until(() => watcher.got.input.length === lines.length, 'the watcher to see every input');
    return { code, holder, other, keys, first };
  }

  // The players and the watcher of match `code` back in it through `server`, as their pages do
  // (rejoin.mjs), and playing again.
  async function comeBack(server, code, keys, first) {
    const back = {};
    await Promise.all(['lime', 'aqua', 'watcher'].map(async (side) => {
      back[side] = watch(await rejoin(new Client(server.url), code, { key: keys[side] ?? null, pauseMs: 200, tries: 150 }));
    }));
    await until(() => Object.values(back).every((r) => r.got.log.length), 'the logs through the other host');
    assert.deepEqual(['lime', 'aqua', 'watcher'].map((side) => [back[side].got.log.at(-1).seat, hostOf(back[side])]),
                     [['lime', server.host], ['aqua', server.host], ['watcher', server.host]]);
    assert.equal(back.lime.got.log.at(-1).hash, first.lime.got.input.at(-1).hash);
    await until(() => back.lime.state.limeConnected && back.lime.state.aquaConnected, 'both seated again');
    return back;
  }

  // The network of the host that held match `code` comes back: its stale room closes.
  async function healed(holder, first) {
    heal(holder.host);
    await until(async () => (await health(holder)).redis, 'the healed host to reach Redis again');
    await until(async () => (await rooms(holder)) === 0, 'the stale room to close', 60000);
    await until(() => Object.values(first).every((r) => r.got.left !== null), 'the old connections to end');
  }

  // The match's host goes, by one of these; its players and watcher come back through the other host.
  const faults = [
    { what: 'its network cut', async go(s) { cut(s.host); s.stale = true; }, silent: true },
    { what: 'its process killed (SIGKILL)', async go(s) { await s.kill(); } },
  ];
  for (const fault of faults) {
    test(`the host of a match goes (${fault.what}): both players and the watcher are back through the other host, nothing is lost, the match plays to its end`, { timeout: 120000 }, async (t) => {
      const { code, holder, other, keys, first } = await matchPlayed(RALLY.slice(0, 8));
      const gone = Date.now();
      await fault.go(holder);
      // A killed process's sockets close; behind a cut network the clients hear nothing at all
      // (a page stays so until its player reloads it): these players reload, and their clients
      // of before are left behind.
      if (!fault.silent) await until(() => Object.values(first).every((r) => r.got.left !== null), 'the clients to notice');
      const back = await comeBack(other, code, keys, first);
      await play(back, RALLY.slice(8, 9));
      t.diagnostic(`host ${holder.host} gone (${fault.what}) to both players playing through ${other.host}: ${Date.now() - gone} ms`);
      await play(back, RALLY.slice(9));
      const end = await until(() => back.watcher.got.ended[0], 'the end of the match');
      assert.equal(end.how, 'goals');
      const kept = await api(other, `/api/matches/${code}`);
      assert.deepEqual([kept.state, kept.reason], ['ended', 'goals']);
      nothingLost(kept, [...Object.values(first), ...Object.values(back)]);
      if (fault.silent) {
        // Its network back after the end, the host that lost the match ends its stale room
        // (nobody came back to it) without writing over the kept match.
        await healed(holder, first);
        const later = await api(other, `/api/matches/${code}`);
        assert.deepEqual([later.state, later.reason, later.winner, later.log], [kept.state, kept.reason, kept.winner, kept.log]);
      }
      await leaveAll(Object.values(back));
    });
  }

  // The room left in a host that lost its network while the match was opened again elsewhere:
  // once the network is back, the store refuses its writes (the match is held by the other room
  // now), so it lists itself nowhere, sends its clients on and closes, and the live room plays on.
  test('the network of a match\'s old host comes back while the match plays on elsewhere: the stale room takes no joiner and writes nothing', { timeout: 120000 }, async () => {
    const { code, holder, other, keys, first } = await matchPlayed(RALLY.slice(0, 8));
    cut(holder.host);
    holder.stale = true;
    const back = await comeBack(other, code, keys, first);
    await play(back, RALLY.slice(8, 9));
    heal(holder.host);
    await until(async () => (await health(holder)).redis, 'the healed host to reach Redis again');
    // A watcher who comes in by code through the healed host sees the match where it is played.
    // (Matchmaking there waits, answering 503, while the host checks its rooms against the store.)
    const late = watch(await until(() => new Client(holder.url).joinById(code, { watch: true }).catch(() => null),
                                   'a join by code through the healed host'));
    await until(() => late.got.log.length, 'the late watcher\'s log');
    // Its log's picture is checked against the stored log with everyone's below.
    assert.deepEqual([hostOf(late), late.got.log[0].lines.length], [other.host, 1 + 9]);
    await late.leave();
    await until(async () => (await rooms(holder)) === 0, 'the stale room to close', 60000);
    await play(back, RALLY.slice(9));
    assert.equal((await until(() => back.watcher.got.ended[0], 'the end of the match')).how, 'goals');
    const kept = await api(other, `/api/matches/${code}`);
    assert.deepEqual([kept.state, kept.reason], ['ended', 'goals']);
    nothingLost(kept, [...Object.values(first), ...Object.values(back), late]);
    await leaveAll(Object.values(back));
  });
});
