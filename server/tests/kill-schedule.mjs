// kill -9 of the process that holds a rated match, at many moments of it (a seeded schedule),
// the end included: two server processes sharing Redis and PostgreSQL, the players coming back
// through the other process as the page does while the killed one starts again. After each
// match: every line a client was sent is in the store at its place, every hash sent is the
// native picture of the stored log, the match ends at its winning goal and is rated once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { freePort, matchLines, nativeTrace, sleep, startRedis, startServer, until } from './helpers.mjs';
import { all, assertKept, assertRatedOnce, api, comeBack, endOf, linesSeen, ratedInvite, send } from './match-players.mjs';
import { startPostgres } from './postgres.mjs';

const RALLY = matchLines('two_player_rally_16.txt');
const KILLS_PER_MATCH = 5;

// A small seeded generator (mulberry32): the same schedule on every run of a seed.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const toMoveOf = (p) => {
  const log = p.room.got.log.at(-1);
  return p.room.got.input.findLast((m) => m.seq > log.seq)?.toMove ?? log.toMove;
};

// `matches` rated matches, each killed KILLS_PER_MATCH times at moments drawn from `seed` (the
// environment's CORVANTA_FAULT_SEED adds to it, to try other schedules) and once at its end.
export function killSchedule(seed, matches) {
  const SEED = seed + Number(process.env.CORVANTA_FAULT_SEED || 0);
  describe(`kill -9 of the process holding a rated match, at the moments of seed ${SEED}`, () => {
    let postgres, redis, env;
    const servers = [];
    const goal = nativeTrace(['key F2', ...RALLY].join('\n') + '\n').findIndex((x) => x.LimeGoals + x.AquaGoals > 0);
    const rng = random(SEED);
    let kills = 0;
    let restarting = null;  // the killed process starting again

    before(async () => {
      postgres = await startPostgres();
      redis = await startRedis();
      const DATABASE_URL = await postgres.createDatabase('kills');
      env = { DATABASE_URL, REDIS_URL: redis.url, CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_TIME_CONTROLS: '3+5',
              CORVANTA_HOLD_SECONDS: '30', COLYSEUS_PRESENCE_SHORT_TIMEOUT: '500', CORVANTA_JOINS_PER_MINUTE: '100000' };
      for (let i = 0; i < 2; ++i) {
        const port = await freePort();
        servers.push(await startServer({ ...env, PORT: String(port), PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
      }
    });
    after(async () => {
      await restarting;
      for (const s of servers) await s?.stop();
      await redis?.stop();
      await postgres?.stop();
      console.log(`# ${kills} processes killed (seed ${SEED})`);
    });

    // Kills the process holding the players' room, starts it again, and brings both players back
    // through the other one.
    async function killHolder(players) {
      await restarting;
      const port = Number(new URL(players.lime.room.connection.url).port);
      const i = servers.findIndex((s) => s.port === port);
      const host = servers[i];
      host.process.kill('SIGKILL');
      ++kills;
      await host.exited;
      await until(() => players.lime.room.got.left !== null && players.aqua.room.got.left !== null, 'the clients to notice');
      restarting = (async () => {
        await host.stop();
        servers[i] = await startServer({ ...env, PORT: String(port), PUBLIC_ADDRESS: `127.0.0.1:${port}` });
      })();
      const other = servers[1 - i];
      await Promise.all(['lime', 'aqua'].map((side) => comeBack(players[side], other.url, players.code)));
    }

    for (let m = 0; m < matches; ++m) {
      test(`match ${m + 1}: killed before, during and after kept inputs and at its end`, async () => {
        const players = await ratedInvite(servers[m % 2].url, { timeControl: '3+5', goalsToWin: 1 });
        // The lines after which the holder is killed (the winning goal's always), and how long
        // after sending each: before its commit, meanwhile, or after its echo.
        const at = new Map();
        for (let n = 0; n < KILLS_PER_MATCH; ++n) at.set(Math.floor(rng() * (goal - 2)), Math.floor(rng() * 40));
        at.set(goal - 2, Math.floor(rng() * 40));
        const ended = () => endOf(players.lime) || endOf(players.aqua);
        for (let rounds = 0; !ended(); ++rounds) {
          assert.ok(rounds < goal + 100, 'the match ends');
          const lines = linesSeen(players.lime);
          const i = lines.length;
          assert.ok(i < goal - 1 || at.has(i - 1) || all(players.lime, 'ended').length === 0, 'no play past the goal');
          if (i >= goal - 1) {
            // The goal is kept: the end comes, or the holder dies before it does.
            await until(() => ended() || players.lime.room?.got.left !== null, 'the end after the goal');
            if (!ended()) await killHolder(players);
            continue;
          }
          const mover = players[toMoveOf(players.lime)];
          await until(() => mover.room.state.limeConnected && mover.room.state.aquaConnected, 'both seated');
          if (at.has(i)) {
            const wait = at.get(i);
            at.delete(i);
            await sleep(20);
            mover.room.send('input', RALLY[i]);
            await sleep(wait);
            await killHolder(players);
            continue;
          }
          if (!(await send(mover, RALLY[i]))) await sleep(50);
        }
        // Both players are told how it ended: at the goal, as the room decided or as the store kept it.
        for (const side of ['lime', 'aqua']) {
          if (!endOf(players[side]) && players[side].room) {
            await until(() => endOf(players[side]), `${side}'s end`).catch((e) => {
              console.log(JSON.stringify({ side, lime: endOf(players.lime), aqua: endOf(players.aqua),
                rooms: players[side].rooms.map((r) => ({ id: r.roomId, left: r.got.left, ended: r.got.ended, refused: r.got.refused, n: r.got.input.length, st: r.state.ended })) }));
              throw e;
            });
          }
          assert.match(endOf(players[side]).reason, /wins 1:0\.|wins 0:1\./, side);
        }
        const kept = await assertRatedOnce(servers[0].url, players.code, players);
        assert.equal(kept.log.length, goal - 1, 'kept up to the winning goal, not past it');
        assertKept(kept, players);
        assert.equal((await api(servers[1].url, `/api/matches/${players.code}`)).reason, 'goals');
      });
    }
  });
}

