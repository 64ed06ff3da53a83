// The hash a room sends, against the native replay driver's trace: with every line that carries
// one, and whenever a client asks for the log, it is the trace's `picture` after the same lines.
// The room's game module alone, no server; CORVANTA_REPLAY is the native corvanta-replay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { loadCore, Verdict } from '../src/game-core.mjs';
import { matchLines, nativeTrace, repo } from './helpers.mjs';

const core = await loadCore(`${repo}/build-emscripten/server/corvanta-node.js`, `${repo}/assets`);
const kept = readdirSync(`${repo}/tests/replays`).filter((n) => n.startsWith('two_player') && n.endsWith('.txt'));

test('the room\'s hash, whenever it is sent, is the trace\'s picture after the same lines', () => {
  assert.ok(kept.length >= 3);
  for (const name of kept) {
    const lines = matchLines(name);
    // Where a client asks for the log: cut at several points, the end included.
    const cuts = new Set([1, 2, 5, Math.floor(lines.length / 2), lines.length].filter((n) => n <= lines.length));
    const game = core.newGame();
    const log = ['key F2'];
    const sent = [{ seq: 1, hash: game.hash, why: 'the room\'s start' }];
    let turnEnds = 0, hashed = 0;
    for (const [i, line] of lines.entries()) {
      const mover = game.toMove;
      assert.equal(game.apply(line, mover), Verdict.Accepted, `${name}: ${line}`);
      log.push(game.line);
      if (game.toMove !== mover) {
        turnEnds += 1;
        assert.notEqual(game.hash, '', `${name}: line ${log.length} hands the move over without a hash`);
      }
      if (game.hash) {
        hashed += 1;
        sent.push({ seq: log.length, hash: game.hash, why: line });
      }
      if (cuts.has(i + 1)) sent.push({ seq: log.length, hash: game.pictureHash(), why: 'a log' });
    }
    game.free();
    const trace = nativeTrace(`${log.join('\n')}\n`);
    for (const s of sent) assert.equal(s.hash, trace[s.seq].picture, `${name}: after line ${s.seq} (${s.why})`);
    // Hashes go with turns' ends, not with every line.
    assert.ok(turnEnds > 0 && hashed >= turnEnds && hashed < lines.length, name);
  }
});
