// A match against one of the computer's levels: room name `computer`. The client that creates it
// asks for a level (1..8) with the usual time control and goals to win; the server opens the
// match with the computer's seat itself (aqua, under the level's own account), so nothing a client
// sends can seat a computer in another room or play as one. The opener plays lime; anyone else
// who comes in watches. Rated when the opener is signed in, casual for a guest.
//
// The computer's turns run in the room's game, one line at a time: the level's choice turned into
// the line a person's page would send, then taken like any player's input (kept in the store
// before anyone sees it). Every room's computer waits in one queue, and the process thinks for
// one line a tick, yielding between lines, so a room of people never waits behind more than one
// bounded search.
import { ErrorCode, ServerError } from '@colyseus/core';
import { isPlainObject } from './client-input.mjs';
import { isLevel } from './computer-players.mjs';
import { log as jsonLog } from './log.mjs';
import { MatchRoom, Refusal, checkOptions } from './match-room.mjs';
import { give } from './room-options.mjs';

export const COMPUTER_ROOM = 'computer';
export const ComputerRefusal = Object.freeze({
  Level: 'Levels are 1 to 8.',
  Option: 'No such option.',
});
// What a client may send to this room; the rest (the seat, its level's account) is the server's.
// `rated` is what a page's link join carries when its Rated box is ticked: taken, never used (the
// room alone says whether the match is rated).
const CLIENT_OPTIONS = new Set(['level', 'timeControl', 'goalsToWin', 'name', 'player', 'watch', 'key', 'rated']);
// The computer's connection, as the room's seats and input path see it.
const SESSION = 'computer';
// A line the store could not keep is offered again after this long.
const RETRY_MS = 1000;

const refuse = (message) => { throw new ServerError(ErrorCode.APPLICATION_ERROR, message); };

let settings = null;
// Set once per process by the server: { records (with `computers`), log }.
export function configureComputerSeat({ records, log = (line) => jsonLog.info(line) }) {
  settings = { records, log };
}

// Rooms whose computer is to move, thought for in turn, one line a tick.
const waiting = [];
let pumping = false;
function want(seat) {
  if (!waiting.includes(seat)) waiting.push(seat);
  if (!pumping) {
    pumping = true;
    setImmediate(pump);
  }
}
function pump() {
  const seat = waiting.shift();
  if (seat) seat.play();
  if (waiting.length) setImmediate(pump);
  else pumping = false;
}
// How many rooms wait for their computer (for the benchmark).
export const computersWaiting = () => waiting.length;

// The computer in a room's seat `side`, playing `level`. The room calls turn() whenever the
// computer may have the move (both seated, after each input).
class ComputerSeat {
  constructor(room, level, side) {
    Object.assign(this, { room, level, side });
    this.client = {
      sessionId: SESSION,
      userData: {},
      // What the room's input path sends the computer: only a refusal means anything to it.
      send: (type, message) => {
        if (type !== 'refused' || room.state.ended) return;
        if (message?.reason === Refusal.NotKept) {
          this.retry = room.clock.setTimeout(() => this.turn(), RETRY_MS);
        } else {
          settings.log(`room ${room.roomId}: the computer's line was refused: ${message?.reason}`);
        }
      },
    };
    room.seats[side] = SESSION;
    Object.assign(room.state, { [`${side}Connected`]: true, [`${side}Held`]: 0 });
  }

  toMove() {
    const r = this.room;
    return r.game && r.started && !r.state.ended && r.game.toMove === this.side;
  }

  turn() {
    if (this.toMove()) want(this);
  }

  play() {
    if (!this.toMove()) return;
    const r = this.room;
    const line = r.game.computerLine(this.level);
    if (!line) {
      // Never seen; a match that could not go on would hold its player for ever.
      const person = this.side === 'lime' ? 'aqua' : 'lime';
      settings.log(`room ${r.roomId}: the computer found no input`);
      return r.end(`The computer could not go on: ${person} wins.`, person, 'abandonment');
    }
    r.onInput(this.client, line);
  }

  leave() {
    this.retry?.clear();
    const i = waiting.indexOf(this);
    if (i >= 0) waiting.splice(i, 1);
  }
}

// A computer match opened again from the store after its process went away (resume.mjs made the
// room): the computer sits down again at once, with its level found from its account.
export async function seatComputerAgain(room) {
  for (const side of ['lime', 'aqua']) {
    const level = settings.records.computers.levelOf(room.records.who[side]?.playerId);
    if (level) room.computer = new ComputerSeat(room, level, side);
  }
}

// The client's options of a create or join, checked against this room's own list, then as a
// match room checks them: answers { level, rest } (rest without the level), or throws.
function clientOptions(raw) {
  const o = raw === undefined || raw === null || raw === true ? {} : raw;
  if (!isPlainObject(o) || Object.keys(o).some((k) => !CLIENT_OPTIONS.has(k))) refuse(ComputerRefusal.Option);
  const { level, ...rest } = o;
  if (level !== undefined && !isLevel(level)) refuse(ComputerRefusal.Level);
  return { level, rest: checkOptions(rest) };
}

export class ComputerMatchRoom extends MatchRoom {
  static async onAuth(token, options, context) {
    return MatchRoom.onAuth(token, clientOptions(options).rest, context);
  }

  async onCreate(merged = {}) {
    const { level, rest } = clientOptions(merged);
    if (level === undefined) refuse(ComputerRefusal.Level);
    const who = await settings.records.computers.of(level);
    // What the room is (against the computer, rated) is the server's, given apart from the
    // client's body as every room the server decides is; the client chose only these.
    const computer = { level, timeControl: rest.timeControl ?? '', goalsToWin: rest.goalsToWin ?? 0 };
    await super.onCreate(await give(this.presence, { computer }));
    this.computer = new ComputerSeat(this, level, 'aqua');
    this.seatPlayer('aqua', who, who.name);
  }

  onJoin(client, options) {
    return super.onJoin(client, clientOptions(options).rest);
  }
}
