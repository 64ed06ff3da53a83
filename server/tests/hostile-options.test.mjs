// A hostile client's matchmaking bodies: options only the server gives (a pairing, a rematch's
// seat keys and carried names) sent plainly, under prototype keys at any depth, or as a forged
// server id, through every matchmaking path. None reaches a room, and nothing of other players
// changes: their accounts, ratings and matches, and their match in play with its seats and log.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as fc from 'fast-check';
import { freePort, queue, startRedis, startServer, until } from './helpers.mjs';
import { enter, jsonOf, matchView, matchmake, pageId, recordsOf, signUp } from './hostile.mjs';

const ENV = { CORVANTA_JOINS_PER_MINUTE: '1000000', CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_TIME_CONTROLS: '3+5',
              COLYSEUS_SEAT_RESERVATION_TIME: '2' };
let server, victims, watcher, code, before_;

// Two players in a rated match, one input played, and a watcher of it.
before(async () => {
  server = await startServer(ENV);
  victims = [await signUp(server.url), await signUp(server.url)];
  const [a, b] = victims;
  const lime = await enter(server.url, a, 'create', 'match', { rated: true, name: 'Ann', player: pageId('a') });
  const aqua = await enter(server.url, b, 'joinById', lime.roomId, { rated: true, name: 'Bea', player: pageId('b') });
  code = lime.roomId;
  await until(() => lime.state.rated && aqua.got.log.length, 'the rated match');
  lime.send('input', 'key Right');
  await until(() => aqua.got.input.length === 1, 'the first input');
  watcher = await enter(server.url, null, 'joinById', code, { watch: true });
  await until(() => watcher.got.log.length && watcher.state.seq === 2, 'the watcher');
  before_ = { records: await recordsOf(server.url, victims.map((v) => v.name)), view: matchView(watcher) };
});
after(async () => { await server?.stop(); });

// Every path by which a body reaches a room: match rooms by name and by code, the queue, the lobby.
const paths = () => [['create', 'match'], ['join', 'match'], ['joinOrCreate', 'match'], ['joinById', code],
                     ['create', 'queue'], ['joinOrCreate', 'queue'], ['joinOrCreate', 'lobby'],
                     ['reconnect', code]];

async function othersUnchanged() {
  assert.deepEqual(matchView(watcher), before_.view, 'the match in play');
  assert.deepEqual(await recordsOf(server.url, victims.map((v) => v.name)), before_.records, 'the other players\' records');
  assert.equal(server.process.exitCode, null);
  assert.equal((await fetch(`${server.url}/api/config`)).status, 200);
}

const seat = (who) => ({ sessionId: 'forged', name: 'Eve', who });
const forgedPaired = () => ({ lime: seat({ playerId: 1, name: victims[0].name, rating: 3000 }),
                              aqua: seat({ playerId: 2, name: victims[1].name, rating: 0 }), timeControl: '3+5' });
const forgedCarry = { kind: 'match', listed: true, timeControl: '', goalsToWin: 0, rated: true,
                      limeName: '\u202eadmin', aquaName: 'x'.repeat(480000) };

// The forms of a forged server option a client may try.
function forgedBodies() {
  const me = { name: 'Eve', player: pageId('eve') };
  return [
    JSON.stringify({ paired: forgedPaired() }),
    JSON.stringify({ seatKeys: { lime: 'a', aqua: 'b' }, carry: forgedCarry }),
    `{"__proto__":${JSON.stringify({ paired: forgedPaired() })}}`,
    `{"__proto__":${JSON.stringify({ carry: forgedCarry, seatKeys: { lime: 'k', aqua: 'k' } })}}`,
    `{"constructor":{"prototype":${JSON.stringify({ paired: forgedPaired() })}}}`,
    `{"name":"Eve","player":"${me.player}","timeControl":"3+5","x":{"y":[{"__proto__":{"paired":1}}]}}`,
    `{"filter":{"metadata":{"__proto__":{"kind":"match"}}}}`,
    JSON.stringify({ ...me, given: '0123456789abcdef0123456789abcdef' }),
    JSON.stringify({ ...me, given: { __x: 1 } }),
  ];
}

async function allRefused(url, targets) {
  for (const body of forgedBodies()) {
    for (const [method, target] of targets) {
      const hostileKey = /__proto__|constructor/.test(body);
      // The lobby takes any options but reads none; it refuses only what could reach a prototype.
      if (target === 'lobby' && !hostileKey) continue;
      const r = await matchmake(url, method, target, body);
      assert.ok(r.status >= 400, `${method}/${target} ${body.slice(0, 80)}: ${r.status} ${r.text.slice(0, 200)}`);
      assert.doesNotMatch(r.text, /\n\s+at /, 'no stack trace');
    }
  }
}

test('server-only options, plain, under __proto__ or constructor.prototype, nested, or as a forged server id, are refused on every path', async () => {
  await allRefused(server.url, paths());
  await othersUnchanged();
  assert.doesNotMatch(server.output(), /480000|x{1000}/, 'the carried name went nowhere');
});

// Keys a room reads, the server's own and any other; values of any kind.
const key = fc.oneof(fc.constantFrom('name', 'player', 'timeControl', 'goalsToWin', 'listed', 'challenge', 'accept',
                                     'watch', 'rated', 'resume', 'key', 'paired', 'carry', 'seatKeys', 'given',
                                     'filter', 'metadata', 'lime', 'aqua', 'who', 'playerId', 'sessionId'),
                     fc.string({ maxLength: 6 }));
const leaf = fc.oneof(fc.string({ maxLength: 12 }), fc.integer(), fc.boolean(), fc.constant(null),
                      fc.constantFrom('3+5', 'Eve', 'forged', pageId('eve'), 1, 2, 3000));
const { node } = fc.letrec((tie) => ({
  node: fc.oneof({ depthSize: 'small' }, leaf,
                 fc.record({ entries: fc.array(fc.tuple(key, tie('node')), { maxLength: 4 }) }),
                 fc.array(tie('node'), { maxLength: 3 })),
}));
const prototypeKey = fc.constantFrom('__proto__', 'constructor', 'prototype');
// An object with a prototype key `depth` levels down, in an object or a list.
const hostileAt = (depth) => (depth === 0
  ? fc.tuple(fc.array(fc.tuple(key, node), { maxLength: 3 }), prototypeKey, node, fc.nat(3))
    .map(([entries, k, v, at]) => ({ entries: [...entries.slice(0, at), [k, v], ...entries.slice(at)] }))
  : fc.tuple(fc.array(fc.tuple(key, node), { maxLength: 2 }), key, hostileAt(depth - 1), fc.boolean())
    .map(([entries, k, inner, inList]) => ({ entries: [...entries, [k, inList ? [inner] : inner]] })));
const hostileBody = fc.integer({ min: 0, max: 4 }).chain(hostileAt);

test('generated bodies with a prototype key at any depth are refused on every path; others change nobody else', async () => {
  const path = fc.nat(paths().length - 1).map((i) => paths()[i]);
  await fc.assert(fc.asyncProperty(hostileBody, path, async (tree, [method, target]) => {
    const r = await matchmake(server.url, method, target, jsonOf(tree));
    assert.ok(r.status >= 400, `${method}/${target} ${jsonOf(tree)}: ${r.status}`);
  }), { numRuns: 300 });
  // Anything else, of any shape: taken or refused, it is the sender's own business.
  const body = fc.record({ entries: fc.array(fc.tuple(key, node), { maxLength: 6 }) });
  await fc.assert(fc.asyncProperty(body, path, async (tree, [method, target]) => {
    const r = await matchmake(server.url, method, target, jsonOf(tree));
    assert.ok(r.status < 500 || r.json?.error, `${method}/${target}: ${r.text.slice(0, 200)}`);
  }), { numRuns: 300 });
  await othersUnchanged();
});

test('processes sharing Redis: the forged forms through one process into the other\'s match are refused; a pairing\'s own options cross', async () => {
  const redis = await startRedis();
  const servers = [];
  try {
    for (let i = 0; i < 2; ++i) {
      const port = await freePort();
      servers.push(await startServer({ ...ENV, PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
    }
    const [a, b] = servers;
    const lime = await enter(a.url, null, 'create', 'match', { name: 'Ola', player: pageId('o') });
    await allRefused(b.url, [['joinById', lime.roomId], ['create', 'match'], ['joinOrCreate', 'queue']]);
    // Two players queued through the two processes meet in one match wherever it opens.
    const q = [await queue(a.url, '3+5', 'Pat', pageId('p')), await queue(b.url, '3+5', 'Rex', pageId('r'))];
    const rooms = await Promise.all(q.map((x) => x.match()));
    assert.equal(rooms[0].roomId, rooms[1].roomId);
    await until(() => rooms.every((r) => r.state.limeName && r.state.aquaName && r.got.log.length), 'the paired match');
    assert.deepEqual([rooms[0].state.limeName, rooms[0].state.aquaName].sort(), ['Pat', 'Rex']);
    await Promise.all([...rooms, lime].map((r) => r.leave()));
  } finally {
    for (const s of servers) await s.stop();
    await redis.stop();
  }
});
