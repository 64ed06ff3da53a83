// Quick pairing by rating: who may join a waiting group, as the wait grows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeEnough } from '../src/pairing.mjs';

test('players of close ratings pair at once; further apart only after the longer of their waits widened the window', () => {
  const now = 100_000;
  const group = (rank, waitedMs) => ({ averageRank: rank, clients: [{ userData: { rank, since: now - waitedMs } }] });
  const cases = [
    // [client's rank, its wait, group's rank, the group's wait, pairs?]
    [1500, 0, 1590, 0, true],
    [1500, 0, 1700, 0, false],
    [1500, 1900, 1700, 0, false],
    [1500, 2000, 1700, 0, true],
    [1500, 0, 1700, 2500, true],
    [2400, 10_000, 1500, 0, false],
    [2400, 16_000, 1500, 0, true],
  ];
  for (const [rank, waited, other, otherWaited, pairs] of cases) {
    assert.equal(closeEnough({ rank, since: now - waited }, group(other, otherWaited), now), pairs,
                 `${rank} after ${waited} ms against ${other} after ${otherWaited} ms`);
  }
});
