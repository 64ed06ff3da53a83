// Shared by the server tests and the load benchmark: real server processes and a real
// redis-server on 127.0.0.1, clients of the Colyseus SDK, and the native replay driver.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join as joinPath, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client as SdkClient } from '@colyseus/sdk';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const replayBin = resolve(process.env.CORVANTA_REPLAY || joinPath(repo, 'build-test/corvanta-replay'));
const BOUND = 15000;  // no step of a test waits longer

// The SDK's client, sending the Origin of the server it talks to, as a page of the site does: the
// server refuses matchmaking requests that come from no site or another one.
export class Client extends SdkClient {
  constructor(url, options = {}) {
    super(url, { ...options, headers: { origin: new URL(url).origin, ...options.headers } });
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

// Waits until `f()` is truthy (checked every 10 ms), at most `ms`; `what` names it on failure.
export async function until(f, what, ms = BOUND) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(10);
  }
}

// A process that is ended when the test is over; `output` holds everything it printed. `cpus`
// (taskset's list, e.g. '0') keeps it on those processors; `session` starts it in a session of
// its own (setsid), which the kernel schedules apart from this one.
export function child(command, args, env, ready, { cpus, session } = {}) {
  if (cpus) [command, args] = ['taskset', ['-c', cpus, command, ...args]];
  if (session) [command, args] = ['setsid', [command, ...args]];
  const p = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { text: '' };
  p.stdout.on('data', (d) => { out.text += d; });
  p.stderr.on('data', (d) => { out.text += d; });
  const exited = new Promise((r) => p.once('exit', (code, signal) => r({ code, signal })));
  return {
    process: p, output: () => out.text, exited,
    ready: until(() => ready(out.text) || (p.exitCode !== null && Promise.reject(new Error(`${command} ended: ${out.text}`))),
                 `${command} to start`),
    async stop() {
      if (p.exitCode === null && p.signalCode === null) p.kill('SIGTERM');
      const t = setTimeout(() => p.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(t);
    },
  };
}

// A game server (server/src/main.mjs) on 127.0.0.1; `env` adds to its environment. Its records
// go to a file of its own unless `env` names the store. `how.nodeArgs`: node's own options.
export async function startServer(env = {}, { nodeArgs = [], ...how } = {}) {
  const data = joinPath(mkdtempSync(joinPath(tmpdir(), 'corvanta-server-data-')), 'corvanta.sqlite');
  const s = child(process.execPath, [...nodeArgs, joinPath(repo, 'server/src/main.mjs')],
                  { HOST: '127.0.0.1', PORT: '0', CORVANTA_DATA: data, ...env },
                  (t) => /served at http:\/\/localhost:(\d+)\//.exec(t), how);
  const stop = s.stop;
  s.stop = async () => {
    await stop();
    rmSync(dirname(data), { recursive: true, force: true });
  };
  const m = await s.ready;
  s.port = Number(m[1]);
  s.url = `http://127.0.0.1:${s.port}`;
  return s;
}

// `port`: a Redis started again where the one before was.
export async function startRedis({ port: at, ...how } = {}) {
  const port = at ?? await freePort();
  const r = child('redis-server', ['--port', String(port), '--bind', '127.0.0.1', '--save', '',
                                   '--appendonly', 'no'], {}, (t) => /Ready to accept connections/.test(t), how);
  await r.ready;
  r.port = port;
  r.url = `redis://127.0.0.1:${port}`;
  return r;
}

// A client in a room: every message it got, kept by type, and what ended its connection.
export function watch(room) {
  const got = { log: [], input: [], refused: [], ended: [], rematch: [], seat: [], clients: [], chat: [], chatLog: [], left: null };
  for (const type of Object.keys(got)) if (type !== 'left') room.onMessage(type, (m) => got[type].push(m));
  room.onLeave((code) => { got.left = code; });
  // The tests drop connections themselves and reconnect by hand.
  room.reconnection.enabled = false;
  room.got = got;
  return room;
}

export const join = async (url, how, ...args) => watch(await new Client(url)[how](...args));

// A client in the lobby: `list` holds the listed rooms by id as the messages rooms, + and - leave it.
export async function lobby(url) {
  const room = await new Client(url).joinOrCreate('lobby');
  const list = new Map();
  room.onMessage('rooms', (rooms) => { list.clear(); for (const r of rooms) list.set(r.roomId, r); });
  room.onMessage('+', ([id, r]) => list.set(id, r));
  room.onMessage('-', (id) => list.delete(id));
  room.list = list;
  return room;
}

// A player in the queue of `timeControl`; `match()` waits for the pairing, confirms it and
// enters the match.
export async function queue(url, timeControl, name, player) {
  const client = new Client(url);
  const room = watch(await client.joinOrCreate('queue', { timeControl, name, player }));
  room.match = async () => {
    const seat = await until(() => room.got.seat[0], `${name}'s pairing`);
    room.send('confirm');
    return watch(await client.consumeSeatReservation(seat));
  };
  return room;
}

// The native driver's trace objects for a script.
export function nativeTrace(script) {
  const dir = mkdtempSync(joinPath(tmpdir(), 'corvanta-server-test-'));
  writeFileSync(joinPath(dir, 's.txt'), script);
  execFileSync(replayBin, [joinPath(dir, 's.txt'), '--assets', joinPath(repo, 'assets'), '--trace', joinPath(dir, 't.jsonl')]);
  return readFileSync(joinPath(dir, 't.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
}

// The lines of a kept 2 Player replay that a side sends online: the game inputs after the
// opening F2 (no paint, no right button, no keys the game ignores).
export function matchLines(name) {
  const keys = new Set(['13', '32', '37', '38', '39', '40', '83', '112', '113', '114']);
  return readFileSync(joinPath(repo, 'tests/replays', name), 'utf8').split('\n').filter((l) => {
    const w = l.trim().split(/\s+/);
    return (w[0] === 'key' && keys.has(w[1])) || (w[0] === 'down' && w[1] !== 'right');
  }).slice(1);
}

// A connection to the server on `port` that the test can cut, as a network would go away: every
// socket through it closes at once, with no closing handshake.
export function cable(port) {
  const sockets = new Set();
  const relay = createServer((inbound) => {
    const outbound = connect(port, '127.0.0.1');
    for (const [a, b] of [[inbound, outbound], [outbound, inbound]]) {
      sockets.add(a);
      a.pipe(b);
      a.on('error', () => b.destroy());
      a.on('close', () => { sockets.delete(a); b.destroy(); });
    }
  });
  return new Promise((ok) => relay.listen(0, '127.0.0.1', () => ok({
    url: `http://127.0.0.1:${relay.address().port}`,
    cut() {
      for (const s of sockets) s.resetAndDestroy();
      relay.close();
    },
  })));
}
