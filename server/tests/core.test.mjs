// The server's game module on its own: how many games it holds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadCore, Verdict } from '../src/game-core.mjs';
import { repo } from './helpers.mjs';

test('a module holding its most games refuses the next with a message, and its games play on', async () => {
  const core = await loadCore(`${repo}/build-emscripten/server/corvanta-node.js`, `${repo}/assets`, { maxGames: 2 });
  const a = core.newGame(), b = core.newGame();
  assert.throws(() => core.newGame(), /as many matches as it can \(2\)/);
  assert.equal(b.apply('key Right', 'lime'), Verdict.Accepted);
  a.free();
  a.free();  // twice frees one place only
  const c = core.newGame();
  assert.throws(() => core.newGame(), /as many matches/);
  assert.equal(c.apply('key Left', 'lime'), Verdict.Accepted);
  b.free();
  c.free();
});
