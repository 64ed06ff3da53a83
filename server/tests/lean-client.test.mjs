// The load benchmark's lean client (server/bench/lean-client.mjs) against the real server and an
// SDK client in the same match, so that the benchmark's bots are what the server sees from players.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { LeanClient } from '../bench/lean-client.mjs';
import { freePort, join, nativeTrace, sleep, startRedis, startServer, until } from './helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server?.stop(); });

// A lean client with every message it got, kept by type.
function lean(client) {
  client.got = { log: [], input: [], refused: [], ended: [] };
  for (const type of Object.keys(client.got)) client.onMessage(type, (m) => client.got[type].push(m));
  client.closed = null;
  client.onClose = (code) => { client.closed = code; };
  return client;
}

// Sends `lines` in turn from whichever side is to move and waits for both to get each answer.
async function play(sides, lines) {
  const [a, b] = Object.values(sides);
  let toMove = 'lime';
  for (const line of lines) {
    const before = [a.got.input.length, b.got.input.length];
    sides[toMove].send('input', line);
    await until(() => a.got.input.length > before[0] && b.got.input.length > before[1], `the answer to ${line}`);
    assert.deepEqual(a.got.input.at(-1), b.got.input.at(-1));
    toMove = a.got.input.at(-1).toMove;
    await sleep(20);
  }
}

const LINES = ['key Enter', 'key Up', 'key Enter', 'key Left', 'key Enter', 'key Down', 'key Enter', 'down left 336 224'];

test('a lean client and an SDK client play a match: both see the same lines, and the hashes are the native driver\'s', async () => {
  for (const leanSide of ['lime', 'aqua']) {
    let sides;
    if (leanSide === 'lime') {
      const lime = lean(await LeanClient.create(server.url, 'match'));
      sides = { lime, aqua: await join(server.url, 'joinById', lime.roomId) };
    } else {
      const lime = await join(server.url, 'create', 'match');
      sides = { lime, aqua: lean(await LeanClient.joinById(server.url, lime.roomId)) };
    }
    const sdk = sides[leanSide === 'lime' ? 'aqua' : 'lime'];
    const leanOne = sides[leanSide];
    await until(() => leanOne.got.log.length && sdk.got.log.length, 'the logs');
    assert.equal(leanOne.got.log[0].seat, leanSide);
    assert.deepEqual(leanOne.got.log[0].lines, ['key F2']);

    await play(sides, LINES);
    // Only the lines that end a turn carry a hash.
    const trace = nativeTrace(['key F2', ...leanOne.got.input.map((m) => m.line)].join('\n') + '\n');
    assert.ok(leanOne.got.input.some((m) => m.hash), 'a line that ends a turn carries a hash');
    leanOne.got.input.forEach((m, i) => { if (m.hash) assert.equal(m.hash, trace[i + 2].picture, `after ${m.line}`); });
    await until(() => sdk.state.seq === LINES.length + 1, 'the state patch');
    assert.equal(sdk.state.hash, leanOne.got.input.at(-1).hash);

    // What the room refuses reaches the lean client as a message, and a request for the log is answered.
    leanOne.send('input', 'up left 1 1');
    await until(() => leanOne.got.refused.length, 'the refusal');
    // (A player's first log may come again with its seat key; the log asked for now has every line.)
    const whole = () => leanOne.got.log.filter((l) => l.lines.length === LINES.length + 1);
    leanOne.send('log');
    await until(() => whole().length, 'the log again');
    assert.equal(whole().at(-1).hash, trace.at(-1).picture);

    // Leaving on purpose ends the match for the other player.
    leanOne.leave();
    await until(() => sdk.got.ended.length, 'the end of the match');
    assert.match(sdk.got.ended[0].reason, /left the match/);
    await until(() => leanOne.closed !== null, 'the lean client\'s connection to close');
  }
});

test('lean clients join through either of two processes sharing a redis-server', async () => {
  const redis = await startRedis();
  const servers = [];
  try {
    for (let i = 0; i < 2; ++i) {
      const port = await freePort();
      servers.push(await startServer({ PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}` }));
    }
    const lime = lean(await LeanClient.create(servers[0].url, 'match'));
    const aqua = lean(await LeanClient.joinById(servers[1].url, lime.roomId));
    await until(() => lime.got.log.length && aqua.got.log.length, 'the logs');
    await play({ lime, aqua }, LINES.slice(0, 3));
    assert.equal(aqua.got.input.length, 3);
    await assert.rejects(LeanClient.joinById(servers[1].url, 'NOSUCH'), /matchmake joinById NOSUCH/);
    lime.close();
    aqua.close();
  } finally {
    for (const s of servers) await s.stop();
    await redis.stop();
  }
});
