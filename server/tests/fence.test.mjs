// Two processes sharing Redis and one SQLite file: the process holding a match stops (SIGSTOP),
// its players open the match again on the other, and the first comes back with its old room.
// The old room's writes are refused, it closes its clients to send them on, and the match and
// its listing stay as the room that holds it now left them.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { test } from 'node:test';
import { Redis } from 'ioredis';
import { MOVED, Refusal } from '../src/match-room.mjs';
import { freePort, join, matchLines, startRedis, startServer, until } from './helpers.mjs';
import { api, comeBack, linesSeen, ratedInvite, send } from './match-players.mjs';

const RALLY = matchLines('two_player_rally_16.txt');
const toMove = (players) => {
  const r = players.lime.room;
  return r.got.input.at(-1)?.toMove ?? r.got.log.at(-1).toMove;
};

test('a room left behind by a process that stopped and came back writes nothing over its match opened again elsewhere, lists nothing, and sends its clients on', async () => {
  const redis = await startRedis();
  const dir = mkdtempSync(joinPath(tmpdir(), 'corvanta-fence-'));
  const servers = [];
  const listings = new Redis(redis.url);
  try {
    const env = { CORVANTA_DATA: joinPath(dir, 'corvanta.sqlite'), REDIS_URL: redis.url, CORVANTA_SIGNIN_TRIES: '1000',
                  CORVANTA_HOLD_SECONDS: '30', CORVANTA_JOINS_PER_MINUTE: '100000', COLYSEUS_PRESENCE_SHORT_TIMEOUT: '500' };
    for (let i = 0; i < 2; ++i) {
      const port = await freePort();
      servers.push(await startServer({ ...env, PORT: String(port), PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
    }
    const players = await ratedInvite(servers[0].url);
    for (let i = 0; i < 4; ++i) assert.ok(await send(players[toMove(players)], RALLY[i]));
    const port = (room) => Number(new URL(room.connection.url).port);
    const [old, live] = port(players.lime.room) === servers[0].port ? servers : [...servers].reverse();
    const before = { lime: players.lime.room, aqua: players.aqua.room };

    old.process.kill('SIGSTOP');
    try {
      for (const side of ['lime', 'aqua']) await comeBack(players[side], live.url, players.code);
    } finally {
      old.process.kill('SIGCONT');
    }
    assert.equal(port(players.lime.room), live.port);
    for (let i = 4; i < 6; ++i) assert.ok(await send(players[toMove(players)], RALLY[i]));

    // The old room takes the next input of its own picture: the store refuses it as another
    // room's match, and the room closes its clients with MOVED, its listing left alone.
    const stale = before[before.lime.got.input.at(-1).toMove];
    stale.send('input', RALLY[4]);
    await until(() => stale.got.left !== null, 'the old room to close its clients');
    assert.equal(stale.got.left, MOVED);
    assert.deepEqual(stale.got.refused.at(-1), { reason: Refusal.Moved });
    await until(() => before.lime.got.left !== null && before.aqua.got.left !== null, 'both old clients closed');
    const listed = JSON.parse(await listings.hget('roomcaches', players.code));
    assert.equal(listed.publicAddress, `127.0.0.1:${live.port}`);

    // A join by code through the process of the old room finds the room that holds the match.
    const watcher = await until(async () => {
      try {
        return await join(old.url, 'joinById', players.code, { watch: true });
      } catch {
        if (old.process.exitCode !== null) throw new Error(`the old process ended: ${old.output()}`);
        return null;
      }
    }, 'a watcher in through the old process');
    assert.equal(port(watcher), live.port);
    assert.ok(await send(players[toMove(players)], RALLY[6]));
    const m = await api(live.url, `/api/matches/${players.code}`);
    assert.deepEqual([m.state, m.log.length], ['playing', 7]);
    assert.deepEqual(m.log, linesSeen(players.lime));
    assert.match(old.output(), /another room holds the match now/);
    await watcher.leave();
  } finally {
    listings.disconnect();
    for (const s of servers) await s.stop();
    await redis.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
