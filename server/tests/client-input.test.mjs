// The checks of what clients send, on their own: prototype keys at any depth, the options a
// match room takes, and frames that are no message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pack } from 'msgpackr';
import { badFrame, hostile, matchOptions } from '../src/client-input.mjs';

const refuse = (m) => { throw new Error(m); };

test('prototype keys at any depth, in objects and lists; a tree too deep or too big is refused too', () => {
  for (const [text, bad] of [
    ['{"a":1,"b":[1,{"c":"__proto__"}]}', false], ['"__proto__"', false], ['null', false],
    ['{"__proto__":{}}', true], ['{"a":{"constructor":{"prototype":{}}}}', true], ['[[[{"prototype":1}]]]', true],
    [`${'['.repeat(12)}1${']'.repeat(12)}`, true], [JSON.stringify(Object.fromEntries([...Array(300).keys()].map((k) => [k, 1]))), true],
  ]) {
    assert.equal(hostile(JSON.parse(text)), bad, text);
  }
});

test('a match room takes its own options only, each of its type, as a fresh object', () => {
  const o = matchOptions(JSON.parse('{"name":"Bo","watch":true,"key":"k"}'), refuse, 'No such option.');
  assert.deepEqual(o, { name: 'Bo', watch: true, key: 'k' });
  for (const text of ['{"paired":{}}', '{"seatKeys":{}}', '{"carry":{}}', '{"given":"x"}', '{"watch":"yes"}',
                      '{"key":7}', '{"__proto__":{"paired":{}}}', '[1]', '"x"']) {
    assert.throws(() => matchOptions(JSON.parse(text), refuse, 'No such option.'), /No such option/, text);
  }
  assert.deepEqual(matchOptions(undefined, refuse, 'x'), {});
});

test('frames: messages, the handshake, pings and leaving pass; anything else is a close code', () => {
  const message = (type, payload) => Buffer.concat([Buffer.from([13]), pack(type), ...(payload === undefined ? [] : [pack(payload)])]);
  for (const [what, frame, code] of [
    ['a message', message('input', 'key Right'), null], ['no payload', message('log'), null],
    ['a number type', message(7, 'x'), null], ['a long type', message('t'.repeat(40), 1), null],
    ['the handshake', Buffer.from([10]), null], ['leaving', Buffer.from([12]), null],
    ['empty', Buffer.alloc(0), 1003], ['a server code', Buffer.from([14, 0]), 1003], ['garbage', Buffer.from([0xff, 1]), 1003],
    ['a bad payload', Buffer.concat([message('input'), Buffer.from([0x91])]), 1007],
    ['a truncated type', Buffer.from([13, 0xa5, 0x61]), 1007], ['a handshake with a tail', Buffer.from([10, 1]), 1007],
  ]) {
    assert.equal(badFrame(frame), code, what);
  }
});
