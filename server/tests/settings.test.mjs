// What the server takes from the environment and from a client's options before any room.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseTimeControl, publicConfig, readConfig } from '../src/config.mjs';
import { cleanName, validPlayer } from '../src/identity.mjs';
import { JoinLimit } from '../src/limits.mjs';

test('the environment: defaults, good values, and a message naming the variable for a bad one', () => {
  const d = readConfig({});
  assert.deepEqual(publicConfig(d), { timeControls: ['3+5', '10+10'], goalsToWin: 3, firstTurnSeconds: 30,
                                     silentSeconds: 5, answerSeconds: 5 });
  assert.deepEqual([d.holdSeconds, d.joinsPerMinute, d.maxLines, d.maxUnsentBytes, d.connectionsPerAddress],
                   [60, 120, 10000, 1024 * 1024, 64]);
  assert.deepEqual([readConfig({ CORVANTA_MAX_LINES: '6', CORVANTA_MAX_UNSENT_KB: '64' })].map((c) => [c.maxLines, c.maxUnsentBytes]),
                   [[6, 65536]]);
  const c = readConfig({ CORVANTA_TIME_CONTROLS: ' 0.02+1, 5+0 ', CORVANTA_GOALS_TO_WIN: '0', CORVANTA_FIRST_TURN_SECONDS: '0.5' });
  assert.deepEqual(c.timeControls, [{ name: '0.02+1', baseMs: 1200, incrementMs: 1000 }, { name: '5+0', baseMs: 300000, incrementMs: 0 }]);
  assert.deepEqual([c.goalsToWin, c.firstTurnSeconds], [0, 0.5]);
  for (const [key, value, message] of [
    ['CORVANTA_TIME_CONTROLS', '3', /CORVANTA_TIME_CONTROLS.*"3" is not one/],
    ['CORVANTA_TIME_CONTROLS', '3+5,,1+1', /"" is not one/],
    ['CORVANTA_TIME_CONTROLS', '0+5', /"0\+5"/], ['CORVANTA_TIME_CONTROLS', '-1+5', /"-1\+5"/],
    ['CORVANTA_TIME_CONTROLS', '3+5,3+5', /3\+5 twice/], ['CORVANTA_TIME_CONTROLS', '1e3+1', /is not one/],
    ['CORVANTA_GOALS_TO_WIN', '2.5', /CORVANTA_GOALS_TO_WIN must be a whole number from 0 to 99: 2.5/],
    ['CORVANTA_GOALS_TO_WIN', 'three', /CORVANTA_GOALS_TO_WIN/], ['CORVANTA_FIRST_TURN_SECONDS', '0', /CORVANTA_FIRST_TURN_SECONDS/],
    ['CORVANTA_HOLD_SECONDS', '300', /CORVANTA_HOLD_SECONDS must be a number from 1 to 255/],
    ['CORVANTA_JOINS_PER_MINUTE', '-4', /CORVANTA_JOINS_PER_MINUTE/], ['CORVANTA_PING_SECONDS', '0', /CORVANTA_PING_SECONDS/],
    ['CORVANTA_SILENT_SECONDS', '0', /CORVANTA_SILENT_SECONDS/], ['CORVANTA_ANSWER_SECONDS', 'soon', /CORVANTA_ANSWER_SECONDS/],
    ['CORVANTA_MAX_LINES', '1', /CORVANTA_MAX_LINES must be a whole number from 2/],
    ['CORVANTA_MAX_UNSENT_KB', '8', /CORVANTA_MAX_UNSENT_KB must be a whole number from 16/],
    ['CORVANTA_CONNECTIONS_PER_ADDRESS', '0', /CORVANTA_CONNECTIONS_PER_ADDRESS/],
    ['CORVANTA_ONLINE_SECONDS', '0', /CORVANTA_ONLINE_SECONDS must be a number from 0.5/],
  ]) {
    assert.throws(() => readConfig({ [key]: value }), message, `${key}=${value}`);
  }
  assert.equal(parseTimeControl('10+10').baseMs, 600000);
});

test('names and player ids', () => {
  for (const [value, name] of [
    ['Guest 1234', 'Guest 1234'], ['  Ana  ', 'Ana'], ['Zoë_de-la', 'Zoë_de-la'], ['Дмитрий', 'Дмитрий'],
    ['李雷', '李雷'], ['नमस्ते', 'नमस्ते'], ['x'.repeat(20), 'x'.repeat(20)], ['😀😀', null],
    ['x', null], ['x'.repeat(21), null], ['', null], ['   ', null], ['<b>Bob</b>', null], ['Bob\u0000', null],
    ['Bob\n', null], ['\tBob', null], ['Bob\u202e', null], ['a.b', null], [42, null], [null, null], [['Bob'], null],
  ]) {
    assert.equal(cleanName(value), name, JSON.stringify(value));
  }
  for (const [value, ok] of [['0123456789abcdef0123456789abcdef', true], ['abc-_DEF', true], ['abcdefg', false],
                             ['x'.repeat(65), false], ['abcdefgh!', false], [12345678, false], [undefined, false]]) {
    assert.equal(validPlayer(value), ok, JSON.stringify(value));
  }
});

test('the per-address limit: a bucket per address that refills at the rate', () => {
  const time = { t: 0 };
  const limit = new JoinLimit(3, () => time.t);
  assert.deepEqual([1, 2, 3, 4].map(() => limit.allow('a')), [true, true, true, false]);
  assert.equal(limit.allow('b'), true, 'another address is not held back');
  time.t += 20000;
  assert.deepEqual([limit.allow('a'), limit.allow('a')], [true, false]);
  time.t += 60000;
  limit.sweep();
  assert.deepEqual([...limit.buckets.keys()], []);
  // At most so many addresses are remembered.
  const small = new JoinLimit(3, () => time.t, 100);
  for (let i = 0; i < 1000; ++i) small.allow(`10.0.${i >> 8}.${i & 255}`);
  assert.equal(small.buckets.size, 100);
});
