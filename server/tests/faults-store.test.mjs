// The store and Redis failing under a match: PostgreSQL stopped as -m immediate and started
// again, a full disk under the SQLite file, Redis stopped for longer than its commands wait,
// processes that start together, and matches nobody comes back to. Real processes on loopback.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, openSync, rmSync, writeSync, closeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { openStore } from '../src/store/db.mjs';
import { freePort, matchLines, startRedis, startServer, until, watch } from './helpers.mjs';
import { all, assertKept, assertRatedOnce, api, ratedInvite, sdk, send, signUp } from './match-players.mjs';
import { startPostgres } from './postgres.mjs';

const RALLY = matchLines('two_player_rally_16.txt');
const ENV = { CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_HOLD_SECONDS: '30', CORVANTA_JOINS_PER_MINUTE: '100000' };
const NOT_KEPT = 'the server could not keep the input: send it again';

const toMove = (players) => {
  const r = players.lime.room;
  return r.got.input.at(-1)?.toMove ?? r.got.log.at(-1).toMove;
};
// Plays lines from..to-1 of the rally, each from the side to move.
async function play(players, from, to) {
  for (let i = from; i < to; ++i) assert.ok(await send(players[toMove(players)], RALLY[i]), `line ${i} taken`);
}
const signIn = (url, name) => fetch(`${url}/api/signin`, {
  method: 'POST', headers: { 'content-type': 'application/json', origin: new URL(url).origin }, body: JSON.stringify({ name, password: 'correct horse' }) });

// A player leaves while the store cannot keep the end: the other is told nothing until the store
// has it (the server says it tries again), then the end and the ratings come.
async function leaveDuringFault(server, players, heal) {
  await players.lime.room.leave();
  await until(() => /the end of the match not kept yet, trying again/.test(server.output()), 'the retry of the end');
  assert.deepEqual(all(players.aqua, 'ended'), [], 'no end told before it is kept');
  assert.equal(players.aqua.room.state.result, '');
  await heal();
  const end = await until(() => all(players.aqua, 'ended')[0], 'the end once kept', 30000);
  assert.equal(end.winner, 'aqua');
  assert.ok(end.ratings.aqua.after > 1500);
}

test('PostgreSQL stopped -m immediate mid-match: every input and sign-up answered before is kept, inputs meanwhile are refused, the end waits for it and is rated once', async () => {
  const postgres = await startPostgres();
  let server;
  try {
    server = await startServer({ ...ENV, DATABASE_URL: await postgres.createDatabase('crash') });
    const players = await ratedInvite(server.url);
    await play(players, 0, 20);
    const late = await signUp(server.url);
    // Stopped the moment the last echo came: what it echoed was committed.
    await send(players[toMove(players)], RALLY[20]);
    await postgres.crash();
    const mover = players[toMove(players)];
    assert.equal(await send(mover, RALLY[21]), false);
    assert.deepEqual(mover.room.got.refused.at(-1), { reason: NOT_KEPT });
    await postgres.start();
    await until(async () => (await signIn(server.url, late.name)).status === 200, 'the sign-up answered before the stop');
    await play(players, 21, 30);
    await postgres.crash();
    await leaveDuringFault(server, players, () => postgres.start());
    const kept = await assertRatedOnce(server.url, players.code, players);
    assert.equal(kept.log.length, 30);
    assertKept(kept, players);
  } finally {
    await server?.stop();
    await postgres.stop();
  }
});

test('a full disk under the SQLite file: inputs refused, an end that cannot be kept is told only once it is, the sign-up refused; all kept once there is room', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'corvanta-full-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=8m', 'tmpfs', dir], { stdio: 'pipe' });
  } catch (e) {
    rmSync(dir, { recursive: true, force: true });
    return t.skip(`no tmpfs can be mounted here (it needs root): ${String(e.stderr || e.message).trim()}`);
  }
  let server;
  const filler = join(dir, 'filler');
  try {
    server = await startServer({ ...ENV, CORVANTA_DATA: join(dir, 'corvanta.sqlite') });
    const players = await ratedInvite(server.url);
    await play(players, 0, 10);
    // Every byte the tmpfs has left goes to the filler.
    const fd = openSync(filler, 'w');
    try {
      for (const chunk = Buffer.alloc(64 * 1024, 1); ;) writeSync(fd, chunk);
    } catch (e) {
      assert.equal(e.code, 'ENOSPC');
    } finally {
      closeSync(fd);
    }
    const mover = players[toMove(players)];
    // A few tries: a page of the file's log may still have had room for one more commit.
    for (let i = 0; i < 20 && (await send(mover, RALLY[10 + i])); ++i) assert.ok(i < 19, 'inputs refused on a full disk');
    assert.deepEqual(mover.room.got.refused.at(-1), { reason: NOT_KEPT });
    const refusedSignUp = await fetch(`${server.url}/api/signup`, {
      method: 'POST', headers: { 'content-type': 'application/json', origin: new URL(server.url).origin }, body: JSON.stringify({ name: 'Fuller', password: 'correct horse' }) });
    assert.notEqual(refusedSignUp.status, 201);
    await leaveDuringFault(server, players, async () => rmSync(filler));
    const kept = await assertRatedOnce(server.url, players.code, players);
    assertKept(kept, players);
  } finally {
    await server?.stop();
    execFileSync('umount', ['-l', dir]);
    rmSync(dir, { recursive: true, force: true });
  }
});

test('Redis stopped for longer than its commands wait: no process exits, the match plays on, matchmaking answers 503; all works again once it is back', async () => {
  let redis = await startRedis();
  const dir = mkdtempSync(join(tmpdir(), 'corvanta-redis-away-'));
  const servers = [];
  try {
    const env = { ...ENV, REDIS_URL: redis.url, CORVANTA_DATA: join(dir, 'corvanta.sqlite'), CORVANTA_REDIS_RETRIES: '1' };
    for (let i = 0; i < 2; ++i) {
      const port = await freePort();
      servers.push(await startServer({ ...env, PORT: String(port), PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
    }
    const [a, b] = servers;
    const players = await ratedInvite(a.url);
    await play(players, 0, 5);
    await redis.stop();
    const create = (s) => fetch(`${s.url}/matchmake/create/match`, { method: 'POST', headers: { 'content-type': 'application/json', origin: new URL(s.url).origin }, body: '{}' });
    for (const s of servers) {
      const res = await until(async () => { const r = await create(s); return r.status === 503 && r; }, 'a 503 from matchmaking');
      assert.match((await res.json()).error, /Matchmaking is away for a moment/);
    }
    // Well past the commands' wait (one reconnection, a fraction of a second), the room plays on.
    await play(players, 5, 60);
    for (const s of servers) assert.equal(s.process.exitCode, null, s.output().slice(-2000));
    redis = await startRedis({ port: redis.port });
    const opened = await until(() => sdk(b.url).create('match', {}).catch(() => null), 'a match opened once Redis is back');
    await opened.leave();
    // The match of the process that lived through it is found by its code again, from either process.
    const watcher = watch(await until(() => sdk(b.url).joinById(players.code, { watch: true }).catch(() => null), 'the match found by its code'));
    await until(() => watcher.got.log.length, 'the watcher\'s log');
    await play(players, 60, 62);
    await players.lime.room.leave();
    assert.equal((await until(() => all(players.aqua, 'ended')[0], 'the end')).winner, 'aqua');
    assertKept(await api(a.url, `/api/matches/${players.code}`), players);
    await watcher.leave().catch(() => {});
  } finally {
    for (const s of servers) await s.stop();
    await redis.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('Redis stopped: the last match of a process ends and its room goes, the failing Redis calls of that are heard, and the process lives on', async () => {
  const redis = await startRedis();
  const dir = mkdtempSync(join(tmpdir(), 'corvanta-redis-last-'));
  let server;
  try {
    const port = await freePort();
    server = await startServer({ ...ENV, PORT: String(port), PUBLIC_ADDRESS: `127.0.0.1:${port}`, REDIS_URL: redis.url,
                                 CORVANTA_DATA: join(dir, 'corvanta.sqlite'), CORVANTA_REDIS_RETRIES: '1',
                                 CORVANTA_REMATCH_SECONDS: '1' });  // the ended room goes soon after
    const lime = watch(await sdk(server.url).create('match', {}));
    const aqua = watch(await sdk(server.url).joinById(lime.roomId, {}));
    await until(() => lime.got.log.length && aqua.got.log.length, 'both in');
    await redis.stop();
    lime.leave().catch(() => {});
    await until(() => aqua.got.left !== null, 'the room to go');
    await until(() => /Redis is away, the rooms of this process play on/.test(server.output()), 'a Redis call to fail unheard');
    assert.equal((await api(server.url, `/api/matches/${lime.roomId}`)).winner, 'aqua');
    assert.equal(server.process.exitCode, null);
  } finally {
    await server?.stop();
    await redis.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

describe('start-up', () => {
  test('processes started together on a new SQLite file all start; a store that cannot be opened is named, a password never', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'corvanta-startup-'));
    try {
      for (let round = 0; round < 2; ++round) {
        const env = { CORVANTA_DATA: join(dir, `new${round}.sqlite`) };
        const started = await Promise.all([0, 1, 2].map(() => startServer(env)));
        for (const s of started) await s.stop();
      }
      for (const [env, named] of [
        [{ CORVANTA_DATA: join(dir, 'new0.sqlite', 'none.sqlite') }, new RegExp(`SQLite store ${dir}/new0\\.sqlite/none\\.sqlite cannot be opened`)],
        [{ CORVANTA_DATA: dir }, new RegExp(`SQLite store ${dir} cannot be opened`)],
        [{ DATABASE_URL: `postgres://corvanta:sesame-secret@127.0.0.1:${await freePort()}/corvanta` },
         /PostgreSQL store postgres:\/\/corvanta@127\.0\.0\.1:\d+\/corvanta cannot be opened/],
      ]) {
        const e = await openStore(env).then(() => null, (x) => x);
        assert.match(e?.message ?? 'opened', named);
        assert.ok(!e.message.includes('sesame'), e.message);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('PostgreSQL: migrators started together on a new database run one at a time', async () => {
    const postgres = await startPostgres();
    try {
      const env = { DATABASE_URL: await postgres.createDatabase('together') };
      const stores = await Promise.all([0, 1, 2, 3].map(() => openStore(env)));
      for (const s of stores) await s.close();
    } finally {
      await postgres.stop();
    }
  });
});

test('matches nobody comes back to after their process was killed: ended after the hold by one of the processes left, once (called off before both moved, else with no winner), rated by nobody', async () => {
  const postgres = await startPostgres();
  const redis = await startRedis();
  const servers = [];
  try {
    const env = { ...ENV, DATABASE_URL: await postgres.createDatabase('leftovers'), REDIS_URL: redis.url,
                  CORVANTA_HOLD_SECONDS: '2', COLYSEUS_PRESENCE_SHORT_TIMEOUT: '500' };
    for (let i = 0; i < 3; ++i) {
      const port = await freePort();
      servers.push(await startServer({ ...env, PORT: String(port), PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
    }
    const both = await ratedInvite(servers[0].url);
    const senders = new Set();
    let lines = 0;
    for (; senders.size < 2; ++lines) {
      senders.add(toMove(both));
      assert.ok(await send(both[toMove(both)], RALLY[lines]));
    }
    const one = await ratedInvite(servers[0].url);
    await send(one.lime, RALLY[0]);
    const holders = new Set([both, one].map((p) => Number(new URL(p.lime.room.connection.url).port)));
    for (const s of servers) if (holders.has(s.port)) s.process.kill('SIGKILL');
    const left = servers.filter((s) => !holders.has(s.port));
    const ended = async (code) => {
      const m = await api(left[0].url, `/api/matches/${code}`);
      return m.state !== 'playing' && m;
    };
    const a = await until(() => ended(both.code), 'the match both moved in to end', 30000);
    const b = await until(() => ended(one.code), 'the match one side moved in to end', 30000);
    assert.deepEqual([a.state, a.winner, a.reason, a.rated], ['ended', null, 'abandonment', false]);
    assert.deepEqual([b.state, b.winner, b.reason, b.rated], ['ended', null, 'abort', false]);
    assert.equal(a.log.length, lines);
    for (const p of [both, one]) {
      for (const side of ['lime', 'aqua']) {
        const profile = await api(left[0].url, `/api/players/${encodeURIComponent(p[side].who.name)}`);
        assert.deepEqual([profile.played, profile.history.length], [1, 0]);
      }
      await assert.rejects(sdk(left[0].url).create('match', { resume: p.code, key: p.lime.key }), /not in play any more: .*nobody came back/i);
    }
  } finally {
    for (const s of servers) await s.stop();
    await redis.stop();
    await postgres.stop();
  }
});
