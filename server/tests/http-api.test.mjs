// The records' HTTP API on a real server process with an SQLite file of the test's own.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openRecords } from '../src/records.mjs';
import { openStore } from '../src/store/db.mjs';
import { startServer, until } from './helpers.mjs';

const dir = mkdtempSync(join(tmpdir(), 'corvanta-http-'));
// Behind a proxy on this machine, which names each client in X-Forwarded-For.
const env = { CORVANTA_DATA: join(dir, 'corvanta.sqlite'), CORVANTA_SIGNIN_TRIES: '5', CORVANTA_TRUSTED_PROXIES: 'loopback',
              CORVANTA_SIGNIN_BACKOFF_MS: '200' };
let server, records;
before(async () => {
  server = await startServer(env);
  records = await openRecords(env);  // the same file, as another process would
});
after(async () => {
  await server?.stop();
  await records?.close();
  rmSync(dir, { recursive: true, force: true });
});

// One request: {status, body, cookie (the Set-Cookie line), text}. `headers` add to JSON's and
// to the Origin of the site's own page (null: none sent).
async function call(method, path, { json, raw, cookie, headers = {}, at = server } = {}) {
  const res = await fetch(`${at.url}${path}`, {
    method,
    headers: Object.fromEntries(Object.entries({
      origin: at.url, ...(json !== undefined || raw !== undefined ? { 'content-type': 'application/json' } : {}),
      ...(cookie ? { cookie } : {}), ...headers }).filter(([, v]) => v !== null)),
    body: raw ?? (json === undefined ? undefined : JSON.stringify(json)),
  });
  const text = await res.text();
  let body;
  try { body = JSON.parse(text); } catch { body = undefined; }
  return { status: res.status, body, text, cookie: res.headers.get('set-cookie'), headers: res.headers };
}
const session = (setCookie) => setCookie.split(';')[0];
let addresses = 0;
// A distinct client address each time, as the proxy on this machine reports it.
const from = () => ({ 'x-forwarded-for': `203.0.113.${++addresses}` });

test('sign up, /api/me, sign out, sign in: the cookie and what it opens', async () => {
  const up = await call('POST', '/api/signup', { json: { name: ' Léa ', password: 'a good password' }, headers: from() });
  assert.equal(up.status, 201);
  assert.deepEqual(up.body, { name: 'Léa' });
  assert.match(up.cookie, /^corvanta_session=[A-Za-z0-9_-]{43}; Path=\/; Max-Age=259(1999|2000); HttpOnly; SameSite=Lax$/);
  assert.equal(up.headers.get('access-control-allow-origin'), null);
  const me = await call('GET', '/api/me', { cookie: session(up.cookie) });
  assert.deepEqual(me.body, { name: 'Léa', rating: 1500, deviation: 500, provisional: true });

  const out = await call('POST', '/api/signout', { cookie: session(up.cookie) });
  assert.equal(out.status, 200);
  assert.match(out.cookie, /^corvanta_session=; Path=\/; Max-Age=0;/);
  assert.deepEqual(await call('GET', '/api/me', { cookie: session(up.cookie) }).then((r) => [r.status, r.body]),
                   [401, { error: 'not signed in' }]);

  // Over HTTPS, as the reverse proxy says: the cookie is Secure.
  const inn = await call('POST', '/api/signin', { json: { name: 'LÉA', password: 'a good password' },
                                                  headers: { ...from(), 'x-forwarded-proto': 'https',
                                                             origin: server.url.replace('http:', 'https:') } });
  assert.equal(inn.status, 200);
  assert.match(inn.cookie, /; Secure$/);
  assert.equal((await call('GET', '/api/me', { cookie: `other=1; ${session(inn.cookie)}` })).body.name, 'Léa');
});

test('bad input gets a clear refusal and changes nothing', async () => {
  await call('POST', '/api/signup', { json: { name: 'Keeper', password: 'keeper password' }, headers: from() });
  const wrong = await call('POST', '/api/signin', { json: { name: 'Keeper', password: 'not the password' }, headers: from() });
  const unknown = await call('POST', '/api/signin', { json: { name: 'Nobody', password: 'keeper password' }, headers: from() });
  assert.deepEqual([wrong.status, wrong.body, wrong.cookie], [401, { error: 'Wrong name or password.' }, null]);
  assert.deepEqual([unknown.status, unknown.body], [wrong.status, wrong.body]);

  const store = await openStore(env);
  const kept = () => store.db.selectFrom('players').selectAll().orderBy('id').execute();
  const before = await kept();
  const cases = [
    ['POST', '/api/signup', { json: { name: 'a', password: 'long enough' } }, 400, /^Names are 2 to 20/],
    ['POST', '/api/signup', { json: { name: "x' OR 1=1; --", password: 'long enough' } }, 400, /^Names/],
    ['POST', '/api/signup', { json: { name: 'Shorty', password: 'short' } }, 400, /at least 8/],
    ['POST', '/api/signup', { json: { name: 'KEEPER', password: 'long enough' } }, 409, /taken/],
    ['POST', '/api/signup', { raw: '{"name": "Broken"' }, 400, /not JSON/],
    ['POST', '/api/signup', { raw: '["Keeper", "long enough"]' }, 400, /as JSON/],
    ['POST', '/api/signup', { raw: JSON.stringify({ name: 'Big', password: 'x'.repeat(5000) }) }, 413, /at most/],
    ['POST', '/api/signin', { headers: { 'content-type': 'text/plain' }, raw: 'name=Keeper' }, 400, /as JSON/],
    ['POST', '/api/signin', { json: { name: 'Keeper', password: 'keeper password' },
                              headers: { 'sec-fetch-site': 'cross-site' } }, 403, /other sites/],
    ['GET', '/api/me', { cookie: 'corvanta_session=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' }, 401, /not signed in/],
    ['GET', '/api/me', { cookie: "corvanta_session=' OR 1=1 --" }, 401, /not signed in/],
    ['GET', '/api/players/Nobody', {}, 404, /^not found$/],
    ['GET', `/api/players/${encodeURIComponent("Keeper' OR '1'='1")}`, {}, 404, /^not found$/],
    ['GET', '/api/players/Nobody/matches', {}, 404, /^not found$/],
    ['GET', '/api/players/%E0%A4%A', {}, 404, /^not found$/],
    ['POST', '/api/signin', { headers: { 'content-type': 'application/json; charset=latin-9' }, raw: '{}' }, 415, /charset/],
    ['GET', '/api/players/Keeper/matches?before=1%20OR%201=1', {}, 400, /before/],
    ['GET', '/api/players/Keeper/matches?before=1&before=2', {}, 400, /before/],
    ['GET', '/api/matches/NOPE', {}, 404, /^not found$/],
    ['GET', `/api/matches/${'x'.repeat(300)}`, {}, 404, /^not found$/],
    ['GET', '/api/nothing/here', {}, 404, /^not found$/],
  ];
  for (const [method, path, options, status, error] of cases) {
    const r = await call(method, path, { ...options, headers: { ...from(), ...options.headers } });
    assert.equal(r.status, status, `${method} ${path}: ${r.text}`);
    assert.match(r.body.error, error, `${method} ${path}`);
    assert.equal(r.cookie, null);
    assert.ok(!/scrypt|hash|token/i.test(r.text));
  }
  assert.deepEqual(await kept(), before);
  await store.close();
  const keeper = await call('GET', '/api/players/keeper');
  assert.deepEqual([keeper.status, keeper.body.name, keeper.body.played], [200, 'Keeper', 0]);
  assert.ok(!/scrypt|password|hash|token/i.test(keeper.text));
  assert.doesNotMatch(server.output(), /api: /);  // nothing counted as the server's own failure
});

test('sign-in tries: nobody locks another out, each name and address backs off, many addresses gain little', async () => {
  await call('POST', '/api/signup', { json: { name: 'Guarded', password: 'guarded password' }, headers: from() });
  const owner = from(), attacker = from();
  const guess = (headers, password = 'not it at all') => call('POST', '/api/signin', { json: { name: 'guarded', password }, headers })
    .then((r) => r.status);
  // Fifteen wrong tries from one address: three are tried, then it must wait, and what it is
  // refused counts against nobody.
  const statuses = [];
  for (let i = 0; i < 15; ++i) statuses.push(await guess(attacker));
  assert.deepEqual(statuses.slice(0, 3), [401, 401, 401], statuses.join());
  assert.ok(statuses.filter((s) => s === 401).length <= 5 && statuses.at(-1) === 429, statuses.join());
  assert.equal(await guess(owner, 'guarded password'), 200, 'the owner from their own address');
  // The back-off ends (200 ms here, twice as long after each further failure).
  await until(async () => (await guess(attacker)) === 401, 'the attacker\'s next try');
  assert.equal(await guess(attacker), 429, 'and it waits longer again');

  // Many addresses: each may fail, but past three times the per-minute tries on the name, an
  // address that has failed waits for the minute; one that has not (the owner's) still gets in.
  const many = Array.from({ length: 12 }, from);
  for (const headers of many) await guess(headers);
  assert.equal(await guess(many[0]), 429);
  assert.equal(await guess(from(), 'guarded password'), 200);

  // One address's tries over any names are limited too.
  const one = from();
  for (let i = 0; i < 5; ++i) await call('POST', '/api/signin', { json: { name: `name${i}`, password: 'whatever1' }, headers: one });
  assert.equal((await call('POST', '/api/signin', { json: { name: 'Keeper', password: 'keeper password' }, headers: one })).status, 429);
  assert.equal((await call('POST', '/api/signin', { json: { name: 'Keeper', password: 'keeper password' }, headers: from() })).status, 200);
});

test('the client\'s address: X-Forwarded-For and -Proto only from a trusted proxy; no proxy trusted by default', async () => {
  const direct = await startServer({ CORVANTA_SIGNIN_TRIES: '3' });
  try {
    const up = await call('POST', '/api/signup', { at: direct, json: { name: 'Plain', password: 'plain password' },
                                                   headers: { 'x-forwarded-proto': 'https' } });
    assert.deepEqual([up.status, /Secure/.test(up.cookie)], [201, false]);
    // A client that names a new address in each request is still one address.
    const tries = [];
    for (let i = 0; i < 4; ++i) {
      tries.push((await call('POST', '/api/signin', { at: direct, json: { name: `n${i}`, password: 'whatever1' },
                                                      headers: { 'x-forwarded-for': `198.51.100.${i}`, 'x-real-ip': `198.51.100.${i}` } })).status);
    }
    assert.deepEqual(tries, [401, 401, 429, 429]);
  } finally {
    await direct.stop();
  }
  // Behind the trusted proxy, addresses are apart: one client's failures are not another's.
  for (let i = 0; i < 6; ++i) {
    assert.equal((await call('POST', '/api/signin', { json: { name: 'Keeper', password: 'wrong one' }, headers: from() })).status, 401);
  }
});

test('profiles, match pages, match records and the leaderboard', async () => {
  const ids = {};
  for (const name of ['Ørjan', 'Kim']) {
    await call('POST', '/api/signup', { json: { name, password: 'password of mine' }, headers: from() });
    ids[name] = (await records.accounts.signIn(name, 'password of mine', 'test')).player.id;
  }
  const keys = await records.archive.startMatch('K7X2Q', { lime: { playerId: ids['Ørjan'] }, aqua: { playerId: ids.Kim },
                                                          rated: true });
  for (const [seq, line] of ['key F2', 'key Right', 'key Space'].entries()) await records.archive.appendInput('K7X2Q', seq, line);
  await records.archive.endMatch('K7X2Q', { winner: 'aqua', reason: 'Lime resigned.', limeGoals: 0, aquaGoals: 1 });

  const kim = await call('GET', '/api/players/KIM');
  assert.deepEqual([kim.status, kim.body.played, kim.body.won, kim.body.history.length], [200, 1, 1, 1]);
  assert.ok(kim.body.rating > 1500);
  const page = await call('GET', `/api/players/${encodeURIComponent('ørjan')}/matches`);
  assert.deepEqual(page.body.matches.map((m) => [m.code, m.opponent, m.result, m.reason]),
                   [['K7X2Q', 'Kim', 'lost', 'Lime resigned.']]);
  assert.equal(page.body.next, null);
  const record = await call('GET', '/api/matches/K7X2Q');
  assert.deepEqual([record.body.log, record.body.lime.name, record.body.state], [['key F2', 'key Right', 'key Space'], 'Ørjan', 'rated']);
  assert.ok(!record.text.includes(keys.lime) && !record.text.includes(keys.aqua) && !/hash/i.test(record.text));

  // Provisional players stay off the board until their deviation is under 110.
  const apart = await call('GET', '/api/leaderboard');
  assert.deepEqual([apart.body.players, apart.body.provisional.map((p) => p.name)], [[], ['Kim', 'Ørjan']]);
  // The rating columns as many matches would have left them.
  const store = await openStore(env);
  try {
    await store.db.updateTable('players').set({ deviation: 70, last_rated_at: Date.now() }).where('id', '=', ids.Kim).execute();
  } finally { await store.close(); }
  const board = await call('GET', '/api/leaderboard');
  assert.deepEqual(board.body.players.map((p) => p.name), ['Kim']);
  assert.deepEqual(board.body.provisional.map((p) => p.name), ['Ørjan']);
});
