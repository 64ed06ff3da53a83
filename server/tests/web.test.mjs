// The server's web side as a host and a hostile client see it: the page's files and nothing
// beside them (the game server and serve.mjs on its own), the headers of every answer, requests
// from other sites refused, /healthz and /metrics, and a log of JSON lines with no secret in it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { freePort, repo, startRedis, startServer, until } from './helpers.mjs';
import { startPostgres } from './postgres.mjs';

// A page folder and, beside it, a folder whose name begins with the page folder's.
const dir = mkdtempSync(join(tmpdir(), 'corvanta-web-'));
const page = join(dir, 'build-web');
mkdirSync(page);
mkdirSync(join(dir, 'build-web-private'));
writeFileSync(join(page, 'index.html'), '<!doctype html><title>page</title>\n');
writeFileSync(join(page, 'a.js'), 'ok();\n');
writeFileSync(join(dir, 'build-web-private', 'secret.txt'), 'SECRET\n');
writeFileSync(join(dir, 'outside.txt'), 'SECRET\n');
symlinkSync(join(dir, 'outside.txt'), join(page, 'link.txt'));
symlinkSync(join(dir, 'build-web-private'), join(page, 'linked-folder'));

let server, alone, metricsPort;
before(async () => {
  metricsPort = await freePort();
  server = await startServer({ CORVANTA_WEB_DIR: page, CORVANTA_METRICS_PORT: String(metricsPort) });
  alone = await serveAlone();
});
after(async () => {
  await server?.stop();
  alone?.process.kill('SIGKILL');
  rmSync(dir, { recursive: true, force: true });
});

// apps/corvanta-web/serve.mjs as the README runs it.
async function serveAlone() {
  const port = await freePort();
  const p = spawn(process.execPath, [join(repo, 'apps/corvanta-web/serve.mjs'), page, String(port)], { stdio: 'pipe' });
  let output = '';
  p.stdout.on('data', (d) => { output += d; });
  p.stderr.on('data', (d) => { output += d; });
  await until(() => /served at/.test(output), 'serve.mjs to start');
  return { process: p, port, output: () => output };
}

// A raw request (the path as given, unlike fetch, which would normalise it).
function get(port, path, { method = 'GET', headers = {} } = {}) {
  return new Promise((ok, fail) => {
    const r = request({ host: '127.0.0.1', port, path, method, headers, agent: false }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body }));
    });
    r.on('error', fail);
    r.end();
  });
}

test('the page\'s files and nothing beside them: no way out of the folder, 400 for a malformed address, no stack trace', async () => {
  for (const port of [server.port, alone.port]) {
    assert.equal((await get(port, '/')).body, '<!doctype html><title>page</title>\n');
    assert.equal((await get(port, '/a.js')).status, 200);
    for (const [path, status] of [
      ['/..%2fbuild-web-private%2fsecret.txt', 404], ['/../build-web-private/secret.txt', 404],
      ['/%2e%2e/build-web-private/secret.txt', 404], ['/..%5cbuild-web-private%5csecret.txt', 404],
      ['/link.txt', 404], ['/linked-folder/secret.txt', 404], ['/..%2foutside.txt', 404], ['//etc/passwd', 404],
      ['/%zz', 400], ['/%E0%A4%A', 400], ['/a.js%00.html', 400], ['/%', 400],
      // A file is no folder: not under another address that would change what its links mean.
      ['/a.js/', 404], ['/a.js%2f', 404], ['/a.js/.', 404], ['/a.js%5c', 404], ['/index.html/', 404],
    ]) {
      const r = await get(port, path);
      assert.equal(r.status, status, `${port === alone.port ? 'serve.mjs' : 'server'} ${path}`);
      assert.doesNotMatch(r.body, /SECRET|\n\s+at |\/work\/|\/tmp\//, path);
    }
  }
  assert.equal(alone.process.exitCode, null, 'serve.mjs runs on');
  assert.doesNotMatch(alone.output() + server.output(), /\n\s+at /);
});

test('every answer\'s headers: a CSP with no inline script, no framing, no sniffing, no X-Powered-By', async () => {
  for (const path of ['/', '/api/leaderboard', '/no-such-file', '/%zz']) {
    const { headers } = await get(server.port, path);
    const csp = headers['content-security-policy'] ?? '';
    assert.match(csp, /default-src 'self'/, path);
    assert.match(csp, /script-src 'self' 'wasm-unsafe-eval'(;|$)/, path);
    assert.match(csp, /frame-ancestors 'none'/, path);
    assert.equal(headers['x-content-type-options'], 'nosniff', path);
    assert.equal(headers['x-frame-options'], 'DENY', path);
    assert.equal(headers['x-powered-by'], undefined, path);
  }
});

test('requests that change something are refused unless they come from the site\'s own page', async () => {
  const own = `http://127.0.0.1:${server.port}`;
  const cases = [
    [{}, 403], [{ origin: 'null' }, 403], [{ origin: 'https://evil.example' }, 403], [{ 'sec-fetch-site': 'cross-site' }, 403],
    [{ 'sec-fetch-site': 'same-site', origin: own }, 403], [{ origin: own }, 200], [{ 'sec-fetch-site': 'same-origin' }, 200],
  ];
  for (const [headers, status] of cases) {
    const out = await fetch(`${own}/api/signout`, { method: 'POST', headers });
    assert.equal(out.status, status, `sign-out ${JSON.stringify(headers)}`);
    const join = await fetch(`${own}/matchmake/joinOrCreate/lobby`, { method: 'POST', body: '{}',
                                                                      headers: { 'content-type': 'application/json', ...headers } });
    assert.equal(join.status === 403, status === 403, `matchmaking ${JSON.stringify(headers)}: ${join.status}`);
  }
});

test('for the host: /healthz and /metrics on the private port, JSON log lines without passwords or tokens', async () => {
  const health = await get(metricsPort, '/healthz');
  assert.deepEqual([health.status, JSON.parse(health.body)], [200, { ok: true, store: true, redis: 'not used' }]);
  assert.equal((await get(server.port, '/metrics')).status, 404, 'not on the public port');
  const password = 'a password to hide';
  const up = await fetch(`${server.url}/api/signup`, { method: 'POST', body: JSON.stringify({ name: 'Hidden', password }),
                                                      headers: { 'content-type': 'application/json', origin: server.url } });
  assert.equal(up.status, 201);
  const token = up.headers.get('set-cookie').split(';')[0].split('=')[1];
  // A refused join and a bad request are counted and logged.
  await fetch(`${server.url}/matchmake/joinOrCreate/lobby`, { method: 'POST', body: '{}' });
  const metrics = (await get(metricsPort, '/metrics')).body;
  for (const name of ['corvanta_rooms', 'corvanta_players_connected', 'corvanta_inputs_total',
                      'corvanta_store_latency_seconds_count', 'corvanta_refusals_total{reason="cross-site"}']) {
    assert.match(metrics, new RegExp(`^${name.replace(/[{}]/g, '\\$&')} \\d`, 'm'), name);
  }
  const lines = server.output().trim().split('\n');
  for (const line of lines) assert.doesNotThrow(() => JSON.parse(line), line);
  assert.ok(!server.output().includes(password) && !server.output().includes(token));
});

test('/healthz says 503 once the store cannot be reached, and the process lives', async () => {
  const pg = await startPostgres();
  const s = await startServer({ DATABASE_URL: await pg.createDatabase('health') });
  try {
    const status = async () => (await get(s.port, '/healthz')).status;
    assert.equal(await status(), 200);
    await pg.stop();
    await until(async () => (await status()) === 503, '503 with the store away');
    assert.doesNotMatch(s.output(), /password|PASSWORD/);
    assert.equal(s.process.exitCode, null);
  } finally {
    await s.stop();
    await pg.stop();
  }
});

test('the log: secrets are redacted wherever they sit, a database address loses its password, one line each', async () => {
  const { makeLog } = await import('../src/log.mjs');
  let written = '';
  const log = makeLog({ write: (s) => { written += s; } });
  log.info({ req: { headers: { cookie: 'corvanta_session=abc', authorization: 'Bearer xyz' } }, password: 'hunter22',
             user: { token: 'tok123', seatKey: 'seat456' } }, 'opened postgres://corvanta:s3cret@db:5432/c\nand redis://:r3dis@h:6379');
  const lines = written.trim().split('\n');
  assert.equal(lines.length, 1);
  const line = JSON.parse(lines[0]);
  assert.equal(line.msg, 'opened postgres://corvanta:***@db:5432/c and redis://:***@h:6379');
  assert.doesNotMatch(written, /abc|xyz|hunter22|tok123|seat456|s3cret|r3dis/);
});

test('/healthz says 503 while Redis is away', async () => {
  const redis = await startRedis();
  const s = await startServer({ REDIS_URL: redis.url });
  try {
    const health = async () => { const r = await get(s.port, '/healthz'); return [r.status, JSON.parse(r.body)]; };
    assert.deepEqual(await health(), [200, { ok: true, store: true, redis: true }]);
    await redis.stop();
    await until(async () => (await health())[0] === 503, '503 with Redis away');
    assert.deepEqual((await health())[1], { ok: false, store: true, redis: false });
  } finally {
    await s.stop();
    await redis.stop();
  }
});

test('matchmaking counts the socket\'s address when no proxy is trusted: a client naming new addresses is still limited', async () => {
  const s = await startServer({ CORVANTA_JOINS_PER_MINUTE: '3' });
  try {
    const statuses = [];
    for (let i = 0; i < 5; ++i) {
      const r = await fetch(`${s.url}/matchmake/joinOrCreate/lobby`, {
        method: 'POST', body: '{}', headers: { 'content-type': 'application/json', origin: s.url,
                                               'x-forwarded-for': `198.51.100.${i}`, 'x-real-ip': `198.51.100.${i}` } });
      statuses.push(r.status);
    }
    assert.deepEqual(statuses.map((x) => x === 429), [false, false, false, true, true], statuses.join());
  } finally {
    await s.stop();
  }
});
