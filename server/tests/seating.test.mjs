// Who sits where in a match room, for every kind of joiner.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SeatRefusal, seatFor } from '../src/seating.mjs';

const room = (over = {}) => ({ seats: { lime: null, aqua: null }, paired: null, seatKeys: null, challenge: null, ended: false, ...over });
const challenge = (state) => room({ challenge: { player: 'challenger1', state }, seats: { lime: state === 'waiting' ? null : 's1', aqua: null } });

test('seats by the kind of match and the joiner\'s options', () => {
  for (const [what, r, session, options, answer] of [
    ['invite: the opener', room(), 's1', {}, { seat: 'lime' }],
    ['invite: the first link opener', room({ seats: { lime: 's1', aqua: null } }), 's2', {}, { seat: 'aqua' }],
    ['invite: later', room({ seats: { lime: 's1', aqua: 's2' } }), 's3', {}, { seat: null }],
    ['invite: watch', room({ seats: { lime: 's1', aqua: null } }), 's2', { watch: true }, { seat: null }],
    ['invite: ended', room({ seats: { lime: 's1', aqua: null }, ended: true }), 's2', {}, { seat: null }],
    ['invite: accept', room(), 's1', { accept: true, player: 'x'.repeat(8) }, { refuse: SeatRefusal.NotChallenge }],
    ['paired: reserved', room({ paired: { lime: 'p1', aqua: 'p2' } }), 'p2', {}, { seat: 'aqua' }],
    ['paired: anyone else watches', room({ paired: { lime: 'p1', aqua: 'p2' } }), 's9', {}, { seat: null }],
    ['rematch: the key', room({ seatKeys: { lime: 'k1', aqua: 'k2' } }), 's1', { key: 'k2' }, { seat: 'aqua' }],
    ['rematch: a wrong key', room({ seatKeys: { lime: 'k1', aqua: 'k2' } }), 's1', { key: 'k3' }, { seat: null }],
    ['rematch: a key taken', room({ seatKeys: { lime: 'k1', aqua: 'k2' }, seats: { lime: 's1', aqua: null } }), 's2', { key: 'k1' }, { seat: null }],
    ['challenge: the challenger', challenge('waiting'), 's1', {}, { seat: 'lime', challenger: true }],
    ['challenge: accepted', challenge('open'), 's2', { accept: true, player: 'accepter1' }, { seat: null, accept: true }],
    ['challenge: own', challenge('open'), 's2', { accept: true, player: 'challenger1' }, { refuse: SeatRefusal.OwnChallenge }],
    ['challenge: taken', challenge('taken'), 's3', { accept: true, player: 'accepter2' }, { refuse: SeatRefusal.Taken }],
    ['challenge: withdrawn', challenge('withdrawn'), 's3', { accept: true, player: 'accepter2' }, { refuse: SeatRefusal.Withdrawn }],
    ['challenge: too early', challenge('waiting'), 's3', { accept: true, player: 'accepter2' }, { refuse: SeatRefusal.NotOpen }],
    ['challenge: a plain join', challenge('open'), 's3', {}, { refuse: SeatRefusal.OpenChallenge }],
    ['challenge: watch', challenge('open'), 's3', { watch: true }, { seat: null }],
    ['challenge: a plain join once taken', challenge('taken'), 's3', {}, { seat: null }],
  ]) {
    assert.deepEqual(seatFor(r, session, options), answer, what);
  }
});
