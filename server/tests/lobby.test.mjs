// Playing anyone online, as clients see it: quick pairing, challenges, the live lists, time
// controls, the first-turn limit, Abort and goals to win, on real server processes on 127.0.0.1
// (and a real redis-server for two of them), with the durations taken from the environment.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { NAME_RULE } from '../src/identity.mjs';
import { Client, cable, freePort, join, lobby, matchLines, nativeTrace, queue, sleep, startRedis, startServer, until } from './helpers.mjs';

const ENV = { CORVANTA_TIME_CONTROLS: '0.02+1,0.2+1,3+5', CORVANTA_FIRST_TURN_SECONDS: '1', CORVANTA_JOINS_PER_MINUTE: '100000' };
let server;
before(async () => { server = await startServer(ENV); });
after(async () => { await server?.stop(); });

let players = 0;
const player = (name) => `${name.replace(/\W/g, '')}-${++players}-${process.pid}`;
const RALLY = matchLines('two_player_rally_16.txt');
// The rally's first lines that leave lime to move, and the one that passes the move to aqua.
const LIME_KEEPS = RALLY.slice(0, 7), LIME_PASSES = RALLY[7];

// Sends each line from the side to move, waiting for the mover's echo of that very line (by its
// seq: the other client's echo of the line before may still be on its way); each client well
// under the room's limit of messages a second.
async function play(seats, lines) {
  const last = seats.lime.got.input.at(-1) ?? seats.lime.got.log.at(-1);
  let { seq, toMove } = last;
  for (const line of lines) {
    const mover = seats[toMove];
    await sleep(Math.max(0, (mover.lastSent ?? 0) + 25 - Date.now()));
    mover.lastSent = Date.now();
    mover.send('input', line);
    const echo = await until(() => mover.got.input.find((m) => m.seq === seq + 1) || mover.got.ended[0], `the answer to ${line}`);
    if (echo.reason) return;
    ({ seq, toMove } = echo);
  }
}

const seatsOf = (...rooms) => Object.fromEntries(rooms.map((r) => [r.got.log.at(-1).seat, r]));
const bothLogs = (...rooms) => until(() => rooms.every((r) => r.got.log.length), 'the logs');

async function invite(url, options = {}) {
  const lime = await join(url, 'create', 'match', { name: 'Lime Player', player: player('lime'), ...options });
  const aqua = await join(url, 'joinById', lime.roomId, { name: 'Aqua Player', player: player('aqua') });
  await bothLogs(lime, aqua);
  return { lime, aqua };
}

const ended = async (room) => (await until(() => room.got.ended[0], 'the end of the match'));
const leaveAll = (...rooms) => Promise.all(rooms.map((r) => r.connection.isOpen && r.leave().catch(() => {})));

test('GET /api/config tells the page the settings; a bad setting stops the server with a message naming it', async () => {
  const res = await fetch(`${server.url}/api/config`);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  assert.deepEqual(await res.json(), { timeControls: ['0.02+1', '0.2+1', '3+5'], goalsToWin: 3, firstTurnSeconds: 1,
                                         silentSeconds: 5, answerSeconds: 5 });
  await assert.rejects(startServer({ CORVANTA_TIME_CONTROLS: '3+5,soon' }), /CORVANTA_TIME_CONTROLS .*"soon" is not one/);
  await assert.rejects(startServer({ CORVANTA_FIRST_TURN_SECONDS: '-1' }), /CORVANTA_FIRST_TURN_SECONDS must be/);
});

describe('quick pairing', () => {
  test('two players of one pool are paired into one match with opposite sides; another pool\'s player is not', async () => {
    const ann = await queue(server.url, '0.2+1', 'Ann', player('ann'));
    const bob = await queue(server.url, '3+5', 'Bob', player('bob'));
    await sleep(1200);  // more than a queue's cycle
    assert.equal(ann.got.seat.length + bob.got.seat.length, 0);
    const cat = await queue(server.url, '0.2+1', 'Cat', player('cat'));
    const [a, c] = await Promise.all([ann.match(), cat.match()]);
    assert.equal(a.roomId, c.roomId);
    await bothLogs(a, c);
    assert.deepEqual([a.got.log[0].seat, c.got.log[0].seat].sort(), ['aqua', 'lime']);
    const names = { [a.got.log[0].seat]: 'Ann', [c.got.log[0].seat]: 'Cat' };
    await until(() => a.state.limeConnected && a.state.aquaConnected, 'both in the match');
    const s = a.state;
    assert.deepEqual([s.kind, s.listed, s.timeControl, s.goalsToWin, s.limeName, s.aquaName, s.limeClockMs, s.abortable],
                     ['match', true, '0.2+1', 3, names.lime, names.aqua, 12000, true]);
    await until(() => ann.got.left !== null && cat.got.left !== null, 'both out of the queue');
    assert.equal(bob.got.seat.length, 0);
    await leaveAll(a, c, bob);
  });

  test('leaving the queue or dropping off it takes the player out: nobody is paired with a ghost, and they can queue again', async () => {
    const dan = await queue(server.url, '0.2+1', 'Dan', player('dan'));
    await dan.leave();
    const line = await cable(server.port);
    const eveId = player('eve');
    const eve = await queue(line.url, '0.2+1', 'Eve', eveId);
    line.cut();
    await until(() => eve.got.left !== null, 'Eve\'s connection to end');
    const fay = await queue(server.url, '0.2+1', 'Fay', player('fay'));
    await sleep(1200);
    assert.equal(fay.got.seat.length, 0, 'Fay waits: the players who left are not in the queue');
    const eveAgain = await until(() => queue(server.url, '0.2+1', 'Eve', eveId).catch(() => null), 'Eve to queue again');
    const [f, e] = await Promise.all([fay.match(), eveAgain.match()]);
    assert.equal(f.roomId, e.roomId);
    await leaveAll(f, e);
  });
});

describe('clocks', () => {
  test('a clock that runs out ends the match: the other side wins', async () => {
    const { lime, aqua } = await invite(server.url, { timeControl: '0.02+1' });
    await play({ lime, aqua }, LIME_KEEPS.slice(0, 1));
    const end = await ended(aqua);
    assert.deepEqual(end, { reason: 'Lime ran out of time: aqua wins.', winner: 'aqua', how: 'time' });
    lime.send('input', LIME_KEEPS[1]);
    await until(() => lime.got.refused.length, 'the refusal');
    assert.match(lime.got.refused[0].reason, /over/);
  });

  test('the mover gains the increment when the move passes; a side\'s clock runs from its first input', async () => {
    const { lime, aqua } = await invite(server.url, { timeControl: '0.2+1' });
    await until(() => lime.state.firstTurnMs > 0, 'lime\'s first-turn limit to count');
    assert.equal(lime.state.clockRunning, false);
    const t0 = Date.now();
    await play({ lime, aqua }, [...LIME_KEEPS, LIME_PASSES]);
    const spent = Date.now() - t0;
    await until(() => lime.state.seq === 9, 'the state');
    const s = lime.state;
    assert.ok(s.limeClockMs >= 12000 - spent + 1000 && s.limeClockMs <= 13000, `${s.limeClockMs} after ${spent} ms`);
    assert.deepEqual([s.toMove, s.aquaClockMs, s.clockRunning, s.abortable], ['aqua', 12000, false, true]);
    assert.ok(s.firstTurnMs > 0 && s.firstTurnMs <= 1000);
    await play({ lime, aqua }, [RALLY[8]]);
    await until(() => lime.state.seq === 10 && lime.state.clockRunning, 'aqua\'s clock to run');
    assert.equal(lime.state.abortable, false);
    await leaveAll(lime, aqua);
  });

  test('a side that makes no first input in time: the match is aborted, nobody wins', async () => {
    const first = await invite(server.url, { timeControl: '3+5' });
    const second = await invite(server.url, { timeControl: '3+5' });
    await play(second, [...LIME_KEEPS, LIME_PASSES]);
    assert.deepEqual(await ended(first.aqua), { reason: 'The match was aborted: lime did not start.', winner: '', how: 'abort' });
    assert.deepEqual(await ended(second.lime), { reason: 'The match was aborted: aqua did not start.', winner: '', how: 'abort' });
  });

  test('Abort: either player until both have made an input, never a watcher', async () => {
    const open = await invite(server.url);
    await play(open, [...LIME_KEEPS, LIME_PASSES]);
    const watcher = await join(server.url, 'joinById', open.lime.roomId, { watch: true });
    watcher.send('abort');
    await until(() => watcher.got.refused.length, 'the watcher\'s refusal');
    open.aqua.send('abort');
    assert.deepEqual(await ended(open.lime), { reason: 'The match was aborted by aqua.', winner: '', how: 'abort' });
    const begun = await invite(server.url);
    await play(begun, [...LIME_KEEPS, LIME_PASSES, RALLY[8]]);
    begun.lime.send('abort');
    await until(() => begun.lime.got.refused.length, 'the refusal');
    assert.match(begun.lime.got.refused[0].reason, /no longer be aborted/);
    assert.equal(begun.aqua.got.ended.length, 0);
    await leaveAll(begun.lime, begun.aqua, watcher);
  });
});

test('goals to win: the input that brings a side to the target ends the match, that side the winner', async () => {
  const quick = await startServer({ ...ENV, CORVANTA_GOALS_TO_WIN: '1', CORVANTA_FIRST_TURN_SECONDS: '30' });
  try {
    const trace = nativeTrace(['key F2', ...RALLY].join('\n') + '\n');
    const at = trace.findIndex((t) => t.LimeGoals + t.AquaGoals > 0);
    assert.ok(at > 0, 'the kept rally scores');
    const scorer = trace[at].LimeGoals ? 'lime' : 'aqua';
    const p = [await queue(quick.url, '3+5', 'Gus', player('gus')), await queue(quick.url, '3+5', 'Hal', player('hal'))];
    const rooms = await Promise.all(p.map((q) => q.match()));
    await bothLogs(...rooms);
    const seats = seatsOf(...rooms);
    await until(() => seats.lime.state.goalsToWin === 1, 'the state');
    await play(seats, RALLY);
    const end = await ended(seats.aqua);
    const score = `${trace[at].LimeGoals}:${trace[at].AquaGoals}`;
    assert.deepEqual(end, { reason: `${scorer === 'lime' ? 'Lime' : 'Aqua'} wins ${score}.`, winner: scorer, how: 'goals' });
    // The scoring input is the last the room took (its seq counts the opening key F2 too).
    assert.equal(seats.aqua.got.input.at(-1).seq, at, 'the match ends at the scoring input');
  } finally {
    await quick.stop();
  }
});

describe('challenges and the live lists', () => {
  test('the lists follow a challenge posted, withdrawn, posted and accepted, watched and ended; invites are listed only when asked, once both play', async () => {
    const l = await lobby(server.url);
    const entry = (id) => l.list.get(id)?.metadata;
    const chal = await join(server.url, 'create', 'match', { challenge: true, name: 'Ivy', player: player('ivy'), timeControl: '3+5' });
    await until(() => entry(chal.roomId), 'the challenge listed');
    assert.deepEqual(entry(chal.roomId), { kind: 'challenge', timeControl: '3+5', goalsToWin: 3, limeName: 'Ivy', aquaName: '',
                                          limeGoals: 0, aquaGoals: 0, watchers: 0, rated: false, limeGuest: true, aquaGuest: false });
    await chal.leave();
    await until(() => !l.list.has(chal.roomId), 'the withdrawn challenge off the list');
    const again = await join(server.url, 'create', 'match', { challenge: true, name: 'Ivy', player: player('ivy'), timeControl: '' });
    await until(() => entry(again.roomId), 'the new challenge listed');
    const acc = await join(server.url, 'joinById', again.roomId, { accept: true, name: 'Jon', player: player('jon') });
    await until(() => entry(again.roomId)?.kind === 'match' && again.got.log.length === 2 && acc.got.log.length, 'the accepted challenge');
    const seats = seatsOf(again, acc);
    assert.deepEqual(Object.keys(seats).sort(), ['aqua', 'lime']);
    const names = { limeName: seats.lime === again ? 'Ivy' : 'Jon', aquaName: seats.aqua === again ? 'Ivy' : 'Jon' };
    assert.deepEqual(entry(again.roomId), { kind: 'match', timeControl: '', goalsToWin: 3, ...names, limeGoals: 0, aquaGoals: 0, watchers: 0,
                                         rated: false, limeGuest: true, aquaGuest: true });
    const watcher = await join(server.url, 'joinById', again.roomId, { watch: true, name: 'Kim', player: player('kim') });
    await until(() => entry(again.roomId)?.watchers === 1 && watcher.got.log.length, 'the watcher counted');
    assert.equal(watcher.got.log[0].seat, 'watcher');
    // Invites: an unlisted one never shows; a listed one shows once both play.
    const hidden = await invite(server.url);
    const shown = await join(server.url, 'create', 'match', { listed: true, timeControl: '3+5', goalsToWin: 5, name: 'Lou', player: player('lou') });
    await sleep(300);
    assert.equal(l.list.has(hidden.lime.roomId) || l.list.has(shown.roomId), false);
    const friend = await join(server.url, 'joinById', shown.roomId, { name: 'Max', player: player('max') });
    await until(() => entry(shown.roomId), 'the listed invite');
    assert.deepEqual(entry(shown.roomId), { kind: 'match', timeControl: '3+5', goalsToWin: 5, limeName: 'Lou', aquaName: 'Max',
                                           limeGoals: 0, aquaGoals: 0, watchers: 0, rated: false, limeGuest: true, aquaGuest: true });
    // The end takes a match off the list at once.
    await seats.aqua.leave();
    await until(() => !l.list.has(again.roomId), 'the ended match off the list');
    // Lists list match rooms only: no queue, however a client filters.
    await queue(server.url, '3+5', 'Ned', player('ned'));
    l.send('filter', { name: 'queue' });
    l.send('filter', 42);
    l.send('filter', { metadata: 'x' });
    await sleep(300);
    assert.ok([...l.list.values()].every((r) => r.name === 'match'));
    await leaveAll(l, friend, hidden.lime, hidden.aqua, watcher, seats.lime, shown);
  });

  test('two processes sharing a redis-server: a challenge posted through one shows in both lists and is accepted through the other; so is a queue', async () => {
    const redis = await startRedis();
    const servers = [];
    try {
      for (let i = 0; i < 2; ++i) {
        const port = await freePort();
        servers.push(await startServer({ ...ENV, PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
      }
      const [a, b] = servers;
      const lists = [await lobby(a.url), await lobby(b.url)];
      const oli = player('oli');
      const chal = await join(a.url, 'create', 'match', { challenge: true, name: 'Oli', player: oli, timeControl: '3+5' });
      await until(() => lists.every((l) => l.list.get(chal.roomId)?.metadata.kind === 'challenge'), 'the challenge in both lists');
      await assert.rejects(new Client(b.url).create('match', { challenge: true, name: 'Oli', player: oli, timeControl: '3+5' }),
                           /You have an open challenge already/);
      const acc = await join(b.url, 'joinById', chal.roomId, { accept: true, name: 'Pia', player: player('pia') });
      await until(() => lists.every((l) => l.list.get(chal.roomId)?.metadata.kind === 'match'), 'the match in both lists');
      await until(() => acc.got.log.length && chal.got.log.length === 2, 'both players\' seats');
      const seats = seatsOf(chal, acc);
      await play(seats, [...LIME_KEEPS, LIME_PASSES]);
      const q = [await queue(a.url, '3+5', 'Quinn', player('quinn')), await queue(b.url, '3+5', 'Ray', player('ray'))];
      const rooms = await Promise.all(q.map((x) => x.match()));
      assert.equal(rooms[0].roomId, rooms[1].roomId);
      await leaveAll(chal, acc, ...rooms, ...lists);
    } finally {
      for (const s of servers) await s.stop();
      await redis.stop();
    }
  });
});

// A join('match') with no code, key, accept or watch: whatever listed room it finds, it watches
// it, or is refused (an open challenge, or nothing to join).
async function plainJoinWatchesOrIsRefused() {
  let room;
  try {
    room = await join(server.url, 'join', 'match', { name: 'Uma', player: player('uma') });
  } catch (e) {
    assert.match(e.message, /open challenge: accept it|no rooms found/);
    return;
  }
  await until(() => room.got.log.length, 'the plain joiner\'s log');
  assert.equal(room.got.log[0].seat, 'watcher');
  await room.leave();
}

describe('bad input changes nobody\'s match or list, and leaves no ghost', () => {
  test('names, player ids and options that break the rules are refused', async () => {
    const tries = [];
    for (const name of ['x', 'x'.repeat(21), '', '   ', '<b>Bo</b>', 'Bo\u0000b', 'Bo\nb', 42, ['Bob'], { a: 1 }, null]) {
      tries.push([`create ${JSON.stringify(name)}`, 'create', ['match', { name, player: player('x') }], { message: NAME_RULE }]);
      tries.push([`queue ${JSON.stringify(name)}`, 'joinOrCreate', ['queue', { timeControl: '3+5', name, player: player('x') }], { message: NAME_RULE }]);
    }
    tries.push(
      ['a short player id', 'create', ['match', { name: 'Bob', player: 'abc' }], /player id/],
      ['a player id not a string', 'joinOrCreate', ['queue', { timeControl: '3+5', name: 'Bob', player: 12345678 }], /player id/],
      ['a time control not offered', 'create', ['match', { timeControl: '1+0' }], /No such time control/],
      ['a queue of no time control', 'joinOrCreate', ['queue', { timeControl: '9+9', name: 'Bob', player: player('x') }], /No such time control/],
      ['a queue of a forged time control', 'joinOrCreate', ['queue', { timeControl: { $ne: 1 }, name: 'Bob', player: player('x') }], /No such time control/],
      ['goals to win 2', 'create', ['match', { goalsToWin: 2 }], /Goals to win/],
      ['listed not a boolean', 'create', ['match', { listed: 'yes' }], /No such option/],
      ['a server option', 'create', ['match', { paired: { lime: { sessionId: 'x' }, aqua: { sessionId: 'y' } } }], /No such option/],
      ['seat keys', 'create', ['match', { seatKeys: { lime: 'a' } }], /No such option/],
      ['a challenge with no name', 'create', ['match', { challenge: true, timeControl: '3+5' }], /name and a player id/],
    );
    for (const [what, how, args, message] of tries) {
      await assert.rejects(new Client(server.url)[how](...args), message, what);
    }
    assert.equal(server.process.exitCode, null);
  });

  test('queueing twice, posting twice, accepting one\'s own, a taken or a withdrawn challenge are refused; a plain join never takes a seat', async () => {
    const sam = player('sam');
    const q = await queue(server.url, '0.2+1', 'Sam', sam);
    for (const tc of ['0.2+1', '3+5']) {
      await assert.rejects(queue(server.url, tc, 'Sam', sam), /in a queue already/);
    }
    // A second queue of one time control would keep its players from the first's.
    await assert.rejects(new Client(server.url).create('queue', { timeControl: '0.2+1', name: 'Ula', player: player('ula') }),
                         /has its queue already/);
    q.send('hello', 'x');
    await sleep(700);
    assert.equal(q.got.seat.length, 0, 'Sam is not paired with Sam');
    await q.leave();
    const tia = player('tia');
    const chal = await join(server.url, 'create', 'match', { challenge: true, name: 'Tia', player: tia, timeControl: '3+5' });
    await assert.rejects(new Client(server.url).create('match', { challenge: true, name: 'Tia', player: tia, timeControl: '3+5' }), /open challenge already/);
    await assert.rejects(new Client(server.url).joinById(chal.roomId, { accept: true, name: 'Tia', player: tia }), /your own challenge/);
    await assert.rejects(new Client(server.url).joinById(chal.roomId, { name: 'Uma', player: player('uma') }), /open challenge: accept it/);
    await plainJoinWatchesOrIsRefused();
    const acc = await join(server.url, 'joinById', chal.roomId, { accept: true, name: 'Vic', player: player('vic') });
    await assert.rejects(new Client(server.url).joinById(chal.roomId, { accept: true, name: 'Wes', player: player('wes') }), /was taken/);
    await until(() => acc.got.log.length, 'the accepter in');
    await plainJoinWatchesOrIsRefused();
    // Withdrawn: gone from the server, or refused on the way out.
    const gone = await join(server.url, 'create', 'match', { challenge: true, name: 'Xia', player: player('xia'), timeControl: '3+5' });
    await gone.leave();
    await assert.rejects(new Client(server.url).joinById(gone.roomId, { accept: true, name: 'Yan', player: player('yan') }),
                         /withdrawn|not found/);
    await leaveAll(chal, acc);
  });

  test('a clock message or field from a client is refused and changes nothing; a challenger who drops withdraws', async () => {
    const { lime, aqua } = await invite(server.url, { timeControl: '3+5' });
    await play({ lime, aqua }, [LIME_KEEPS[0]]);
    await sleep(100);
    const before = lime.state.aquaClockMs;
    for (const [type, payload] of [['limeClockMs', 0], ['aquaClockMs', 1], ['clock', { lime: 0 }], ['clockRunning', false], ['ended', { winner: 'aqua' }]]) {
      const n = aqua.got.refused.length;
      aqua.send(type, payload);
      await until(() => aqua.got.refused.length > n, `the refusal of ${type}`);
      assert.match(aqua.got.refused[n].reason, /no such message/);
    }
    await sleep(100);
    assert.equal(lime.state.aquaClockMs, before);
    assert.equal(lime.state.ended, false);
    const l = await lobby(server.url);
    const line = await cable(server.port);
    const zed = player('zed');
    const chal = await join(line.url, 'create', 'match', { challenge: true, name: 'Zed', player: zed, timeControl: '3+5' });
    await until(() => l.list.has(chal.roomId), 'the challenge listed');
    line.cut();
    await until(() => !l.list.has(chal.roomId), 'the dropped challenger\'s challenge off the list');
    const next = await until(() => join(server.url, 'create', 'match', { challenge: true, name: 'Zed', player: zed, timeControl: '3+5' }).catch(() => null),
                             'Zed to post again');
    await leaveAll(lime, aqua, l, next);
  });

  test('a flood of queue joins from one address is refused; other addresses queue and pair as ever', async () => {
    // Behind a proxy on this machine, which names each client.
    const strict = await startServer({ ...ENV, CORVANTA_JOINS_PER_MINUTE: '10', CORVANTA_TRUSTED_PROXIES: 'loopback' });
    try {
      const flooder = new Client(strict.url, { headers: { 'x-forwarded-for': '203.0.113.7' } });
      const id = player('flood');
      let refused = 0;
      for (let i = 0; i < 40; ++i) {
        try {
          const r = await flooder.joinOrCreate('queue', { timeControl: '3+5', name: 'Flood', player: id });
          r.onMessage('*', () => {});
          await r.leave();
        } catch (e) {
          assert.match(e.message, /Too many joins/);
          ++refused;
        }
      }
      assert.ok(refused >= 25, `${refused} of 40 refused`);
      const q = [await queue(strict.url, '3+5', 'Ada', player('ada')), await queue(strict.url, '3+5', 'Ben', player('ben'))];
      const rooms = await Promise.all(q.map((x) => x.match()));
      assert.equal(rooms[0].roomId, rooms[1].roomId);
      await leaveAll(...rooms);
      assert.equal(strict.process.exitCode, null);
      assert.doesNotMatch(strict.output(), /\n\s+at /, 'no stack trace in the server\'s log');
    } finally {
      await strict.stop();
    }
  });
});
