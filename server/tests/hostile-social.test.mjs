// A hostile client against what surrounds a match: the answers that never reach the express app
// (the matchmaker's own, the limits' refusals), the limits' idea of one client behind a trusted
// proxy (IPv6 ends, IPv4 in its mapped form), names in the chat that copy an account's, the
// lobby's and the room's newer messages (chat, resign, rematch, challenges) generated at random,
// and rooms opened for two players who never come.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as fc from 'fast-check';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { ChallengeRefusal } from '../src/direct-challenge.mjs';
import { request } from 'node:http';
import { LISTING_MS } from '../src/lists.mjs';
import { Client, freePort, sleep, startRedis, startServer, until } from './helpers.mjs';
import { enter, jsonOf, matchView, matchmake, pageId, recordsOf, signUp } from './hostile.mjs';

const ENV = { CORVANTA_JOINS_PER_MINUTE: '1000000', CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_TIME_CONTROLS: '3+5',
              CORVANTA_REMATCH_SECONDS: '30', COLYSEUS_SEAT_RESERVATION_TIME: '2' };
let server;
before(async () => { server = await startServer(ENV); });
after(async () => { await server?.stop(); });

async function invite(limeWho = null, aquaWho = null, options = {}) {
  const lime = await enter(server.url, limeWho, 'create', 'match', { player: pageId('l'), ...options });
  const aqua = await enter(server.url, aquaWho, 'joinById', lime.roomId, { player: pageId('a'), ...options });
  await until(() => lime.got.log.length && aqua.got.log.length && lime.state.aquaConnected, 'the match');
  return { lime, aqua };
}

// A lobby client with a session cookie, keeping every message by type.
async function lobbyOf(who) {
  const room = await new Client(server.url, who?.cookie ? { headers: { cookie: who.cookie } } : undefined)
    .joinOrCreate('lobby', { player: pageId('p') });
  room.got = {};
  room.onMessage('*', (type, m) => { (room.got[type] ??= []).push(m); });
  room.left = null;
  room.onLeave((code) => { room.left = code; });
  return room;
}

test('every answer carries the security headers: the matchmaker\'s, its errors, the limits\' refusals and preflights too', async () => {
  const own = { origin: server.url, 'content-type': 'application/json' };
  const cases = [
    ['a seat', 'POST', '/matchmake/joinOrCreate/lobby', own, '{}'],
    ['a body that is not JSON', 'POST', '/matchmake/joinOrCreate/lobby', own, '{x'],
    ['no such room', 'POST', '/matchmake/joinOrCreate/nosuch', own, '{}'],
    ['no such method', 'POST', '/matchmake/evil/lobby', own, '{}'],
    ['another site', 'POST', '/matchmake/joinOrCreate/lobby', { ...own, origin: 'http://evil.example' }, '{}'],
    ['a preflight', 'OPTIONS', '/matchmake/joinOrCreate/lobby', { origin: 'http://evil.example' }, undefined],
    ['the matchmaker\'s health check', 'GET', '/__healthcheck', { origin: 'http://evil.example' }, undefined],
    ['a file', 'GET', '/', { origin: 'http://evil.example' }, undefined],
    ['no file', 'GET', '/nosuch.mjs', {}, undefined],
    ['a malformed path', 'GET', '/%zz', {}, undefined],
    ['the chat of a match, signed out', 'GET', '/api/matches/NOSUCH/chat', {}, undefined],
  ];
  for (const [what, method, path, headers, body] of cases) {
    const res = await fetch(`${server.url}${path}`, { method, headers, body });
    await res.arrayBuffer();
    assert.match(res.headers.get('content-security-policy') ?? '', /frame-ancestors 'none'/, what);
    assert.equal(res.headers.get('x-content-type-options'), 'nosniff', what);
    assert.equal(res.headers.get('x-powered-by'), null, what);
    // Another site's page may not read an answer with the player's cookie.
    assert.ok(!(res.headers.get('access-control-allow-credentials') === 'true' &&
                res.headers.get('access-control-allow-origin') === 'http://evil.example'), `${what}: read across sites`);
  }
  const preflight = await fetch(`${server.url}/matchmake/joinOrCreate/lobby`, { method: 'OPTIONS', headers: { origin: server.url } });
  assert.equal(preflight.headers.get('access-control-allow-origin'), server.url, 'the site\'s own page');
});

test('a matchmaking body of many megabytes is refused unread, with its length given or not; the process keeps its memory', async () => {
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${server.process.pid}/status`, 'utf8'))[1]) * 1024;
  const before = rss();
  const chunk = Buffer.alloc(1 << 20, 'a');
  const post = (chunked) => new Promise((ok) => {
    const r = request(`${server.url}/matchmake/joinOrCreate/lobby`, {
      method: 'POST', agent: false,
      headers: { origin: server.url, 'content-type': 'application/json', ...(chunked ? {} : { 'content-length': 64 * chunk.length }) },
    }, (res) => { res.resume(); ok(res.statusCode); });
    // What the server does not read ends the connection; the writes stop there.
    r.on('error', () => ok(null));
    let n = 0;
    const more = () => { while (n < 64) { n += 1; if (!r.write(chunk)) return r.once('drain', more); } r.end(); };
    more();
  });
  for (const chunked of [false, true]) {
    const status = await post(chunked);
    assert.ok(status === null || status === (chunked ? 411 : 413), `${chunked ? 'chunked' : 'with its length'}: ${status}`);
  }
  assert.ok(rss() - before < 32 * 1024 * 1024, `RSS grew by ${((rss() - before) / 1048576).toFixed(0)} MB`);
  assert.equal((await matchmake(server.url, 'joinOrCreate', 'lobby', '{}')).status, 200, 'a page\'s own request still goes through');
});

test('behind a trusted proxy one IPv6 client is its /64 and an IPv4 client is itself in any form: the limits count them once', async () => {
  const limited = await startServer({ CORVANTA_TRUSTED_PROXIES: 'loopback', CORVANTA_JOINS_PER_MINUTE: '3' });
  try {
    const ask = async (from) => (await fetch(`${limited.url}/matchmake/joinOrCreate/lobby`, {
      method: 'POST', body: '{}', headers: { origin: limited.url, 'content-type': 'application/json', 'x-forwarded-for': from },
    })).status;
    const answers = async (forms) => { const out = []; for (const f of forms) out.push(await ask(f)); return out; };
    // One network's addresses, spelled each their own way.
    assert.deepEqual(await answers(['2001:db8:5::1', '2001:db8:5:0:ffff::2', '2001:DB8:5:0::3', '2001:db8:5::abcd']),
                     [200, 200, 200, 429]);
    assert.deepEqual(await answers(['2001:db8:6::1']), [200], 'the next /64 is another client');
    assert.deepEqual(await answers(['203.0.113.7', '::ffff:203.0.113.7', '::ffff:cb00:7107', '203.0.113.7']),
                     [200, 200, 200, 429]);
  } finally {
    await limited.stop();
  }
});

test('a guest in the chat under an account\'s name is shown as a guest; the account itself is not', async () => {
  const carla = await signUp(server.url);
  const { lime } = await invite(null, null, { listed: true });
  const fake = await enter(server.url, null, 'joinById', lime.roomId, { watch: true, name: carla.name });
  const real = await enter(server.url, carla, 'joinById', lime.roomId, { watch: true });
  await until(() => fake.got.chatLog.length && real.got.chatLog.length, 'the watchers');
  fake.send('chat', 'Good luck');
  real.send('chat', 'Good luck');
  const heard = await until(() => real.got.chat.length === 2 && real.got.chat, 'both messages');
  assert.deepEqual(heard.map((m) => [m.name, m.guest]), [[carla.name, true], [carla.name, false]]);
  lime.send('chatWatchers', true);
  const log = await until(() => lime.got.chatLog.find((l) => l.channel === 'watchers'), 'the watchers\' chat for a player');
  assert.deepEqual(log.messages.map((m) => m.guest), [true, false]);
});

test('a challenger with lobby pages on two processes gets no more challenges than on one: one waiting, ten a minute', async () => {
  const redis = await startRedis();
  const data = mkdtempSync(joinPath(tmpdir(), 'corvanta-hostile-social-'));
  const servers = [];
  try {
    for (const port of [await freePort(), await freePort()]) {
      servers.push(await startServer({ ...ENV, PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}`,
                                       CORVANTA_DATA: joinPath(data, 'shared.sqlite') }));
    }
    const [fay, gus] = [await signUp(servers[0].url), await signUp(servers[0].url)];
    // Each page in the lobby room of the process it asks (a join might find the other's).
    const lobbyAt = async (who, url) => {
      const room = await new Client(url, { headers: { cookie: who.cookie } }).create('lobby', { player: pageId('p') });
      room.got = {};
      room.onMessage('*', (type, m) => { (room.got[type] ??= []).push(m); });
      return room;
    };
    const [a, b, g] = [await lobbyAt(fay, servers[0].url), await lobbyAt(fay, servers[1].url), await lobbyAt(gus, servers[0].url)];
    await until(() => [a, b, g].every((r) => r.got.online?.at(-1)?.players.length === 2), 'both online, on both');
    const refusal = async (room) => {
      const n = room.got.challengeRefused?.length ?? 0;
      room.send('challenge', { to: gus.name, timeControl: '3+5' });
      return (await until(() => room.got.challengeRefused?.[n], 'the refusal')).reason;
    };
    // One waiting: the other process's page may not send a second.
    a.send('challenge', { to: gus.name, timeControl: '3+5' });
    const first = await until(() => g.got.challenged?.[0], 'the first challenge');
    assert.equal(await refusal(b), ChallengeRefusal.Waiting);
    g.send('challengeAnswer', { id: first.id, accept: false });
    await until(() => a.got.challengeDeclined?.length === 1, 'declined');
    // Ten a minute, counted on both: the two above and eight more through the first process.
    for (let i = 2; i <= 9; ++i) {
      a.send('challenge', { to: gus.name, timeControl: '3+5' });
      const offer = await until(() => g.got.challenged?.[i - 1], `challenge ${i}`);
      g.send('challengeAnswer', { id: offer.id, accept: false });
      await until(() => a.got.challengeDeclined?.length === i, `declined ${i}`);
    }
    assert.equal(await refusal(b), ChallengeRefusal.Flood);
    assert.equal(g.got.challenged.length, 9, 'the challenges that reached gus');
    await Promise.all([a, b, g].map((r) => r.leave()));
  } finally {
    for (const x of servers) await x.stop();
    await redis.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

test('a rematch or a challenge whose players never come: the rooms close and keep nobody\'s seat', async () => {
  const [ann, bea] = [await signUp(server.url), await signUp(server.url)];
  const { lime, aqua } = await invite(ann, bea, { rated: true });
  lime.send('resign');
  await until(() => aqua.got.ended.length, 'the end');
  lime.send('rematch');
  aqua.send('rematch');
  const next = await until(() => lime.got.rematch[0], 'the rematch');
  await Promise.all([lime.leave(), aqua.leave()]);
  const a = await lobbyOf(ann), b = await lobbyOf(bea);
  a.send('challenge', { to: bea.name, timeControl: '3+5' });
  const offer = await until(() => b.got.challenged?.[0], 'the challenge');
  b.send('challengeAnswer', { id: offer.id, accept: true });
  const opened = await until(() => a.got.challengeMatch?.[0], 'the challenge\'s match');
  await Promise.all([a.leave(), b.leave()]);
  // Nobody entered: each room goes, and no match of the two stays in play in the store. (A join
  // with an option no room takes tells a room that is there from one that is not, and reserves
  // no seat, which would keep the room open.)
  const exists = async (roomId) => (await matchmake(server.url, 'joinById', roomId, '{"nosuch":1}')).text.includes('No such option');
  assert.ok(await exists(opened.room), 'the probe sees an open room');
  for (const roomId of [next.room, opened.room]) {
    await until(async () => !(await exists(roomId)), `room ${roomId} to close`);
    const kept = await fetch(`${server.url}/api/matches/${roomId}`);
    assert.ok(kept.status === 404 || (await kept.json()).state !== 'playing', `room ${roomId} in the store`);
  }
  const mine = await (await fetch(`${server.url}/api/players/${ann.name}/matches`)).json();
  assert.ok(!JSON.stringify(mine).includes('"playing"'), 'no match of ann left in play');
});

test('a short message never buys a long answer each time: the lobby\'s filters at most once a second, a listed room\'s changes four times, the watchers\' chat once per opening', async () => {
  const { lime } = await invite(null, null, { listed: true });
  const l = await lobbyOf(null);
  await until(() => l.got.rooms?.[0]?.some((r) => r.roomId === lime.roomId), 'the listed match');
  // Nine filters at once, under the lobby's ten messages a second: the first is answered, the
  // others by one answer, to the last of them.
  for (let i = 0; i < 8; ++i) l.send('filter', { metadata: { kind: i % 2 ? 'match' : 'challenge' } });
  l.send('filter', { metadata: { kind: 'match' } });
  await until(() => l.got.rooms.length >= 3, 'the answers');
  assert.deepEqual(l.got.rooms.slice(1).map((rooms) => rooms.some((r) => r.roomId === lime.roomId)), [false, true]);
  // Watchers coming and going in a stream: every lobby client hears the room's entry change at
  // most once in LISTING_MS, and the last change counts them right.
  const changes = () => (l.got['+'] ?? []).filter(([id]) => id === lime.roomId);
  const started = Date.now();
  for (let i = 0; i < 10; ++i) await (await enter(server.url, null, 'joinById', lime.roomId, { watch: true })).leave();
  const took = Date.now() - started;
  await until(() => changes().at(-1)?.[1].clients === 2 && changes().at(-1)[1].metadata.watchers === 0 && changes().length >= 1, 'the entry with nobody watching');
  assert.ok(changes().length <= Math.ceil(took / LISTING_MS) + 1, `${changes().length} changes in ${took} ms`);
  const watcher = await enter(server.url, null, 'joinById', lime.roomId, { watch: true });
  await until(() => watcher.got.chatLog.length, 'the watcher');
  await until(() => changes().at(-1)[1].clients === 3 && changes().at(-1)[1].metadata.watchers === 1, 'the watcher counted');
  watcher.send('chat', 'Good luck');
  for (const on of [true, true, true, false, true]) lime.send('chatWatchers', on);
  lime.send('chat', 'Thanks');
  await until(() => lime.got.chat.some((m) => m.text === 'Thanks'), 'lime\'s own message, after the switches');
  assert.equal(lime.got.chatLog.filter((c) => c.channel === 'watchers').length, 2, 'the watchers\' log, once per opening');
  assert.equal(l.left, null);
});

// Generated payloads for the newer messages, prototype keys among them.
const key = fc.oneof(fc.constantFrom('__proto__', 'constructor', 'prototype', 'to', 'id', 'accept', 'timeControl', 'goalsToWin',
                                     'rated', 'from', 'name'), fc.string({ maxLength: 5 }));
const { node } = fc.letrec((tie) => ({
  node: fc.oneof({ depthSize: 'small' }, fc.string({ maxLength: 200 }), fc.string({ unit: 'binary', maxLength: 30 }), fc.integer(),
                 fc.double(), fc.boolean(), fc.constant(null),
                 fc.constantFrom('Good luck', 'Rematch?', '\u202Eevil', 'a\u200Bb', '\u3164', '3+5', ''),
                 fc.record({ entries: fc.array(fc.tuple(key, tie('node')), { maxLength: 4 }) }),
                 fc.array(tie('node'), { maxLength: 3 })),
}));
const payload = (names) => fc.oneof(node, fc.record({ to: fc.constantFrom(...names), timeControl: fc.constantFrom('3+5', '', 'x') })
  .map((o) => ({ entries: Object.entries(o) })));
const send = (room, type, tree) => room.send(type, tree === null ? undefined : JSON.parse(jsonOf(tree)));

test('generated chat, resign, rematch and challenge messages: nothing of another player changes, the process lives and answers', async () => {
  const [ann, bea, eve] = [await signUp(server.url), await signUp(server.url), await signUp(server.url)];
  const other = await invite(ann, bea, { rated: true });
  other.lime.send('input', 'key Right');
  await until(() => other.aqua.got.input.length === 1, 'an input of the other match');
  const victims = [await lobbyOf(ann), await lobbyOf(bea)];
  // The attacker: a signed-in watcher of the others' match, a lobby page, and lime of its own match.
  const watching = await enter(server.url, eve, 'joinById', other.lime.roomId, { watch: true });
  const own = await invite(eve, null, { name: 'Gus' });
  const lobby = await lobbyOf(eve);
  await until(() => watching.got.log.length && own.lime.state.aquaConnected, 'the attacker');
  const records = await recordsOf(server.url, [ann.name, bea.name]);
  const view = matchView(watching);
  const chatOfOthers = other.aqua.got.chat.length;

  const where = fc.constantFrom('watching', 'own', 'lobby');
  const type = fc.oneof(fc.constantFrom('chat', 'chatWatchers', 'resign', 'rematch', 'challenge', 'challengeAnswer', 'filter'),
                        fc.string({ maxLength: 6 }).filter((t) => t !== 'abort'));
  let last = 0;
  await fc.assert(fc.asyncProperty(where, type, fc.option(payload([ann.name, bea.name, eve.name, 'nobody'])), async (at, t, p) => {
    // Under the rooms' limits of messages a second (the lobby's is 10): the attacker stays.
    await sleep(Math.max(0, last + (at === 'lobby' ? 110 : 25) - Date.now()));
    last = Date.now();
    send(at === 'lobby' ? lobby : at === 'own' ? own.lime : watching, t, p);
  }), { numRuns: 200 });
  await sleep(200);
  await until(async () => (await fetch(`${server.url}/api/config`)).ok, 'the server to answer');
  assert.equal(watching.got.left, null, 'the watcher was never disconnected');
  assert.equal(lobby.left, null, 'the lobby page was never disconnected');
  assert.deepEqual(matchView(watching), view, 'the others\' match');
  assert.deepEqual(await recordsOf(server.url, [ann.name, bea.name]), records, 'the others\' records');
  assert.equal(other.aqua.got.chat.length, chatOfOthers, 'the players heard no watcher they did not ask for');
  for (const v of victims) {
    assert.equal(v.left, null, 'a victim\'s lobby page stays');
    // At most the challenges one player may send in a minute reached anyone.
    assert.ok((v.got.challenged ?? []).length <= 10, `${(v.got.challenged ?? []).length} challenges`);
    assert.ok((v.got.challenged ?? []).every((c) => c.from === eve.name), 'a challenge names its sender');
  }
  assert.ok(own.aqua.got.left === null && own.lime.state.aquaName === 'Gus', 'the attacker\'s opponent keeps its seat');
  assert.doesNotMatch(server.output(), /\n\s+at /, 'no stack trace in the server\'s log');
  assert.equal(server.process.exitCode, null);
});
