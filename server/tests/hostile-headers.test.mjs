// Random header sets (forwarded addresses, origins, hosts, cookies, forged sessions among them)
// and random paths against the API and the page's files of a real server, and paths against
// serve.mjs on its own: the process lives, nothing answers 500 or a stack trace, nobody gets
// another player's data, and the sign-in limit holds whatever address a request names.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import * as fc from 'fast-check';
import { freePort, repo, startServer, until } from './helpers.mjs';

const TRIES = 5;
const dir = mkdtempSync(join(tmpdir(), 'corvanta-hostile-'));
const page = join(dir, 'page');
mkdirSync(page);
mkdirSync(join(dir, 'page-private'));
writeFileSync(join(page, 'index.html'), '<!doctype html><title>page</title>\n');
writeFileSync(join(dir, 'page-private', 'secret.txt'), 'SECRET\n');

let server, victim;
before(async () => {
  server = await startServer({ CORVANTA_WEB_DIR: page, CORVANTA_SIGNIN_TRIES: String(TRIES) });
  const up = await raw(server.port, 'POST', '/api/signup', { 'content-type': 'application/json', origin: server.url },
                       JSON.stringify({ name: 'Victim', password: 'victim password' }));
  assert.equal(up.status, 201);
  victim = { cookie: up.headers['set-cookie'][0].split(';')[0], token: up.headers['set-cookie'][0].split(';')[0].split('=')[1] };
});
after(async () => {
  await server?.stop();
  rmSync(dir, { recursive: true, force: true });
});

function raw(port, method, path, headers, body) {
  return new Promise((ok, fail) => {
    const r = request({ host: '127.0.0.1', port, method, path, headers, setHost: !('host' in headers), agent: false }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, text }));
    });
    r.on('error', fail);
    r.end(body);
  });
}

const address = fc.oneof(fc.ipV4(), fc.ipV6(), fc.constantFrom('unknown', '', ' ', '127.0.0.1', '::1', 'a'.repeat(300)));
const token = fc.stringMatching(/^[A-Za-z0-9_-]{43}$/);
const headerText = fc.string({ maxLength: 60 }).map((s) => s.replace(/[^\x20-\x7e]/g, ''));
const headers = (own) => fc.record({
  'x-forwarded-for': fc.array(address, { maxLength: 4 }).map((a) => a.join(', ')),
  'x-real-ip': address,
  'x-forwarded-proto': fc.constantFrom('https', 'http', 'https, http', 'gopher', ''),
  origin: fc.constantFrom(own, own, own, 'null', 'https://evil.example', own.replace('http:', 'https:'), ''),
  'sec-fetch-site': fc.constantFrom('same-origin', 'cross-site', 'same-site', 'none'),
  host: fc.constantFrom(own.slice(7), 'evil.example', 'localhost', '[::1]:1', ''),
  cookie: fc.oneof(token.map((t) => `corvanta_session=${t}`), headerText,
                   fc.constantFrom('__proto__=x; constructor=y', 'corvanta_session=; corvanta_session=x',
                               'corvanta_session=' + 'A'.repeat(5000))),
  'content-type': fc.constantFrom('application/json', 'application/json; charset=utf-8', 'text/plain', 'application/x-www-form-urlencoded'),
}, { requiredKeys: [] });
const body = fc.oneof(
  fc.record({ name: fc.oneof(fc.constant('Victim'), fc.string({ maxLength: 30 })), password: fc.string({ maxLength: 30 }) }),
  fc.jsonValue({ maxDepth: 3 }),
  fc.constantFrom('{"__proto__": {"name": "Victim"}}', '{"constructor": {"prototype": {"admin": true}}}', '{', ''),
);
const path = fc.oneof(
  fc.constantFrom('/api/signin', '/api/signup', '/api/signout', '/api/me', '/api/leaderboard', '/api/players/Victim',
                  '/api/players/Victim/matches?before=__proto__', '/', '/index.html', '/%zz', '/..%2fpage-private%2fsecret.txt',
                  '/api/%E0%A4%A', '/matchmake/joinOrCreate/lobby'),
  fc.array(fc.constantFrom('..', '%2e%2e', '%2f', '%5c', 'page-private', 'secret.txt', '%zz', '%00', 'index.html', 'api', '__proto__'),
           { minLength: 1, maxLength: 6 }).map((s) => `/${s.join('/')}`),
);

test('random header sets, bodies and paths: no 500, no stack trace, no other player\'s data, the limit holds', async () => {
  const own = server.url;
  const counted = [];
  await fc.assert(fc.asyncProperty(fc.constantFrom('GET', 'POST', 'PUT', 'DELETE', 'PATCH', 'HEAD', 'OPTIONS'), path,
                                   headers(own), body, async (method, where, hs, b) => {
    const sent = typeof b === 'string' ? b : JSON.stringify(b);
    const r = await raw(server.port, method, where, hs, method === 'GET' || method === 'HEAD' ? undefined : sent);
    const what = `${method} ${where} ${JSON.stringify(hs)} ${sent}`;
    assert.ok(r.status < 500, `${r.status} for ${what}: ${r.text}`);
    assert.doesNotMatch(r.text, /\n\s+at |SECRET|scrypt\$|\/tmp\/|\/work\//, what);
    assert.ok(!r.text.includes(victim.token) && !String(r.headers['set-cookie'] ?? '').includes(victim.token), what);
    if (where === '/api/me') assert.notEqual(r.status, 200, what);  // no forged cookie is anyone's session
    // Only the site's own origin (as the request addressed it) is ever named, for any answer.
    const named = r.headers['access-control-allow-origin'];
    assert.ok(named === undefined || (named === hs.origin && new URL(named).host === (hs.host ?? own.slice(7))), `CORS ${named} for ${what}`);
    // A try the limit let through: a sign-in or sign-up answered on its credentials.
    if ((where === '/api/signin' && [200, 401].includes(r.status) && typeof b?.name === 'string' && typeof b?.password === 'string') ||
        (where === '/api/signup' && [201, 409].includes(r.status))) counted.push(what);
  }), { numRuns: 250 });
  // Every request came from 127.0.0.1, and no proxy is trusted: one address, whatever it claimed.
  assert.ok(counted.length <= TRIES, `${counted.length} tries let through:\n${counted.join('\n')}`);
  const me = await raw(server.port, 'GET', '/api/me', { cookie: victim.cookie });
  assert.equal(JSON.parse(me.text).name, 'Victim', 'the victim is still signed in');
  assert.equal(server.process.exitCode, null);
  assert.doesNotMatch(server.output(), /\n\s+at /);
});

test('matchmaking refused in front of the matchmaker (another site, a body too long, unknown length) names only the site\'s origin, as the matchmaker does', async () => {
  const own = { origin: server.url, 'content-type': 'application/json' };
  const cases = [
    ['the matchmaker\'s own answer', own, 200],
    ['another site', { ...own, origin: 'https://evil.example' }, 403],
    ['a foreign page claiming this site', { ...own, 'sec-fetch-site': 'cross-site' }, 403],
    ['a body too long', { ...own, 'content-length': '9000' }, 413],
    ['a body of unknown length', { ...own, 'transfer-encoding': 'chunked' }, 411],
  ];
  for (const [what, headers, status] of cases) {
    const r = await raw(server.port, 'POST', '/matchmake/joinOrCreate/lobby', headers, status === 200 ? '{}' : '');
    assert.equal(r.status, status, `${what}: ${r.text}`);
    assert.deepEqual([r.headers['access-control-allow-origin'], r.headers['access-control-allow-credentials']],
                     headers.origin === server.url ? [server.url, 'true'] : [undefined, undefined], what);
    if (status !== 200) assert.equal(typeof JSON.parse(r.text).error, 'string', `${what}: the reason, readable by the page`);
  }
});

test('random forwarded headers and cookies on well-formed sign-ins: one address, one limit', async () => {
  const own = server.url;
  const statuses = [];
  await fc.assert(fc.asyncProperty(fc.record({
    'x-forwarded-for': fc.array(address, { maxLength: 4 }).map((a) => a.join(', ')),
    'x-real-ip': address, forwarded: address.map((a) => `for=${a}`),
    'x-forwarded-proto': fc.constantFrom('https', 'http'),
    cookie: token.map((t) => `corvanta_session=${t}`),
  }, { requiredKeys: [] }), fc.constantFrom('Victim', 'victim', 'Other'), fc.string({ minLength: 8, maxLength: 20 }),
  async (hs, name, password) => {
    const r = await raw(server.port, 'POST', '/api/signin', { ...hs, origin: own, 'content-type': 'application/json' },
                        JSON.stringify({ name, password }));
    assert.ok([401, 429].includes(r.status), `${r.status} ${r.text}`);
    statuses.push(r.status);
  }), { numRuns: 40 });
  // The earlier test may have spent some of this minute's tries already.
  assert.ok(statuses.filter((s) => s === 401).length <= TRIES && statuses.filter((s) => s === 429).length >= 40 - TRIES,
            statuses.join());
  const me = await raw(server.port, 'GET', '/api/me', { cookie: victim.cookie });
  assert.equal(me.status, 200, 'the victim is still signed in');
});

test('serve.mjs on its own: random paths never leave the folder, never fail, and it runs on', async () => {
  const port = await freePort();
  const p = spawn(process.execPath, [join(repo, 'apps/corvanta-web/serve.mjs'), page, String(port)], { stdio: 'pipe' });
  let output = '';
  p.stdout.on('data', (d) => { output += d; });
  p.stderr.on('data', (d) => { output += d; });
  try {
    await until(() => /served at/.test(output), 'serve.mjs to start');
    const segment = fc.oneof(fc.constantFrom('..', '.', '%2e%2e', '%2e', '%2f', '%5c', '%25', '%zz', '%00', '%c0%af', '%',
                                             'page-private', 'secret.txt', 'index.html', ''), fc.string({ maxLength: 8 }));
    await fc.assert(fc.asyncProperty(fc.array(segment, { minLength: 1, maxLength: 7 }), async (parts) => {
      const where = `/${parts.map((s) => s.replace(/[^\x21-\x7e]/g, '')).join('/')}`;
      const r = await raw(port, 'GET', where, {});
      assert.ok([200, 400, 404].includes(r.status), `${r.status} for ${where}`);
      assert.doesNotMatch(r.text, /SECRET|\n\s+at /, where);
    }), { numRuns: 300 });
    assert.equal(p.exitCode, null);
  } finally {
    p.kill('SIGKILL');
  }
});
