// A hostile client's frames and messages in a live match: frames that are no message (empty,
// garbage, over the size limit) cost a player its seat at once and a watcher its connection;
// generated message types and payloads (prototype keys among them) and generated raw frames
// change nothing of other players. And a paired match whose players never come is ended in the
// store when its room closes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as fc from 'fast-check';
import { lobby, queue, sleep, startServer, until } from './helpers.mjs';
import { enter, jsonOf, matchView, matchmake, pageId, rawClient, recordsOf, signUp } from './hostile.mjs';

const ENV = { CORVANTA_JOINS_PER_MINUTE: '1000000', CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_TIME_CONTROLS: '3+5',
              COLYSEUS_SEAT_RESERVATION_TIME: '2' };
let server;
before(async () => { server = await startServer(ENV); });
after(async () => { await server?.stop(); });

async function invite(limeWho = null, aquaWho = null, options = {}) {
  const lime = await enter(server.url, limeWho, 'create', 'match', options);
  const aqua = await enter(server.url, aquaWho, 'joinById', lime.roomId, options);
  await until(() => lime.got.log.length && aqua.got.log.length && lime.state.aquaConnected, 'the match');
  return { lime, aqua };
}

const FRAMES = [
  ['over 4 KB', (room) => room.send('input', 'x'.repeat(8000))],
  ['empty', (room) => room.connection.send(new Uint8Array([]))],
  ['garbage', (room) => room.connection.send(new Uint8Array([0xff, 1, 2, 3]))],
  ['a protocol code no client sends', (room) => room.connection.send(new Uint8Array([14, 0, 0]))],
  ['a payload that does not decode', (room) => room.connection.send(new Uint8Array([13, 0xa5, ...Buffer.from('input'), 0x91]))],
];

test('a frame that is no message disconnects its sender at once: a player loses the seat, the match ends; a watcher goes, the match plays on', async () => {
  for (const [what, send] of FRAMES) {
    const { lime, aqua } = await invite();
    const watcher = await enter(server.url, null, 'joinById', lime.roomId, { watch: true });
    await until(() => watcher.got.log.length, 'the watcher');
    send(watcher);
    await until(() => watcher.got.left !== null, `${what}: the watcher to be disconnected`);
    assert.ok(!lime.state.ended && lime.state.limeConnected && lime.state.aquaConnected, `${what}: the match plays on`);
    send(aqua);
    await until(() => lime.got.ended.length, `${what}: the end of the match`);
    assert.match(lime.got.ended[0].reason, /Aqua was disconnected: lime wins by abandonment/, what);
    assert.equal(lime.state.aquaHeld, 0, `${what}: the seat is not held`);
  }
  assert.equal(server.process.exitCode, null);
});

test('the lobby and the queue: a filter with a prototype key is no filter; a frame that is no message disconnects', async () => {
  const { lime } = await invite(null, null, { listed: true });
  const l = await lobby(server.url);
  await until(() => l.list.has(lime.roomId), 'the listed match');
  // Each filter is answered with the list it lets through, in order: the match, then nothing.
  const answers = [];
  l.onMessage('rooms', (rooms) => answers.push(rooms.some((r) => r.roomId === lime.roomId)));
  l.send('filter', JSON.parse('{"metadata":{"constructor":{"kind":"challenge"}}}'));
  l.send('filter', { metadata: { kind: 'match' } });
  l.send('filter', { metadata: { kind: 'challenge' } });
  await until(() => answers.length >= 2 && answers.at(-1) === false, 'the answers to the good filters');
  assert.deepEqual(answers, [true, false]);
  const q = await queue(server.url, '3+5', 'Kim', pageId('k'));
  for (const room of [l, q]) {
    let left = null;
    room.onLeave((code) => { left = code; });
    room.connection.send(new Uint8Array([]));
    await until(() => left !== null, 'the disconnection');
  }
});

test('generated message types and payloads into live matches change nothing of another player; the process lives', async () => {
  const [ann, bea] = [await signUp(server.url), await signUp(server.url)];
  const other = await invite(ann, bea, { rated: true });
  other.lime.send('input', 'key Right');
  await until(() => other.aqua.got.input.length === 1, 'an input of the other match');
  // The attacker watches the others' match and plays lime in its own against a guest.
  const watching = await enter(server.url, null, 'joinById', other.lime.roomId, { watch: true });
  const own = await invite(null, null, { name: 'Gus', player: pageId('g') });
  await until(() => watching.state.seq === 2 && watching.got.log.length && own.lime.state.aquaConnected, 'the attacker');
  const records = await recordsOf(server.url, [ann.name, bea.name]);
  const view = matchView(watching);

  const key = fc.oneof(fc.constantFrom('__proto__', 'constructor', 'prototype', 'line', 'seq', 'seat', 'key'), fc.string({ maxLength: 5 }));
  const { node } = fc.letrec((tie) => ({
    node: fc.oneof({ depthSize: 'small' }, fc.string({ maxLength: 70 }), fc.integer(), fc.double(), fc.boolean(),
                   fc.constant(null), fc.constantFrom('key Right', 'key Enter', 'down left 352 240', 'key F2'),
                   fc.record({ entries: fc.array(fc.tuple(key, tie('node')), { maxLength: 4 }) }),
                   fc.array(tie('node'), { maxLength: 3 })),
  }));
  const type = fc.oneof(fc.constantFrom('input', 'log', 'rematch', 'refused', 'ended', 'seq', 'limeClockMs', '*', '__proto__', 'constructor'),
                        fc.string({ maxLength: 8 }).filter((t) => t !== 'abort'), fc.nat(70000));
  let last = 0;
  await fc.assert(fc.asyncProperty(type, fc.option(node), fc.boolean(), async (t, payload, inOwn) => {
    // Under the room's limit of messages a second: the attacker stays to send the next.
    await sleep(Math.max(0, last + 25 - Date.now()));
    last = Date.now();
    (inOwn ? own.lime : watching).send(t, payload === null ? undefined : JSON.parse(jsonOf(payload)));
  }), { numRuns: 250 });
  await sleep(100);
  await until(async () => (await fetch(`${server.url}/api/config`)).ok, 'the server to answer');
  assert.equal(watching.got.left, null, 'the attacker was never disconnected: every message was a message');
  assert.deepEqual(matchView(watching), view, 'the others\' match');
  assert.deepEqual(await recordsOf(server.url, [ann.name, bea.name]), records, 'the others\' records');
  assert.ok(own.lime.state.aquaConnected && own.lime.state.aquaName === 'Gus' && own.aqua.got.left === null, 'the other seat');
  // Its own match took only lime's inputs: every line came with lime to move.
  assert.ok(own.aqua.got.input.every((m, i) => (i ? own.aqua.got.input[i - 1].toMove : 'lime') === 'lime'), 'only lime moved');
  assert.doesNotMatch(server.output(), /\n\s+at /, 'no stack trace in the server\'s log');
});

test('generated raw frames: each either is read as a message or disconnects its sender; the others\' match is untouched', async () => {
  const { lime, aqua } = await invite();
  const watcher = await enter(server.url, null, 'joinById', lime.roomId, { watch: true });
  await until(() => watcher.got.log.length, 'the watcher');
  const view = matchView(watcher);
  const bytes = fc.oneof(fc.uint8Array({ maxLength: 40 }),
                         fc.tuple(fc.constantFrom(10, 12, 13, 17, 18, 21, 45), fc.uint8Array({ maxLength: 40 }))
                           .map(([code, rest]) => Uint8Array.from([code, ...rest])));
  await fc.assert(fc.asyncProperty(bytes, async (b) => {
    const r = await matchmake(server.url, 'joinById', lime.roomId, '{"watch":true}');
    const c = rawClient(server.url, r.json);
    await c.open;
    c.ws.send(b);
    // An answer to a ping or a refusal, the close, or nothing: then it leaves.
    await sleep(5);
    c.ws.terminate();
  }), { numRuns: 60 });
  await until(() => lime.state.watchers === 1, 'the raw watchers to be gone');
  assert.deepEqual(matchView(watcher), view);
  assert.ok(aqua.got.left === null && lime.got.left === null);
  assert.equal(server.process.exitCode, null);
});

test('a paired match whose players never come: its room closes and the store has it aborted, not in play', async () => {
  const a = await queue(server.url, '3+5', 'Ida', pageId('i'));
  const b = await queue(server.url, '3+5', 'Jon', pageId('j'));
  const seat = await until(() => a.got.seat[0], 'the pairing');
  await until(() => b.got.seat[0], 'the pairing');
  await Promise.all([a.leave(), b.leave()]);
  const match = async () => (await fetch(`${server.url}/api/matches/${seat.roomId}`)).json();
  await until(async () => (await match()).state === 'ended', 'the match to be ended in the store');
  const m = await match();
  assert.equal(m.reason, 'abort');
  assert.equal(m.winner, null);
});
