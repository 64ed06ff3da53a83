// Matches against the computer's levels: rated for a signed-in player, casual for a guest, the
// computer's inputs kept in order and replaying to the room's hash, and no way for a client to
// seat a computer or play as one. The person's side is played by a level too, from a game of the
// test's own that follows the room's log, so the match runs to its end by itself.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loadCore } from '../src/game-core.mjs';
import { rejoin } from '../../apps/corvanta-web/rejoin.mjs';
import { freePort, nativeTrace, repo, sleep, startServer, until, watch } from './helpers.mjs';
import { api, sdk, signUp, unique } from './match-players.mjs';

const ENV = { CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_TIME_CONTROLS: '3+5', CORVANTA_FIRST_TURN_SECONDS: '30' };

// Plays lime in `room` at `level` until the match ends: each line the room echoes goes to the
// test's own game, and when lime is to move that game's level chooses what to send.
async function playUntilEnd(core, room, level, { stopAfter = Infinity } = {}) {
  const game = core.newGame();
  try {
    let applied = 0, sent = -1, last = 0;
    await until(() => room.got.log.length, 'the log');
    // A match opened again has lines before this room's first.
    const before = room.got.log[0].lines.slice(1);
    if (before.length) game.replay(before.join('\n'));
    for (;;) {
      if (room.got.ended.length) return room.got.ended[0];
      if (room.got.input.length >= stopAfter) return null;
      const inputs = room.got.input;
      for (; applied < inputs.length; ++applied) game.replay(inputs[applied].line);
      const seq = inputs.at(-1)?.seq ?? room.got.log[0].seq;
      const toMove = inputs.at(-1)?.toMove ?? room.got.log[0].toMove;
      if (toMove === 'lime' && sent !== seq) {
        sent = seq;
        // No faster than a page sends (the room disconnects a flood).
        await sleep(Math.max(0, last + 50 - Date.now()));
        last = Date.now();
        room.send('input', game.computerLine(level));
      }
      await until(() => room.got.input.length > applied || room.got.ended.length, 'the next input', 60000);
    }
  } finally {
    game.free();
  }
}

describe('the computer as an opponent', () => {
  let server, core;
  before(async () => {
    server = await startServer(ENV);
    core = await loadCore(join(repo, 'build-emscripten/server/corvanta-node.js'), join(repo, 'assets'));
  });
  after(async () => { await server?.stop(); });

  for (const c of [{ who: 'a signed-in player', rated: true, level: 2 }, { who: 'a guest', rated: false, level: 1 }]) {
    test(`${c.who}: the match ends at one goal, ${c.rated ? 'rated, both ratings move once' : 'casual'}; the log is kept in order and replays to the room's hash`, async () => {
      const person = c.rated ? await signUp(server.url) : null;
      const computer = `Level ${c.level} (computer)`;
      const before = await api(server.url, `/api/players/${encodeURIComponent(computer)}`);
      const room = watch(await sdk(server.url, person).create('computer', { level: c.level, goalsToWin: 1, timeControl: '3+5', name: 'Guest One' }));
      await until(() => room.state.aquaName, 'the names');
      assert.deepEqual({ lime: room.state.limeName, aqua: room.state.aquaName, limeGuest: room.state.limeGuest,
                         aquaGuest: room.state.aquaGuest, aquaRating: room.state.aquaRating },
                       { lime: person?.name ?? 'Guest One', aqua: computer, limeGuest: !person, aquaGuest: false,
                         aquaRating: before.rating });
      // A watcher sees the computer play, and cannot take its seat.
      const watcher = watch(await sdk(server.url).joinById(room.roomId, {}));
      await until(() => watcher.got.log.length, 'the watcher\'s log');
      assert.equal(watcher.got.log[0].seat, 'watcher');

      const end = await playUntilEnd(core, room, 1);
      assert.equal(end.how, 'goals');
      assert.equal(room.state.rated, c.rated);
      // No rematch against the computer: asked for, it is refused with the reason.
      room.send('rematch');
      await until(() => room.got.refused.find((r) => /no rematch against the computer/.test(r.reason)), 'the refused rematch');
      assert.equal(room.got.rematch.length, 0);
      const aquaLines = room.got.input.filter((i, k) => (room.got.input[k - 1]?.toMove ?? 'lime') === 'aqua');
      assert.ok(aquaLines.length > 0, 'the computer played');

      const kept = await api(server.url, `/api/matches/${room.roomId}`);
      assert.deepEqual(kept.log, room.got.input.map((i) => i.line), 'every input kept, in order');
      assert.deepEqual(watcher.got.input.map((i) => i.line), kept.log);
      assert.deepEqual([kept.state, kept.aqua.computer, kept.lime.computer, kept.aqua.name],
                       [c.rated ? 'rated' : 'ended', true, false, computer]);
      const last = room.got.input.at(-1);
      assert.notEqual(last.hash, '');
      const trace = nativeTrace(`key F2\n${kept.log.join('\n')}\n`);
      assert.equal(trace[last.seq].picture, last.hash, 'the log replays to the room\'s last hash');

      const profile = await api(server.url, `/api/players/${encodeURIComponent(computer)}`);
      assert.equal(profile.computer, true);
      if (c.rated) {
        const winner = end.winner;
        assert.equal(end.ratings.aqua.before, before.rating);
        assert.ok(winner === 'aqua' ? end.ratings.aqua.after > before.rating : end.ratings.aqua.after < before.rating);
        assert.equal(profile.history.length, before.history.length + 1);
        assert.equal(profile.rating, end.ratings.aqua.after);
        const mine = await api(server.url, `/api/players/${encodeURIComponent(person.name)}`);
        assert.deepEqual([mine.history.length, mine.rating, mine.computer], [1, end.ratings.lime.after, false]);
        const list = await api(server.url, `/api/players/${encodeURIComponent(person.name)}/matches`);
        assert.equal(list.matches[0].opponentIsComputer, true);
      } else {
        assert.equal(end.ratings, undefined);
        assert.deepEqual([profile.history.length, profile.rating], [before.history.length, before.rating]);
      }
      await watcher.leave();
    });
  }

  test('no client seats a computer or plays as one', async () => {
    const refusals = [
      ['match', { computer: { level: 1 } }, /No such option/],
      ['match', { name: 'Level 1 (computer)' }, /Names are/],
      // A plain invite's second seat is a person's: no level to ask for.
      ['match', { name: 'Opener', level: 5 }, /No such option/],
      ['computer', { level: 9 }, /Levels are 1 to 8/],
      ['computer', { level: '1' }, /Levels are 1 to 8/],
      ['computer', {}, /Levels are 1 to 8/],
      ['computer', { level: 1, computer: { level: 8 } }, /No such option/],
      ['computer', { level: 1, paired: {} }, /No such option/],
      ['computer', { level: 1, carry: { kind: 'match' } }, /No such option/],
      ['computer', { level: 1, listed: true }, /No such option/],
      ['computer', { level: 1, seatKeys: { lime: 'x', aqua: 'y' } }, /No such option/],
      ['computer', JSON.parse('{"level":1,"__proto__":{"level":2}}'), /./],
    ];
    for (const [name, options, why] of refusals) {
      await assert.rejects(sdk(server.url).create(name, options), why, `${name} ${JSON.stringify(options)}`);
    }
    // A computer's name is no name to sign up or in with.
    for (const path of ['signup', 'signin']) {
      const res = await fetch(`${server.url}/api/${path}`, { method: 'POST', headers: { 'content-type': 'application/json', origin: server.url },
                                                             body: JSON.stringify({ name: 'Level 3 (computer)', password: '' }) });
      assert.ok(res.status === 400 || res.status === 401, `${path}: ${res.status}`);
    }
  });

  test('the computer accounts are made once, whatever the restarts', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'corvanta-computer-'));
    try {
      for (let run = 0; run < 2; ++run) {
        const s = await startServer({ ...ENV, CORVANTA_DATA: join(dir, 'store.sqlite') });
        try {
          const profile = await api(s.url, '/api/players/Level%208%20(computer)');
          assert.deepEqual([profile.name, profile.computer, profile.played], ['Level 8 (computer)', true, 0]);
        } finally {
          await s.stop();
        }
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('kill -9 of the process: the player is back in the computer match, which plays on to its end, the log whole', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'corvanta-computer-'));
    const env = { ...ENV, CORVANTA_DATA: join(dir, 'store.sqlite'), PORT: String(await freePort()), CORVANTA_HOLD_SECONDS: '5' };
    let s = await startServer(env);
    try {
      const room = watch(await sdk(s.url).create('computer', { level: 1, goalsToWin: 1, name: 'Guest Two' }));
      const code = room.roomId;
      const key = await until(() => room.got.log.findLast((l) => l.key)?.key, 'the seat key');
      await playUntilEnd(core, room, 1, { stopAfter: 6 });
      const playedBefore = await until(async () => {
        const n = room.got.input.length;
        await sleep(100);
        return room.got.input.length === n && room.got.input.map((i) => i.line);
      }, 'the computer to stop');
      s.process.kill('SIGKILL');
      await until(() => room.got.left !== null, 'the client to notice');
      s = await startServer(env);
      const back = watch(await rejoin(sdk(s.url), code, { key, pauseMs: 100, tries: 100 }));
      await until(() => back.got.log.length, 'the log again');
      assert.deepEqual(back.got.log[0].lines.slice(1), playedBefore);
      assert.equal(back.state.aquaName, 'Level 1 (computer)');
      const end = await playUntilEnd(core, back, 1);
      assert.equal(end.how, 'goals');
      const kept = await api(s.url, `/api/matches/${code}`);
      assert.deepEqual(kept.log, [...playedBefore, ...back.got.input.map((i) => i.line)]);
      const last = back.got.input.at(-1);
      assert.equal(nativeTrace(`key F2\n${kept.log.join('\n')}\n`)[last.seq].picture, last.hash);
    } finally {
      await s.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
