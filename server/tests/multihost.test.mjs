// Servers on different hosts: three network namespaces of the test's own on a bridge (a /24 of
// 198.18.0.0/15, the range for tests), each host's services bound to its own address: game server processes on
// hosts A and B, Redis and PostgreSQL on host C, the players' clients on this side of the bridge.
// A match opened on the host Colyseus picks, joined and watched through the other; then that
// host's process is killed, or its network cut with nftables: both players and the watcher are
// back in the match through the other host, every line kept, the stored log replaying to the
// last hash. Needs root and network namespaces (CI runs as root); elsewhere it says why it skips.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { rejoin } from '../../apps/corvanta-web/rejoin.mjs';
import { Client, child, matchLines, nativeTrace, repo, sleep, until, watch } from './helpers.mjs';
import { startPostgres } from './postgres.mjs';

const RALLY = matchLines('two_player_rally_16.txt');
const tag = String(process.pid % 100000);
const BRIDGE = `cvbr${tag}`;
// A subnet of its own per run, so that runs side by side on one machine do not meet.
const NET = `198.18.${20 + (process.pid % 200)}`;
const HOSTS = { a: `${NET}.11`, b: `${NET}.12`, c: `${NET}.13` };
const ns = (h) => `cv${h}${tag}`;
const ip = (...args) => execFileSync('ip', args, { stdio: 'pipe' });

function canMakeNamespaces() {
  if (process.getuid?.() !== 0) return 'not root';
  try {
    ip('netns', 'add', `cvprobe${tag}`);
    ip('netns', 'del', `cvprobe${tag}`);
    return null;
  } catch (e) {
    return `ip netns: ${String(e.stderr || e.message).trim()}`;
  }
}
const cannot = canMakeNamespaces();
if (cannot) console.log(`multihost: skipped: this machine allows no network namespaces (${cannot})`);

function tearDown() {
  for (const h of Object.keys(HOSTS)) {
    try { ip('netns', 'del', ns(h)); } catch { /* not made */ }
  }
  try { ip('link', 'del', BRIDGE); } catch { /* not made */ }
}

function setUp() {
  ip('link', 'add', BRIDGE, 'type', 'bridge');
  ip('addr', 'add', `${NET}.1/24`, 'dev', BRIDGE);
  ip('link', 'set', BRIDGE, 'up');
  for (const [h, address] of Object.entries(HOSTS)) {
    const inside = `cv${h}${tag}p`, outside = `cv${h}${tag}v`;
    ip('netns', 'add', ns(h));
    ip('link', 'add', outside, 'type', 'veth', 'peer', 'name', inside);
    ip('link', 'set', inside, 'netns', ns(h));
    ip('link', 'set', outside, 'master', BRIDGE, 'up');
    ip('-n', ns(h), 'addr', 'add', `${address}/24`, 'dev', inside);
    ip('-n', ns(h), 'link', 'set', inside, 'up');
    ip('-n', ns(h), 'link', 'set', 'lo', 'up');
  }
}

const started = [];
let postgres = null;
before(() => { if (!cannot) { tearDown(); setUp(); } });
after(async () => {
  for (const p of started) await p.stop();
  await postgres?.stop();
  if (!cannot) tearDown();
});

function startOn(h, env) {
  const address = HOSTS[h];
  const s = child(process.execPath, [join(repo, 'server/src/main.mjs')],
                  { HOST: address, PORT: '8000', PUBLIC_ADDRESS: `${address}:8000`, ...env },
                  (t) => /served at http:\/\/localhost:(\d+)\//.test(t), { netns: ns(h) });
  s.url = `http://${address}:8000`;
  started.push(s);
  return s;
}

const enter = async (url, how, ...args) => watch(await new Client(url)[how](...args));
const keyOf = (room) => until(() => room.got.log.findLast((l) => l.key)?.key, 'the seat key');

// Sends each line from the side to move, waiting for its echo.
async function play(seats, lines) {
  let toMove = seats.lime.got.input.at(-1)?.toMove ?? seats.lime.got.log.at(-1).toMove;
  for (const line of lines) {
    const mover = seats[toMove];
    const n = mover.got.input.length;
    await sleep(Math.max(0, (mover.lastSent ?? 0) + 25 - Date.now()));
    mover.lastSent = Date.now();
    mover.send('input', line);
    await until(() => mover.got.input.length > n, `the answer to ${line}`);
    toMove = mover.got.input[n].toMove;
  }
}

// Opens a match on one of the two game hosts (Colyseus picks which), its aqua player and watcher
// coming in through the other, and plays `lines` of a rally in it.
async function openAndPlay(a, b, lines) {
  const rooms = { lime: await enter(a.url, 'create', 'match', { name: 'Ann' }) };
  const code = rooms.lime.roomId;
  const holder = new URL(rooms.lime.connection.url).hostname === HOSTS.a ? a : b;
  const other = holder === a ? b : a;
  rooms.aqua = await enter(other.url, 'joinById', code, { name: 'Bob' });
  rooms.watcher = await enter(other.url, 'joinById', code, { watch: true });
  assert.equal(rooms.aqua.connection.url.split('/')[2], holder.url.split('/')[2], 'the other host sends the joiner to the room\'s');
  const keys = { lime: await keyOf(rooms.lime), aqua: await keyOf(rooms.aqua) };
  await play(rooms, lines);
  await until(() => rooms.watcher.got.input.length === lines.length, 'the watcher to see every line');
  return { rooms, code, holder, other, keys };
}

// Everyone back in the match through `other`: nothing lost, and it plays on there.
async function backThrough(other, { rooms, code, keys }, sent) {
  const last = rooms.lime.got.input.at(-1);
  const back = {};
  for (const side of ['lime', 'aqua', 'watcher']) {
    back[side] = watch(await rejoin(new Client(other.url), code, { key: keys[side] ?? null, pauseMs: 200, tries: 150 }));
  }
  await until(() => back.lime.got.log.length && back.aqua.got.log.length && back.watcher.got.log.length, 'the logs');
  assert.deepEqual(['lime', 'aqua', 'watcher'].map((s) => back[s].got.log.at(-1).seat), ['lime', 'aqua', 'watcher']);
  assert.equal(back.lime.connection.url.split('/')[2], other.url.split('/')[2]);
  // Every line sent is in the store, and the stored log replays to the hash of the last one.
  const kept = await (await fetch(`${other.url}/api/matches/${code}`)).json();
  assert.deepEqual(kept.log, rooms.lime.got.input.map((i) => i.line), 'the log as the room sent it, line by line');
  assert.equal(kept.log.length, sent.length);
  const replayed = nativeTrace(['key F2', ...kept.log].join('\n') + '\n');
  if (last.hash) assert.equal(replayed.at(-1).picture, last.hash);
  await until(() => back.lime.state.seq === last.seq, 'the state');
  assert.equal(back.lime.state.hash, replayed.at(-1).picture);
  await play({ lime: back.lime, aqua: back.aqua }, RALLY.slice(sent.length, sent.length + 2));
  await until(() => back.watcher.got.input.length === 2, 'the watcher to see the next lines');
  for (const r of Object.values(back)) r.leave();
}

// Host C's services, and a game server on hosts A and B sharing them.
async function startHosts(name) {
  postgres ??= await startPostgres({ netns: ns('c'), host: HOSTS.c, hosts: `${NET}.0/24` });
  if (!redisUrl) {
    const redis = child('redis-server', ['--port', '6379', '--bind', HOSTS.c, '--protected-mode', 'no', '--save', '',
                                         '--appendonly', 'no'], {}, (t) => /Ready to accept connections/.test(t), { netns: ns('c') });
    started.push(redis);
    await redis.ready;
    redisUrl = `redis://${HOSTS.c}:6379`;
  }
  const DATABASE_URL = await postgres.createDatabase(`${name}${tag}`);
  const env = { REDIS_URL: redisUrl, DATABASE_URL, CORVANTA_HOLD_SECONDS: '30', CORVANTA_PING_SECONDS: '1' };
  const [a, b] = [startOn('a', env), startOn('b', env)];
  await Promise.all([a.ready, b.ready]);
  return [a, b];
}
let redisUrl = null;
const skip = cannot ? `no network namespaces here (${cannot})` : false;

test('a match on one host, joined and watched through the other, is back on the other when its process is killed; nothing lost',
     { skip }, async () => {
  const [a, b] = await startHosts('killed');
  const sent = RALLY.slice(0, 8);
  const match = await openAndPlay(a, b, sent);
  match.holder.process.kill('SIGKILL');
  await until(() => Object.values(match.rooms).every((r) => r.got.left !== null), 'the clients to notice');
  await backThrough(match.other, match, sent);
  await match.other.stop();
});

test('a match on one host whose network is cut (nftables): everyone is back through the other host; nothing lost',
     { skip }, async () => {
  const [a, b] = await startHosts('cut');
  const sent = RALLY.slice(0, 8);
  const match = await openAndPlay(a, b, sent);
  const host = Object.keys(HOSTS).find((h) => match.holder.url.includes(HOSTS[h]));
  execFileSync('ip', ['netns', 'exec', ns(host), 'nft', '-f', '-'], { input: `table inet cut {
    chain in { type filter hook input priority 0; iifname "lo" accept; drop; }
    chain out { type filter hook output priority 0; oifname "lo" accept; drop; }
  }\n` });
  // The clients' connections to the cut host hang; a page gives up on them and comes back
  // through the other host.
  await backThrough(match.other, match, sent);
  // Back on the network, the cut host's process goes, and with it the connections left to it.
  execFileSync('ip', ['netns', 'exec', ns(host), 'nft', 'delete', 'table', 'inet', 'cut']);
  match.holder.process.kill('SIGKILL');
  await until(() => Object.values(match.rooms).every((r) => r.got.left !== null), 'the old connections to close');
});
