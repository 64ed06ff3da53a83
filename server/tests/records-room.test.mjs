// Match rooms and the records: who plays (signed in or a guest), rated and casual matches, every
// match kept and reachable by its code, seat keys, and a match that goes on after its server
// process was killed. Real server processes, a real redis-server and PostgreSQL.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rejoin } from '../../apps/corvanta-web/rejoin.mjs';
import { freePort, matchLines, nativeTrace, sleep, startRedis, startServer, until, watch } from './helpers.mjs';
import { api, sdk, signUp, unique } from './match-players.mjs';
import { startPostgres } from './postgres.mjs';

const ENV = { CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_TIME_CONTROLS: '3+5', CORVANTA_FIRST_TURN_SECONDS: '30' };
const RALLY = matchLines('two_player_rally_16.txt');
const pageId = (name) => `${name}-page-${process.pid}`;

const enter = async (url, who, how, ...args) => watch(await sdk(url, who)[how](...args));
const seatsOf = (...rooms) => Object.fromEntries(rooms.map((r) => [r.got.log.at(-1).seat, r]));
const keyOf = (room) => until(() => room.got.log.findLast((l) => l.key)?.key, 'the seat key');
const ended = (room) => until(() => room.got.ended[0], 'the end of the match');

// Sends each line from the side to move, waiting for its echo.
async function play(seats, lines) {
  let toMove = seats.lime.got.input.at(-1)?.toMove ?? seats.lime.got.log.at(-1).toMove;
  for (const line of lines) {
    const mover = seats[toMove];
    // The mover has seen every input the other side has: an echo still on its way is not its answer.
    await until(() => mover.got.input.length >= seats[toMove === 'lime' ? 'aqua' : 'lime'].got.input.length, 'the echoes');
    const n = mover.got.input.length;
    await sleep(Math.max(0, (mover.lastSent ?? 0) + 25 - Date.now()));
    mover.lastSent = Date.now();
    mover.send('input', line);
    await until(() => mover.got.input.length > n || mover.got.ended.length, `the answer to ${line}`);
    if (mover.got.ended.length) return;
    toMove = mover.got.input[n].toMove;
  }
}

// Two players in the queue of 3+5, paired into one match.
async function quickMatch(url, a, b) {
  const queued = await Promise.all([a, b].map(async (who) => {
    const client = sdk(url, who);
    const q = watch(await client.joinOrCreate('queue', { timeControl: '3+5', name: 'Queued Name', player: pageId(unique('q')) }));
    return { client, q };
  }));
  return Promise.all(queued.map(async ({ client, q }) => {
    const seat = await until(() => q.got.seat[0], 'the pairing');
    q.send('confirm');
    return watch(await client.consumeSeatReservation(seat));
  }));
}

describe('rated and casual matches, kept by their codes', () => {
  let server;
  before(async () => { server = await startServer(ENV); });
  after(async () => { await server?.stop(); });

  // How a match is made, who plays it and who asks for a rating; whether it is rated.
  const cases = [
    { what: 'quick match between two players', queue: true, lime: 'player', aqua: 'player', rated: true },
    { what: 'invite both ask to rate', lime: 'player', aqua: 'player', ask: [true, true], rated: true },
    { what: 'invite only the opener asks to rate', lime: 'player', aqua: 'player', ask: [true, false], rated: false },
    { what: 'invite with a guest', lime: 'player', aqua: 'guest', ask: [true, true], rated: false },
    { what: 'invite between guests', lime: 'guest', aqua: 'guest', ask: [false, false], rated: false },
  ];
  for (const c of cases) {
    test(`${c.what}: ${c.rated ? 'rated, both ratings move once' : 'casual, no rating moves'}; kept and found by its code`, async () => {
      const who = { lime: c.lime === 'player' ? await signUp(server.url) : null,
                    aqua: c.aqua === 'player' ? await signUp(server.url) : null };
      let rooms;
      if (c.queue) {
        rooms = await quickMatch(server.url, who.lime, who.aqua);
      } else {
        // A signed-in player's name is the account's, whatever the option says.
        const lime = await enter(server.url, who.lime, 'create', 'match', { name: 'Lime Guest', rated: c.ask[0] });
        const aqua = await enter(server.url, who.aqua, 'joinById', lime.roomId, { name: 'Aqua Guest', rated: c.ask[1] });
        rooms = [lime, aqua];
      }
      await until(() => rooms.every((r) => r.got.log.length), 'the logs');
      const seats = seatsOf(...rooms);
      if (c.queue) {
        // The queue drew the sides: name them after where the accounts sat.
        const byName = Object.fromEntries([who.lime, who.aqua].map((w) => [w.name, w]));
        await until(() => seats.lime.state.limeName, 'the names');
        who.lime = byName[seats.lime.state.limeName];
        who.aqua = byName[seats.lime.state.aquaName];
      }
      const keys = { lime: await keyOf(seats.lime), aqua: await keyOf(seats.aqua) };
      assert.notEqual(keys.lime, keys.aqua);
      const s = seats.lime.state;
      await until(() => s.aquaName, 'the state');
      assert.deepEqual({ rated: s.rated, limeGuest: s.limeGuest, aquaGuest: s.aquaGuest, limeName: s.limeName,
                         aquaName: s.aquaName, limeRating: s.limeRating, aquaRating: s.aquaRating },
                       { rated: c.rated, limeGuest: !who.lime, aquaGuest: !who.aqua,
                         limeName: who.lime?.name ?? 'Lime Guest', aquaName: who.aqua?.name ?? 'Aqua Guest',
                         limeRating: who.lime ? 1500 : 0, aquaRating: who.aqua ? 1500 : 0 });
      await play(seats, RALLY.slice(0, 9));
      const code = seats.lime.roomId;
      await seats.lime.leave();
      const end = await ended(seats.aqua);
      assert.equal(end.winner, 'aqua');
      if (c.rated) {
        assert.equal(end.ratings.lime.before, 1500);
        assert.ok(end.ratings.lime.after < 1500 && end.ratings.aqua.after > 1500, JSON.stringify(end.ratings));
      } else {
        assert.equal(end.ratings, undefined);
      }
      const kept = await api(server.url, `/api/matches/${code}`);
      assert.deepEqual([kept.state, kept.rated, kept.winner, kept.lime.player, kept.aqua.player],
                       [c.rated ? 'rated' : 'ended', c.rated, 'aqua', !!who.lime, !!who.aqua]);
      assert.deepEqual(kept.log, seats.aqua.got.input.map((i) => i.line));
      assert.equal(kept.timeControl, c.queue ? '3+5' : null);
      for (const side of ['lime', 'aqua']) {
        if (!who[side]) continue;
        const profile = await api(server.url, `/api/players/${encodeURIComponent(who[side].name)}`);
        assert.equal(profile.history.length, c.rated ? 1 : 0);
        assert.equal(profile.rating, c.rated ? end.ratings[side].after : 1500);
      }
    });
  }

  test('seat keys: a key of another match, a forged key or cookie, and a resume of a match in play are refused', async () => {
    const alice = await signUp(server.url);
    const forged = { cookie: 'corvanta_session=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' };
    const one = await enter(server.url, alice, 'create', 'match', { name: 'Alice Option' });
    const oneAqua = await enter(server.url, forged, 'joinById', one.roomId, { name: 'Forger' });
    const two = await enter(server.url, null, 'create', 'match', {});
    const twoAqua = await enter(server.url, null, 'joinById', two.roomId, {});
    const otherKey = await keyOf(twoAqua);
    await keyOf(one);
    // The forged cookie is a guest's (as the next state patch tells lime).
    await until(() => one.state.aquaName, 'aqua in the state');
    assert.deepEqual([one.state.aquaName, one.state.aquaGuest], ['Forger', true]);
    for (const [how, args] of [['joinById', [one.roomId, { key: otherKey }]], ['joinById', [one.roomId, { key: 'x'.repeat(32) }]],
                               ['create', ['match', { resume: one.roomId, key: otherKey }]],
                               ['create', ['match', { resume: 'NOSUCH', key: otherKey }]]]) {
      await assert.rejects(sdk(server.url)[how](...args), /This key opens no seat of this match\./, `${how} ${JSON.stringify(args)}`);
    }
    await assert.rejects(sdk(server.url).create('match', { resume: one.roomId, key: await keyOf(one) }), /This match is in play: join it\./);
    await assert.rejects(sdk(server.url).create('match', { resume: one.roomId }), /This key opens no seat/);
    await assert.rejects(sdk(server.url).create('match', { resume: 7, key: 'k' }), /No such option\./);
    // The seat's own key while its player is connected is refused too: one connection per seat.
    await assert.rejects(sdk(server.url).joinById(one.roomId, { key: await keyOf(oneAqua) }), /This seat is in play/);
    assert.equal(one.state.ended, false);
    await Promise.all([one, oneAqua, two, twoAqua].map((r) => r.leave().catch(() => {})));
  });
});

// Every hash the room sent with these inputs (it hashes only the lines that end a turn) is the
// native trace's picture after the same line of the kept log.
function sameHashes(log, inputs) {
  const trace = nativeTrace(['key F2', ...log].join('\n') + '\n');
  for (const i of inputs.filter((m) => m.hash)) assert.equal(i.hash, trace[i.seq].picture, `after line ${i.seq}`);
}

test('kill -9 of the process holding a match: players and watcher are back in it through the other processes, the picture and clocks as they were; it plays on to its end, kept and rated once', async (t) => {
  const postgres = await startPostgres();
  const redis = await startRedis();
  const servers = [];
  try {
    const DATABASE_URL = await postgres.createDatabase('killtest');
    for (let i = 0; i < 3; ++i) {
      const port = await freePort();
      servers.push(await startServer({ ...ENV, CORVANTA_GOALS_TO_WIN: '1', PORT: String(port), REDIS_URL: redis.url,
                                       PUBLIC_ADDRESS: `127.0.0.1:${port}`, DATABASE_URL, CORVANTA_HOLD_SECONDS: '30' }));
    }
    const [s0, s1, s2] = servers;
    const lime = { ...(await signUp(s0.url)), url: s0.url };
    const aqua = { ...(await signUp(s1.url)), url: s1.url };
    const rooms = {
      lime: await enter(s0.url, lime, 'create', 'match', { rated: true, timeControl: '3+5', goalsToWin: 1 }),
    };
    const code = rooms.lime.roomId;
    rooms.aqua = await enter(s1.url, aqua, 'joinById', code, { rated: true });
    rooms.watcher = await enter(s2.url, null, 'joinById', code, { watch: true });
    const keys = { lime: await keyOf(rooms.lime), aqua: await keyOf(rooms.aqua) };
    const trace = nativeTrace(['key F2', ...RALLY].join('\n') + '\n');
    const goal = trace.findIndex((x) => x.LimeGoals + x.AquaGoals > 0);
    assert.ok(goal > 12, 'the rally scores late enough to be cut in two');
    await play(rooms, RALLY.slice(0, 8));
    await sleep(300);  // the side to move's clock runs a little before the kill
    await until(() => rooms.lime.got.input.length === 8 && rooms.aqua.got.input.length === 8, 'both echoes');
    const lastInput = rooms.lime.got.input.at(-1);
    await until(() => rooms.lime.state.seq === lastInput.seq, 'the state after the last input');
    const before = { hash: lastInput.hash, seq: lastInput.seq, lime: rooms.lime.state.limeClockMs,
                     aqua: rooms.lime.state.aquaClockMs, toMove: lastInput.toMove,
                     running: rooms.lime.state.clockRunning };

    // The process that holds the room, and the others the proxy sends the clients to next.
    const port = Number(new URL(rooms.lime.connection.url).port);
    const host = servers.find((s) => s.port === port);
    const alive = servers.filter((s) => s !== host);
    const killedAt = Date.now();
    host.process.kill('SIGKILL');
    await until(() => Object.values(rooms).every((r) => r.got.left !== null), 'the clients to notice');

    const back = {};
    await Promise.all(['lime', 'aqua', 'watcher'].map(async (side, i) => {
      const who = side === 'lime' ? lime : side === 'aqua' ? aqua : null;
      const url = alive[i % alive.length].url;
      back[side] = watch(await rejoin(sdk(url, who), code, { key: keys[side] ?? null, pauseMs: 200, tries: 150 }));
    }));
    await until(() => back.lime.got.log.length && back.aqua.got.log.length && back.watcher.got.log.length, 'the logs');
    assert.deepEqual(['lime', 'aqua', 'watcher'].map((s) => back[s].got.log.at(-1).seat), ['lime', 'aqua', 'watcher']);
    assert.equal(back.lime.roomId, code);

    // The room's picture is the native replay of the stored log, and the one before the kill.
    const kept = await api(alive[0].url, `/api/matches/${code}`);
    const replayed = nativeTrace(['key F2', ...kept.log].join('\n') + '\n');
    await until(() => back.lime.state.hash, 'the state');
    assert.equal(back.lime.state.hash, replayed.at(-1).picture);
    assert.deepEqual([back.lime.state.hash, back.lime.state.seq, back.lime.state.toMove], [before.hash, before.seq, before.toMove]);
    // The clocks stand as after the last input: the time while no process held the match is not charged.
    const last = kept.clocks.at(-1);
    const s = back.lime.state;
    await until(() => s.limeConnected && s.aquaConnected && s.clockRunning === before.running, 'both seated again');
    assert.ok(Date.now() - killedAt > 1000);
    for (const side of ['lime', 'aqua']) {
      assert.ok(Math.abs(s[`${side}ClockMs`] - last[side]) < 500, `${side}: ${s[`${side}ClockMs`]} against ${last[side]}`);
    }
    assert.ok(before[before.toMove] <= last[before.toMove]);
    // Both playing again: the next input is taken.
    await play(back, RALLY.slice(8, 9));
    await until(() => back.aqua.got.input.length && back.lime.got.input.length, 'the first input after the kill');
    const playing = Date.now() - killedAt;
    t.diagnostic(`from kill -9 to both players playing again: ${playing} ms`);
    console.log(`# from kill -9 to both players playing again: ${playing} ms`);

    await play(back, RALLY.slice(9));
    const end = await ended(back.watcher);
    assert.equal(end.how, 'goals');
    await until(() => back.lime.got.ended.length && back.aqua.got.ended.length, 'the end at both');
    assert.ok(back.lime.got.ended[0].ratings);
    const final = await api(alive[1].url, `/api/matches/${code}`);
    assert.equal(final.state, 'rated');
    assert.equal(final.log.length, goal - 1);  // the trace counts the opening key F2
    assert.equal(nativeTrace(['key F2', ...final.log].join('\n') + '\n').at(-1).picture, back.watcher.got.input.at(-1).hash);
    for (const who of [lime, aqua]) {
      const profile = await api(alive[0].url, `/api/players/${encodeURIComponent(who.name)}`);
      assert.equal(profile.history.length, 1, `${who.name} rated once`);
    }
  } finally {
    for (const s of servers) await s.stop();
    await redis.stop();
    await postgres.stop();
  }
});

test('one process on its own, killed and started again on its SQLite file: the guests of an untimed invite are back in their match and finish it; a player who does not come back loses', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'corvanta-restart-'));
  const env = { ...ENV, CORVANTA_DATA: join(dir, 'corvanta.sqlite'), PORT: String(await freePort()), CORVANTA_HOLD_SECONDS: '5' };
  let server = await startServer(env);
  try {
    const lime = await enter(server.url, null, 'create', 'match', { name: 'Lime Guest' });
    const aqua = await enter(server.url, null, 'joinById', lime.roomId, { name: 'Aqua Guest' });
    const code = lime.roomId;
    const keys = { lime: await keyOf(lime), aqua: await keyOf(aqua) };
    await play({ lime, aqua }, RALLY.slice(0, 10));
    await until(() => lime.got.input.length === 10 && aqua.got.input.length === 10, 'both echoes');
    const before = nativeTrace(['key F2', ...lime.got.input.map((i) => i.line)].join('\n') + '\n').at(-1).picture;
    const lone = await enter(server.url, null, 'create', 'match', { timeControl: '3+5' });
    const gone = await enter(server.url, null, 'joinById', lone.roomId, {});
    const loneKey = await keyOf(lone);
    await keyOf(gone);
    server.process.kill('SIGKILL');
    await until(() => lime.got.left !== null && aqua.got.left !== null, 'the clients to notice');
    server = await startServer(env);
    const back = {};
    await Promise.all(['lime', 'aqua'].map(async (side) => {
      back[side] = watch(await rejoin(sdk(server.url), code, { key: keys[side], options: { name: 'Someone Else' }, pauseMs: 100, tries: 100 }));
    }));
    await until(() => back.lime.got.log.length && back.aqua.got.log.length && back.lime.state.aquaConnected, 'both back');
    // Of the other match only lime comes back: aqua's seat is held, then lost.
    const alone = watch(await rejoin(sdk(server.url), lone.roomId, { key: loneKey, pauseMs: 100, tries: 100 }));
    await until(() => alone.state.aquaHeld > 0, 'the seat held');
    assert.deepEqual(await until(() => alone.got.ended[0], 'the hold to end', 15000),
                     { reason: 'Aqua did not come back: lime wins by abandonment.', winner: 'lime', how: 'abandonment' });
    const lost = await api(server.url, `/api/matches/${lone.roomId}`);
    assert.deepEqual([lost.state, lost.winner, lost.reason], ['ended', 'lime', 'abandonment']);
    assert.deepEqual([back.lime.state.hash, back.lime.state.limeName, back.lime.state.aquaGuest], [before, 'Lime Guest', true]);
    await play(back, RALLY.slice(10, 12));
    await back.aqua.leave();
    assert.equal((await ended(back.lime)).winner, 'lime');
    const kept = await api(server.url, `/api/matches/${code}`);
    assert.deepEqual([kept.state, kept.rated, kept.log.length, kept.winner, kept.lime.name], ['ended', false, 12, 'lime', 'Lime Guest']);
    sameHashes(kept.log, back.lime.got.input);
  } finally {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a process sharing rooms through Redis but with no shared store refuses to start', async () => {
  await assert.rejects(startServer({ REDIS_URL: 'redis://127.0.0.1:9', CORVANTA_DATA: '' }), /REDIS_URL needs DATABASE_URL/);
});

test('an input the store refuses is refused to its sender, seen by nobody, and taken back; sent again once the store takes it, it plays', async () => {
  const postgres = await startPostgres();
  let server;
  const { default: pg } = await import('pg');
  const DATABASE_URL = await postgres.createDatabase('refusing');
  const db = new pg.Client({ connectionString: DATABASE_URL });
  try {
    server = await startServer({ ...ENV, DATABASE_URL });
    await db.connect();
    const lime = await enter(server.url, null, 'create', 'match', { name: 'Lime Guest' });
    const aqua = await enter(server.url, null, 'joinById', lime.roomId, { name: 'Aqua Guest' });
    await Promise.all([keyOf(lime), keyOf(aqua)]);
    await play({ lime, aqua }, RALLY.slice(0, 3));
    await db.query(`CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'the disk is full'; END $$ LANGUAGE plpgsql;
                    CREATE TRIGGER refuse BEFORE INSERT ON match_inputs FOR EACH ROW EXECUTE FUNCTION refuse()`);
    const mover = lime.got.input.at(-1).toMove === 'lime' ? lime : aqua;
    mover.send('input', RALLY[3]);
    await until(() => mover.got.refused.length, 'the refusal');
    assert.deepEqual(mover.got.refused, [{ reason: 'the server could not keep the input: send it again' }]);
    await sleep(200);
    assert.deepEqual([lime.got.input.length, aqua.got.input.length, lime.state.seq], [3, 3, 4]);
    await db.query('DROP TRIGGER refuse ON match_inputs');
    await play({ lime, aqua }, RALLY.slice(3, 5));
    const kept = await api(server.url, `/api/matches/${lime.roomId}`);
    assert.deepEqual(kept.log, aqua.got.input.map((i) => i.line));
    sameHashes(kept.log, aqua.got.input);
    const logs = aqua.got.log.length;
    aqua.send('log');
    await until(() => aqua.got.log.length > logs, 'the log asked for');
    assert.equal(aqua.got.log.at(-1).hash, nativeTrace(['key F2', ...kept.log].join('\n') + '\n').at(-1).picture);
    await Promise.all([lime.leave(), aqua.leave()]);
  } finally {
    await db.end().catch(() => {});
    await server?.stop();
    await postgres.stop();
  }
});
