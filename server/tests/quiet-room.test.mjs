// The room's clock without a tick of its own: its timers run when due, for their full delay
// however long the clock went untouched, and nothing is left scheduled once it stops.
import assert from 'node:assert/strict';
import test from 'node:test';
import { ClockTimer } from '@colyseus/timer';
import { tickAtDeadlines } from '../src/quiet-room.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const timeouts = () => process.getActiveResourcesInfo().filter((r) => r === 'Timeout').length;

test('timers run at their deadlines, with no tick in between', async () => {
  const clock = new ClockTimer();
  clock.start();
  tickAtDeadlines(clock);
  const before = timeouts();
  await sleep(300);  // untouched: nothing ticks, so a timer set now must not count this time
  // The room's limit of messages a second reads the clock's time between ticks.
  assert.ok(Date.now() - clock.currentTime < 100, 'the clock reads the time now');
  const t0 = performance.now();
  const fired = [];
  const short = new Promise((ok) => clock.setTimeout(() => { fired.push(['short', performance.now() - t0]); ok(); }, 100));
  clock.setTimeout(() => fired.push(['long', performance.now() - t0]), 1000);
  const cleared = clock.setTimeout(() => fired.push(['cleared']), 50);
  cleared.clear();
  let ticks = 0;
  const interval = clock.setInterval(() => ++ticks, 60);
  assert.equal(timeouts(), before + 1, 'one process timer for all of the clock\'s');
  await short;
  assert.deepEqual(fired.map((f) => f[0]), ['short']);
  assert.ok(fired[0][1] >= 99, `ran after ${fired[0][1]} ms`);
  await new Promise((ok) => { const w = setInterval(() => { if (ticks >= 3) { clearInterval(w); ok(); } }, 10); });
  interval.clear();
  assert.deepEqual(fired.map((f) => f[0]), ['short'], 'the long one waits its full second');
  clock.clear();
  clock.stop();
  assert.equal(timeouts(), before, 'nothing left scheduled once the clock stops');
});
