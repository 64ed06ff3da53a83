// The schema's steps, in the order their names sort; a step once released is never edited, only
// followed by a new one.
import * as initial from './001-initial.mjs';
import * as roomKind from './002-room-kind.mjs';
import * as computerPlayers from './006-computer-players.mjs';

export const migrations = (kind) => ({
  '001-initial': { up: (db) => initial.up(db, kind), down: (db) => initial.down(db) },
  '002-room-kind': { up: (db) => roomKind.up(db), down: (db) => roomKind.down(db) },
  '006-computer-players': { up: (db) => computerPlayers.up(db), down: (db) => computerPlayers.down(db) },
});
