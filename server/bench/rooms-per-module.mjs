// How many rooms' games one game module holds (a measurement, not a test): makes games in one
// module until it can make no more, and prints the count and the module's memory then.
//   node server/bench/rooms-per-module.mjs [--core build-emscripten/server/corvanta-node.js] [--max 10000]
import { parseArgs } from 'node:util';
import { loadCore } from '../src/game-core.mjs';
import { repo } from '../tests/helpers.mjs';

const { values: opt } = parseArgs({ options: {
  core: { type: 'string', default: `${repo}/build-emscripten/server/corvanta-node.js` },
  max: { type: 'string', default: '10000' },
} });
const core = await loadCore(opt.core, `${repo}/assets`, { maxGames: Infinity });
const games = [];
const mb = (b) => (b / 1048576).toFixed(0);
const start = core.memoryBytes();
let why = 'the limit asked for';
try {
  while (games.length < Number(opt.max)) {
    games.push(core.newGame());
    if (games.length % 500 === 0) console.log(`${games.length} games, module memory ${mb(core.memoryBytes())} MB`);
  }
} catch (e) {
  why = e.message.split('\n')[0];
}
const used = core.memoryBytes();
console.log(`${games.length} games in one module (stopped by: ${why}); memory ${mb(start)} MB at the start, ` +
            `${mb(used)} MB then, ${((used - start) / games.length / 1048576).toFixed(2)} MB a game`);
