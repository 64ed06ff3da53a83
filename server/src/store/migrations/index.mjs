// The schema's steps, in the order their names sort; a step once released is never edited, only
// followed by a new one.
import * as initial from './001-initial.mjs';
import * as roomKind from './002-room-kind.mjs';
import * as nameSkeleton from './003-name-skeleton.mjs';
import * as matchChat from './004-match-chat.mjs';
import * as endText from './005-end-text.mjs';
import * as holder from './006-holder.mjs';
import * as computerPlayers from './007-computer-players.mjs';

export const migrations = (kind) => ({
  '001-initial': { up: (db) => initial.up(db, kind), down: (db) => initial.down(db) },
  '002-room-kind': { up: (db) => roomKind.up(db), down: (db) => roomKind.down(db) },
  '003-name-skeleton': { up: (db) => nameSkeleton.up(db), down: (db) => nameSkeleton.down(db) },
  '004-match-chat': { up: (db) => matchChat.up(db, kind), down: (db) => matchChat.down(db) },
  '005-end-text': { up: (db) => endText.up(db), down: (db) => endText.down(db) },
  '006-holder': { up: (db) => holder.up(db), down: (db) => holder.down(db) },
  '007-computer-players': { up: (db) => computerPlayers.up(db), down: (db) => computerPlayers.down(db) },
});
