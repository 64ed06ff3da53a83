// The game core for the server: one WebAssembly module per process (built by
// server/core/core.cmake), each room's game an instance inside it.
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

// What corv_room_apply answers (server/core/room_game.cpp's Verdict).
export const Verdict = Object.freeze({ Accepted: 0, Malformed: 1, NotAnInput: 2, NotYourTurn: 3 });
// Seats by the numbers the trace gives the sides.
export const SideNumber = Object.freeze({ lime: 2, aqua: 3 });
export const SideName = Object.freeze({ 2: 'lime', 3: 'aqua' });

// A game takes about 0.36 MB of the module's memory (a byte per pixel of its picture), which
// stops at 4 GB (server/online.cmake): about 11,000 games fit (server/bench/rooms-per-module.mjs).
// A game the module has no memory for would abort the module and every room's game with it, so
// past this many the module makes no more and the match is refused with a message.
export const DEFAULT_MAX_GAMES = 10000;

// The pictures the game loads at its start live in this folder of the module's file system.
const ASSETS = '/assets';
const PICTURE = /^corv[0-9]+\.bmp$/;

// Loads the module from `modulePath` (corvanta-node.js, its .wasm beside it) and copies the
// pictures of `assetsDir` into its file system. Resolves to { newGame(), memoryBytes() }.
// `maxGames`: how many games it holds at once.
export async function loadCore(modulePath, assetsDir, { maxGames = DEFAULT_MAX_GAMES } = {}) {
  const factory = createRequire(import.meta.url)(modulePath);
  const wasmBinary = readFileSync(modulePath.replace(/\.js$/, '.wasm'));
  // Its own output goes nowhere: the game's messages come back through corv_room_error.
  const M = await factory({ wasmBinary, print() {}, printErr() {} });
  M.FS.mkdirTree(ASSETS);
  for (const name of readdirSync(assetsDir)) {
    if (PICTURE.test(name)) M.FS.writeFile(`${ASSETS}/${name}`, readFileSync(join(assetsDir, name)));
  }
  const c = {
    make: M.cwrap('corv_room_new', 'number', ['string']),
    error: M.cwrap('corv_room_error', 'string', ['number']),
    free: M._corv_room_free,
    apply: M.cwrap('corv_room_apply', 'number', ['number', 'string', 'number']),
    replay: M.cwrap('corv_room_replay', 'number', ['number', 'string']),
    line: M.cwrap('corv_room_line', 'string', ['number']),
    hash: M.cwrap('corv_room_hash', 'string', ['number']),
    pictureHash: M.cwrap('corv_room_picture_hash', 'string', ['number']),
    computer: M.cwrap('corv_room_computer', 'string', ['number', 'number']),
    toMove: M._corv_room_to_move,
    goals: M._corv_room_goals,
  };

  let games = 0;
  // One match's game: in 2 Player, its log's first line (key F2) applied.
  class RoomGame {
    constructor() {
      if (games >= maxGames) throw new Error(`the server holds as many matches as it can (${maxGames}): try again later`);
      this.ptr = c.make(ASSETS);
      const failure = c.error(this.ptr);
      if (failure) {
        c.free(this.ptr);
        this.ptr = 0;
        throw new Error(`the game could not start: ${failure}`);
      }
      games += 1;
    }
    // A line from `side` ('lime' or 'aqua'): a Verdict; when accepted, `line` is the line as
    // the log keeps it and `hash` the new picture hash if the line ended a turn, else ''.
    apply(text, side) { return c.apply(this.ptr, text, SideNumber[side] ?? 0); }
    // Lines accepted before, as one script (no checks).
    replay(script) { c.replay(this.ptr, script); }
    get line() { return c.line(this.ptr); }
    get hash() { return c.hash(this.ptr); }
    // The picture hash now, whatever the last line was.
    pictureHash() { return c.pictureHash(this.ptr); }
    // The computer's next line at `level` (1..8) for the side to move, '' when it has none.
    computerLine(level) { return c.computer(this.ptr, level); }
    get toMove() { return SideName[c.toMove(this.ptr)]; }
    get limeGoals() { return c.goals(this.ptr, SideNumber.lime); }
    get aquaGoals() { return c.goals(this.ptr, SideNumber.aqua); }
    free() {
      if (this.ptr) {
        c.free(this.ptr);
        games -= 1;
      }
      this.ptr = 0;
    }
  }
  return { newGame: () => new RoomGame(), memoryBytes: () => M.HEAPU8.length, modulePath: dirname(modulePath) };
}
