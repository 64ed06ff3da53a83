// The match clock on a hand-turned time source: no test waits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MatchClock } from '../src/clock.mjs';

function clock(options) {
  const time = { t: 1000 };
  const c = new MatchClock({ now: () => time.t, ...options });
  c.pass = (ms) => { time.t += ms; return c; };
  return c;
}

test('a side\'s clock runs only while it is to move, from its first input on; the mover gains the increment when the move passes', () => {
  const c = clock({ baseMs: 60000, incrementMs: 5000, firstTurnMs: 30000 });
  c.begin('lime');
  c.pass(10000);
  assert.deepEqual(c.snapshot(), { limeClockMs: 60000, aquaClockMs: 60000, clockRunning: false, firstTurnMs: 20000, abortable: true });
  c.input('lime', 'lime');           // the first step of a turn: lime's clock starts, no increment
  c.pass(4000).input('lime', 'aqua');  // the turn ends: 4 s spent, 5 s added
  assert.deepEqual(c.snapshot(), { limeClockMs: 61000, aquaClockMs: 60000, clockRunning: false, firstTurnMs: 30000, abortable: true });
  c.pass(7000).input('aqua', 'lime');  // aqua's first input: the 7 s before it are not charged
  assert.equal(c.pass(2000).snapshot().limeClockMs, 59000);
  assert.deepEqual(c.snapshot(), { limeClockMs: 59000, aquaClockMs: 65000, clockRunning: true, firstTurnMs: 0, abortable: false });
});

test('deadlines: a side that never starts, and a clock that runs out', () => {
  const c = clock({ baseMs: 6000, incrementMs: 0, firstTurnMs: 3000 });
  assert.equal(c.deadline(), null, 'nothing counts before the match begins');
  c.begin('lime');
  assert.deepEqual(c.pass(1000).deadline(), { how: 'start', side: 'lime', inMs: 2000 });
  assert.equal(c.expired(), null);
  assert.deepEqual(c.pass(2500).expired(), { how: 'start', side: 'lime', inMs: -500 });
  c.input('lime', 'aqua');
  c.pass(500).input('aqua', 'lime');
  assert.deepEqual(c.pass(5999).deadline(), { how: 'time', side: 'lime', inMs: 1 });
  assert.deepEqual(c.pass(1).expired(), { how: 'time', side: 'lime', inMs: 0 });
  assert.equal(c.snapshot().limeClockMs, 0);
  c.stop();
  assert.equal(c.pass(60000).deadline(), null, 'a stopped clock ends nothing');
  assert.equal(c.snapshot().clockRunning, false);
});

test('no time control: no clocks, and no limit unless a first-turn limit is given', () => {
  const c = clock({});
  c.begin('lime');
  assert.equal(c.pass(1e6).deadline(), null);
  c.input('lime', 'aqua');
  assert.equal(c.abortable, true);
  c.input('aqua', 'lime');
  assert.equal(c.abortable, false);
  const f = clock({ firstTurnMs: 1000 });
  f.begin('lime');
  f.pass(900).input('lime', 'aqua');
  assert.deepEqual(f.pass(1000).expired(), { how: 'start', side: 'aqua', inMs: 0 });
});
