// The game server as clients see it: real server processes on 127.0.0.1, clients of the
// Colyseus SDK, and the native replay driver as the judge of every picture. Run by ./test.sh
// (node --test), with CORVANTA_REPLAY the native corvanta-replay.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client, cable, freePort, join, matchLines, nativeTrace, sleep, startRedis, startServer, until } from './helpers.mjs';

let server;
// An ended match's room closes soon after its end.
before(async () => { server = await startServer({ CORVANTA_REMATCH_SECONDS: '1' }); });
after(async () => { await server?.stop(); });

const PACE_MS = 25;

// Sends each line from the client of the side to move, waits for every client to get it, and
// gives the room's answers in order.
async function play(clients, lines) {
  const seats = Object.fromEntries(clients.filter((c) => c.seat).map((c) => [c.seat, c]));
  const answers = [];
  for (const line of lines) {
    const mover = seats[clients[0].toMove];
    const counts = clients.map((c) => c.room.got.input.length);
    // Well under the room's limit of messages a second, which a faster script would cross.
    await sleep(Math.max(0, (mover.lastSent ?? 0) + PACE_MS - Date.now()));
    mover.lastSent = Date.now();
    mover.room.send('input', line);
    await until(() => clients.every((c, i) => c.room.got.input.length > counts[i]), `the answer to ${line}`);
    const answer = clients[0].room.got.input[counts[0]];
    for (const [i, c] of clients.entries()) {
      assert.deepEqual(c.room.got.input[counts[i]], answer);
      c.toMove = answer.toMove;
    }
    answers.push(answer);
  }
  return answers;
}

async function openMatch(url = server.url, joinUrl = url) {
  const lime = await join(url, 'create', 'match');
  const aqua = await join(joinUrl, 'joinById', lime.roomId);
  await until(() => lime.got.log.length && aqua.got.log.length, 'the logs');
  return [{ room: lime, seat: 'lime', toMove: 'lime' }, { room: aqua, seat: 'aqua', toMove: 'lime' }];
}

const stateOf = (room) => ({ seq: room.state.seq, hash: room.state.hash });

test('two clients play a scripted match: every hash the room sends equals the native driver\'s', async () => {
  const [lime, aqua] = await openMatch();
  assert.equal(lime.room.got.log[0].seat, 'lime');
  assert.equal(aqua.room.got.log[0].seat, 'aqua');
  assert.deepEqual(lime.room.got.log[0].lines, ['key F2']);
  // A rally to its goal, and the start of the next one.
  const lines = [...matchLines('two_player_rally_16.txt'), 'key Enter', 'key Up', 'key Enter', 'down left 336 224'];
  const answers = await play([lime, aqua], lines);
  const trace = nativeTrace(['key F2', ...answers.map((a) => a.line)].join('\n') + '\n');
  answers.forEach((a, i) => {
    assert.equal(a.seq, i + 2);
    // The room hashes the lines that end a turn: those that hand the move over among them.
    const handsOver = a.toMove !== (i ? answers[i - 1].toMove : 'lime');
    if (a.hash || handsOver) assert.equal(a.hash, trace[i + 2].picture, `after line ${i + 2} (${a.line})`);
  });
  assert.ok(answers.some((a) => a.hash), 'the match has hashes');
  const last = trace[trace.length - 1];
  assert.ok(last.LimeGoals + last.AquaGoals >= 1, 'the scripted match has a goal');
  await until(() => lime.room.state.seq === answers.length + 1, 'the state');
  assert.deepEqual(stateOf(lime.room), { seq: answers.length + 1, hash: answers.at(-1).hash });
  assert.equal(lime.room.state.limeGoals, last.LimeGoals);
  assert.equal(lime.room.state.aquaGoals, last.AquaGoals);
  // A watcher joining now gets the whole log, which replays to the room's picture, then plays on.
  const watcher = await join(server.url, 'joinById', lime.room.roomId);
  await until(() => watcher.got.log.length, 'the watcher\'s log');
  const log = watcher.got.log[0];
  assert.equal(log.seat, 'watcher');
  assert.deepEqual(log.lines, ['key F2', ...answers.map((a) => a.line)]);
  assert.equal(log.hash, last.picture);
  const more = await play([lime, aqua, { room: watcher, toMove: lime.toMove }], ['key Up']);
  assert.equal(watcher.got.input[0].seq, more[0].seq);
  await Promise.all([lime.room.leave(), aqua.room.leave(), watcher.leave()]);
});

describe('bad input is refused and changes no room', () => {
  test('every refused item', async () => {
    const [lime, aqua] = await openMatch();
    await play([lime, aqua], ['key Right', 'key Enter']);
    const watcher = await join(server.url, 'joinById', lime.room.roomId);
    await until(() => watcher.got.log.length && watcher.state.seq === 3, 'the watcher');
    const before = stateOf(watcher);
    const items = [
      // [client, type, payload, reason]
      [lime, 'input', 42, 'not a string'], [lime, 'input', { line: 'key 39' }, 'not a string'],
      [lime, 'input', null, 'not a string'], [lime, 'input', ['key 39'], 'not a string'],
      [lime, 'input', `key ${'1'.repeat(70)}`, 'longer than 64'],
      [lime, 'input', 'bogus', 'not one replay-script line'], [lime, 'input', 'key', 'not one'],
      [lime, 'input', '', 'not one'], [lime, 'input', '# a comment', 'not one'],
      [lime, 'input', 'key 39\nkey 39', 'not one'], [lime, 'input', 'key 39\u0000', 'not one'],
      [lime, 'input', 'down left x y', 'not one'],
      [lime, 'input', 'key M', 'no such input'], [lime, 'input', 'key 27', 'no such input'],
      [lime, 'input', 'up right 0 0', 'no such input'], [lime, 'input', 'up left 352 240', 'no such input'],
      [lime, 'input', 'down right 5 5', 'no such input'], [lime, 'input', 'paint', 'no such input'],
      [lime, 'input', 'notify', 'no such input'], [lime, 'input', 'key 65', 'no such input'],
      [aqua, 'input', 'key 39', 'other side is to move'], [aqua, 'input', 'down left 352 240', 'other side'],
      [{ room: watcher }, 'input', 'key 39', 'watchers do not play'],
      [lime, 'hello', 'key 39', 'no such message'], [lime, 7, 'key 39', 'no such message'],
    ];
    for (const [c, type, payload, reason] of items) {
      const n = c.room.got.refused.length;
      c.room.send(type, payload);
      await until(() => c.room.got.refused.length > n, `the refusal of ${JSON.stringify(payload)}`);
      assert.match(c.room.got.refused[n].reason, new RegExp(reason), JSON.stringify([type, payload]));
    }
    // A ping is answered to its sender alone, and changes nothing.
    const pongs = [];
    watcher.onMessage('pong', (m) => pongs.push(m));
    watcher.send('ping');
    await until(() => pongs.length === 1, 'the pong');
    // A forged reconnection token and a room that does not exist are refused to the asker.
    await assert.rejects(new Client(server.url).reconnect(`${lime.room.roomId}:forged`));
    await assert.rejects(new Client(server.url).joinById('NOSUCH'), /not found/);
    // A frame that is no message at all, one over the size limit, and a flood (pings too) each cost the
    // sender (a watcher) its connection, and nobody else anything.
    const bad = [];
    for (let i = 0; i < 4; ++i) bad.push(await join(server.url, 'joinById', lime.room.roomId));
    bad[0].connection.send(new Uint8Array([13, 0xa5, ...Buffer.from('input'), 0xc1, 0xc1]));
    bad[1].send('input', 'x'.repeat(8000));
    for (let i = 0; i < 100; ++i) bad[2].send('input', 'key 39');
    for (let i = 0; i < 100; ++i) bad[3].send('ping');
    await until(() => bad.every((b) => b.got.left !== null), 'the bad clients to be disconnected');
    await sleep(200);
    assert.deepEqual(stateOf(watcher), before);
    assert.equal(watcher.got.input.length, 0);
    assert.ok(lime.room.state.limeConnected && lime.room.state.aquaConnected && !lime.room.state.ended);
    // The room still plays.
    await play([lime, aqua, { room: watcher, toMove: 'lime' }], ['key Down']);
    assert.equal(server.process.exitCode, null);
    assert.doesNotMatch(server.output(), /\n\s+at /, 'no stack trace in the server\'s log');
    await Promise.all([lime.room.leave(), aqua.room.leave(), watcher.leave()]);
  });

  test('a seated player disconnected for a flood loses the seat at once: the match ends', async () => {
    const [lime, aqua] = await openMatch();
    for (let i = 0; i < 100; ++i) aqua.room.send('input', 'key 39');
    await until(() => lime.room.got.ended.length, 'the end of the match');
    assert.match(lime.room.got.ended[0].reason, /Aqua was disconnected: lime wins by abandonment/);
    await until(() => lime.room.got.left !== null, 'the room to close');
  });
});

describe('a dropped seat', () => {

  test('is held for 60 s by default, and a reconnection within it restores the seat', async () => {
    const line = await cable(server.port);
    const [lime, aqua] = await openMatch(server.url, line.url);
    assert.equal(lime.room.state.holdSeconds, 60);
    await play([lime, aqua], ['key Left']);
    const token = aqua.room.reconnectionToken;
    line.cut();
    await until(() => lime.room.state.aquaConnected === false && lime.room.state.aquaHeld > 0, 'the seat held');
    assert.ok(lime.room.state.aquaHeld <= 60);
    const back = await join(server.url, 'reconnect', token);
    await until(() => back.got.log.length, 'the log after reconnecting');
    assert.equal(back.got.log[0].seat, 'aqua');
    assert.equal(back.got.log[0].seq, 2);
    await until(() => lime.room.state.aquaConnected && lime.room.state.aquaHeld === 0, 'the seat back');
    await play([lime, { room: back, seat: 'aqua', toMove: 'lime' }], ['key Enter', 'key Space', 'key Up']);
    await Promise.all([lime.room.leave(), back.leave()]);
  });

  test('not reclaimed in time ends the match, and the room is gone', async () => {
    const quick = await startServer({ CORVANTA_HOLD_SECONDS: '1', CORVANTA_REMATCH_SECONDS: '1' });
    try {
      const line = await cable(quick.port);
      const [lime, aqua] = await openMatch(line.url, quick.url);
      const token = lime.room.reconnectionToken;
      line.cut();
      await until(() => aqua.room.got.ended.length, 'the end of the match');
      assert.match(aqua.room.got.ended[0].reason, /Lime lost the connection: aqua wins by abandonment/);
      await until(() => aqua.room.got.left !== null, 'the room to close');
      await assert.rejects(new Client(quick.url).reconnect(token));
      await assert.rejects(new Client(quick.url).joinById(lime.room.roomId));
    } finally {
      await quick.stop();
    }
  });

  test('leaving on purpose ends the match for everyone', async () => {
    const [lime, aqua] = await openMatch();
    const watcher = await join(server.url, 'joinById', lime.room.roomId);
    await aqua.room.leave();
    await until(() => watcher.got.ended.length && lime.room.got.ended.length, 'the end');
    assert.match(watcher.got.ended[0].reason, /Aqua left the match: lime wins by abandonment/);
  });
});

test('two processes sharing one redis-server: a match opened through one is joined through the other', async () => {
  const redis = await startRedis();
  const ports = [await freePort(), await freePort()];
  const servers = [];
  try {
    for (const port of ports) {
      servers.push(await startServer({ PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
    }
    const [lime, aqua] = await openMatch(servers[0].url, servers[1].url);
    const answers = await play([lime, aqua], ['key Right', 'key Enter', 'down left 352 256']);
    const trace = nativeTrace(['key F2', ...answers.map((a) => a.line)].join('\n') + '\n');
    aqua.room.send('log');
    await until(() => aqua.room.got.log.length === 2, 'the log asked for');
    assert.equal(aqua.room.got.log[1].hash, trace[4].picture);
    // Opened the other way round too.
    const [lime2, aqua2] = await openMatch(servers[1].url, servers[0].url);
    await play([lime2, aqua2], ['key Left']);
    await Promise.all([lime.room.leave(), aqua.room.leave(), lime2.room.leave(), aqua2.room.leave()]);
  } finally {
    for (const s of servers) await s.stop();
    await redis.stop();
  }
});
