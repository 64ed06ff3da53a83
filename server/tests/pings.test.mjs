// The connections' pings, spread over their interval: every connection is pinged once a pass, a
// pass is not one burst, and a connection that stops answering is dropped while the others stay.
import assert from 'node:assert/strict';
import test from 'node:test';
import { WebSocket, WebSocketServer } from 'ws';
import { spreadPings } from '../src/pings.mjs';

const INTERVAL_MS = 400;
const opened = (ws) => new Promise((ok, fail) => { ws.once('open', ok); ws.once('error', fail); });

test('pings are spread over the interval, and only a silent connection is dropped', async (t) => {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((ok) => wss.once('listening', ok));
  // As the transport counts them: a ping unanswered adds one, a pong sets it back to 0.
  wss.on('connection', (socket) => {
    socket.pingCount = 0;
    socket.on('pong', () => { socket.pingCount = 0; });
  });
  const pinger = spreadPings(wss, INTERVAL_MS);
  const url = `ws://127.0.0.1:${wss.address().port}`;
  const answering = Array.from({ length: 30 }, () => new WebSocket(url));
  const silent = new WebSocket(url, { autoPong: false });
  t.after(() => {
    pinger.stop();
    for (const ws of [...answering, silent]) ws.terminate();
    wss.close();
  });
  await Promise.all([...answering, silent].map(opened));
  const pings = answering.map(() => []);
  const t0 = performance.now();
  answering.forEach((ws, k) => ws.on('ping', () => pings[k].push(performance.now() - t0)));
  const closedAfter = await new Promise((ok, fail) => {
    const bound = setTimeout(() => fail(new Error('the silent connection was never dropped')), 20 * INTERVAL_MS);
    silent.once('close', () => { clearTimeout(bound); ok(performance.now() - t0); });
  });
  // Two pings without an answer, then dropped at the next: two intervals at least.
  assert.ok(closedAfter >= 1.5 * INTERVAL_MS, `the silent connection was dropped after ${closedAfter} ms`);
  assert.ok(answering.every((ws) => ws.readyState === WebSocket.OPEN), 'every answering connection stays');
  for (const [k, times] of pings.entries()) {
    assert.ok(times.length >= 1, `connection ${k} was pinged`);
    for (let i = 1; i < times.length; ++i) {
      assert.ok(times[i] - times[i - 1] > INTERVAL_MS / 2, `connection ${k} pinged twice within half an interval`);
    }
  }
  // One pass over the connections takes most of an interval: their first pings are spread out.
  const firsts = pings.map((times) => times[0]).sort((a, b) => a - b);
  assert.ok(firsts.at(-1) - firsts[0] > INTERVAL_MS / 2, `the first pings came within ${firsts.at(-1) - firsts[0]} ms`);
});
