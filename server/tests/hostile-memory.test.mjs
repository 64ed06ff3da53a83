// What one client can cost the server: the log at most once per state it has not been
// answered, a largest match, and what waits unsent for a client that does not read; twenty
// such clients flooding what they may leave the process within a stated bound of memory, and
// it answers everyone else meanwhile.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { matchLines, sleep, startServer, until } from './helpers.mjs';
import { archive } from '../src/archive.mjs';
import { openStore } from '../src/store/db.mjs';
import { enter, frame, matchmake, rawClient } from './hostile.mjs';

const ENV = { CORVANTA_JOINS_PER_MINUTE: '1000000', CORVANTA_CONNECTIONS_PER_ADDRESS: '1000' };
// A long match, as an untimed invite grows: this many inputs of lime moving its marker.
const LONG = 8000;
// The bound docs/hosting.md states: twenty clients that never read add at most this much to
// the process's resident memory (each is cut past 1 MB unsent; the rest is the clients' rooms
// and Node.js's own slack).
const BOUND_MB = 150;
let server, dir, long;
// The server's store holds a long match in play, which its players open again (as after a
// restart) for the test of never-readers: every log of it is some 100 KB.
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'corvanta-hostile-'));
  const env = { ...ENV, CORVANTA_DATA: join(dir, 'corvanta.sqlite') };
  const store = await openStore(env);
  long = { code: 'LONG22', keys: await archive(store.db, store.kind).startMatch('LONG22', { lime: { guest: 'Lia' }, aqua: { guest: 'Ada' } }) };
  // Written a thousand rows a statement, however the store commits one input.
  const { id } = await store.db.selectFrom('matches').select('id').where('code', '=', long.code).executeTakeFirstOrThrow();
  for (let from = 0; from < LONG; from += 1000) {
    const rows = [...Array(1000).keys()].map((i) => ({ match_id: id, seq: from + i, line: (from + i) % 2 ? 'key Left' : 'key Right' }));
    await store.db.insertInto('match_inputs').values(rows).execute();
  }
  await store.close();
  server = await startServer(env);
});
after(async () => {
  await server?.stop();
  rmSync(dir, { recursive: true, force: true });
});

const rssMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

async function invite(url, options = {}) {
  const lime = await enter(url, null, 'create', 'match', options);
  const aqua = await enter(url, null, 'joinById', lime.roomId, options);
  await until(() => lime.got.log.length && aqua.got.log.length && lime.state.aquaConnected, 'the match');
  return { lime, aqua };
}

// Waits until everything the room sent `room` before an answer to a probe has come: messages
// arrive in order, and a message of no type is answered with a refusal.
async function settle(room) {
  const n = room.got.refused.length;
  room.send('no such type');
  await until(() => room.got.refused.length > n, `the probe's refusal (${JSON.stringify(room.got).slice(0, 400)})`);
}

test('the log is answered once per state a client has not been answered; asked again it is ignored', async () => {
  const { lime, aqua } = await invite(server.url);
  const watcher = await enter(server.url, null, 'joinById', lime.roomId, { watch: true });
  await until(() => watcher.got.log.length === 1, 'the log of the join');
  for (let i = 0; i < 20; ++i) watcher.send('log');
  await settle(watcher);
  assert.equal(watcher.got.log.length, 2, 'the join\'s log and one answer');
  lime.send('input', 'key Right');
  await until(() => watcher.got.input.length === 1, 'the input');
  for (let i = 0; i < 20; ++i) watcher.send('log');
  await until(() => watcher.got.log.length === 3, 'one answer for the new state');
  // The answers wait in turn with the inputs: once the next input is in, every request before
  // it has been answered or ignored.
  lime.send('input', 'key Left');
  await until(() => watcher.got.input.length === 2, 'the next input');
  assert.equal(watcher.got.log.length, 3, 'one answer for the new state');
  assert.deepEqual(watcher.got.log[2].lines, ['key F2', 'key Right']);
  // A player's answer comes again once its seat key does (a state it has not been answered).
  assert.ok(aqua.got.log.at(-1).key, 'the player has its key');
});

test('the largest match: the input that brings the log to CORVANTA_MAX_LINES ends it with its score, kept so', async () => {
  const small = await startServer({ ...ENV, CORVANTA_MAX_LINES: '6' });
  try {
    const { lime, aqua } = await invite(small.url);
    const seats = { lime, aqua };
    let toMove = 'lime';
    for (const line of matchLines('two_player_rally_16.txt').slice(0, 5)) {
      const n = lime.got.input.length;
      seats[toMove].send('input', line);
      await until(() => lime.got.input.length > n || lime.got.ended.length, `the answer to ${line}`);
      if (lime.got.ended.length) break;
      toMove = lime.got.input.at(-1).toMove;
    }
    const end = await until(() => lime.got.ended[0], 'the end');
    assert.equal(lime.got.input.length, 5);
    assert.deepEqual([end.reason, end.winner, end.how], ['The match reached its largest size (6 lines): a draw at 0:0.', '', 'limit']);
    seats[lime.got.input.at(-1).toMove].send('input', 'key Right');
    const m = await until(async () => {
      const r = await (await fetch(`${small.url}/api/matches/${lime.roomId}`)).json();
      return r.state !== 'playing' && r;
    }, 'the end in the store');
    assert.deepEqual([m.reason, m.winner, m.log.length], ['limit', null, 5]);
  } finally {
    await small.stop();
  }
});

test('twenty clients that never read, flooding log requests into a match that moves as fast as it may: memory stays bounded, everyone else is answered', async (t) => {
  const lime = await enter(server.url, null, 'create', 'match', { resume: long.code, key: long.keys.lime });
  const aqua = await enter(server.url, null, 'joinById', long.code, { key: long.keys.aqua });
  await until(() => lime.got.log.length && aqua.got.log.length && lime.state.aquaConnected, 'the long match');
  assert.equal(aqua.got.log.at(-1).lines.length, LONG + 1);
  const baseline = rssMb(server.process.pid);
  // Never-readers: fifteen that joined and stop reading, five that never finish joining.
  const raw = [];
  for (let i = 0; i < 20; ++i) {
    const r = await matchmake(server.url, 'joinById', long.code, '{"watch":true}');
    const c = rawClient(server.url, r.json, { handshake: i < 15 });
    raw.push(c);
  }
  await Promise.all(raw.map((c) => c.open));
  for (const c of raw) c.stopReading();
  const until_ = Date.now() + 10000;
  const lines = ['key Right', 'key Left'];
  let sent = 0, peak = baseline, slowest = 0, probes = 0;
  const flood = setInterval(() => {
    for (const c of raw) if (c.ws.readyState === c.ws.OPEN) for (let k = 0; k < 2; ++k) c.ws.send(frame('log'));
  }, 40);
  try {
    while (Date.now() < until_) {
      // Lime moves its marker, which every never-reader asks the log of; HTTP is asked meanwhile.
      lime.send('input', lines[sent++ % 2]);
      const asked = Date.now();
      const res = await fetch(`${server.url}/api/config`);
      assert.equal(res.status, 200);
      slowest = Math.max(slowest, Date.now() - asked);
      probes += 1;
      peak = Math.max(peak, rssMb(server.process.pid));
      await until(() => aqua.got.input.length === sent, 'the input to reach the other player');
      // Every never-reader asks for the log of the new state.
      await sleep(20);
    }
  } finally {
    clearInterval(flood);
  }
  const cut = raw.filter((c) => c.ws.readyState !== c.ws.OPEN).length;
  const overLimit = (server.output().match(/bytes unsent/g) ?? []).length;
  t.diagnostic(`resident memory ${baseline.toFixed(0)} MB before, ${peak.toFixed(0)} MB at most; ${sent} inputs; ` +
               `${probes} HTTP answers, the slowest in ${slowest} ms; ${cut} of 20 never-readers gone, ${overLimit} cut for what waited unsent`);
  assert.ok(peak - baseline < BOUND_MB, `resident memory grew by ${(peak - baseline).toFixed(0)} MB`);
  // Most go for what waited unsent, long before the transport's pings would find them gone.
  assert.ok(overLimit >= 10, `${overLimit} cut for what waited unsent`);
  assert.ok(sent > 100, 'the match moved all along');
  for (const c of raw) c.ws.terminate();
  await settle(lime);
  assert.ok(!lime.state.ended && lime.state.aquaConnected, 'the match plays on');
});

test('open connections per address: past CORVANTA_CONNECTIONS_PER_ADDRESS the upgrade is answered 429; other addresses connect as ever', async () => {
  const strict = await startServer({ ...ENV, CORVANTA_CONNECTIONS_PER_ADDRESS: '3', CORVANTA_TRUSTED_PROXIES: 'loopback' });
  const all = [];
  try {
    const lime = await enter(strict.url, null, 'create', 'match');
    // Through a trusted proxy on this machine that names each client (as hosting.md's nginx does).
    const from = (address) => ({ headers: { 'x-forwarded-for': address } });
    const connect = async (address) => {
      const r = await matchmake(strict.url, 'joinById', lime.roomId, '{"watch":true}');
      const c = rawClient(strict.url, r.json, from(address));
      all.push(c);
      await c.open;
      return c;
    };
    const held = [];
    for (let i = 0; i < 3; ++i) held.push(await connect('203.0.113.1'));
    assert.ok(held.every((c) => !c.refused && c.frames.length), 'three connect');
    assert.equal((await connect('203.0.113.1')).refused, 429);
    const other = await connect('203.0.113.2');
    assert.ok(!other.refused && other.frames.length, 'another address connects');
    held[0].ws.close();
    await until(async () => !(await connect('203.0.113.1')).refused, 'a place again once one closed');
    await until(() => lime.state.watchers >= 3, 'the watchers');
    assert.ok(!lime.state.ended && lime.got.left === null);
    await lime.leave();
  } finally {
    for (const c of all) c.ws.terminate();
    await strict.stop();
  }
});

test('watchers per match: 62, the next refused; a player whose connection dropped finds its seat with every watcher in and joins that never come', async () => {
  const { lime, aqua } = await invite(server.url);
  const key = await until(() => aqua.got.log.findLast((l) => l.key)?.key, 'aqua\'s seat key');
  const raw = [];
  try {
    for (let i = 0; i < 62; ++i) {
      const r = await matchmake(server.url, 'joinById', lime.roomId, '{"watch":true}');
      raw.push(rawClient(server.url, r.json));
    }
    await Promise.all(raw.map((c) => c.open));
    await until(() => lime.state.watchers === 62, 'the watchers');
    const r = await matchmake(server.url, 'joinById', lime.roomId, '{"watch":true}');
    const refused = rawClient(server.url, r.json);
    raw.push(refused);
    await until(() => refused.closed !== null, 'the 63rd watcher to be refused');
    assert.match(Buffer.concat(refused.frames).toString('latin1'), /as many watchers as it takes \(62\)/);
    // Aqua's connection drops (its seat is held), and joins that reserve a place and never come
    // take every place left.
    aqua.connection.transport.ws.close();
    await until(() => lime.state.aquaHeld > 0, 'the held seat');
    for (let i = 0; i < 64; ++i) await matchmake(server.url, 'joinById', lime.roomId, '{"watch":true}');
    const back = await enter(server.url, null, 'joinById', lime.roomId, { key });
    await until(() => back.got.log.at(-1)?.seat === 'aqua' && lime.state.aquaConnected, 'aqua back in its seat');
    await Promise.all([back.leave(), lime.leave()]);
  } finally {
    for (const c of raw) c.ws.terminate();
  }
});
