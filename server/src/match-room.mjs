// One online match: room name `match`. The room holds the authoritative game (one instance of
// the process's core module) and its log, a replay script whose first line is `key F2`. Every
// input is checked here, applied to the room's game first, then sent to every client, which
// applies it to its own game in the same order.
//
// Seats: the client that opened the match plays lime, the next one to join aqua, everyone after
// them watches. A seat whose connection drops is held for `holdSeconds`; a seat left on purpose,
// not reclaimed in time, or lost for bad input ends the match, and the side that stayed wins by
// abandonment.
import { randomBytes, randomInt } from 'node:crypto';
import { CloseCode, Room, matchMaker } from '@colyseus/core';
import { schema, t } from '@colyseus/schema';
import { Verdict } from './game-core.mjs';

export const ROOM_NAME = 'match';
export const DEFAULT_HOLD_SECONDS = 60;
// A line is a replay-script line: short, on one line.
export const MAX_LINE_BYTES = 64;
// More than this many messages in a second disconnects the client. A held arrow key's
// auto-repeat (about 30 a second) stays well under it; the page itself sends at most 20.
export const MAX_MESSAGES_PER_SECOND = 60;
// Watchers have no limit of their own but the room's.
const MAX_CLIENTS = 64;
// Room codes: letters and digits that cannot be mistaken for one another (no 0/O, 1/I/L).
const CODE_ALPHABET = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
const CODE_LENGTH = 6;
// The last message a match's clients get before the room closes has this long to arrive.
const CLOSE_DELAY_MS = 1000;

export const MatchState = schema({
  seq: t.uint32(),            // lines in the log
  hash: t.string(),           // the picture hash after the last line, as the replay trace prints it, if that line ended a turn; else ''
  toMove: t.string(),         // 'lime' or 'aqua'
  limeGoals: t.uint8(),
  aquaGoals: t.uint8(),
  limeConnected: t.boolean(),
  aquaConnected: t.boolean(),
  limeHeld: t.uint8(),        // seconds left to reclaim a dropped seat (0: not held)
  aquaHeld: t.uint8(),
  holdSeconds: t.uint8(),
  limeRematch: t.boolean(),
  aquaRematch: t.boolean(),
  watchers: t.uint16(),
  ended: t.boolean(),
  result: t.string(),         // why the match ended, for everyone
}, 'MatchState');

// Why an input was refused ({reason} of message `refused`).
export const Refusal = Object.freeze({
  NotAString: 'the input is not a string',
  TooLong: `the input is longer than ${MAX_LINE_BYTES} bytes`,
  Malformed: 'the input is not one replay-script line',
  NotAnInput: 'the game takes no such input in an online match',
  NotYourTurn: 'the other side is to move',
  Watcher: 'watchers do not play',
  Ended: 'the match is over',
  UnknownType: 'no such message',
  NoRematch: 'a rematch needs both players',
});

// Close codes of a client the server disconnected for what it sent: its seat is not held.
const KICKED = new Set([CloseCode.WITH_ERROR, 1002, 1003, 1007, 1009]);

const other = (side) => (side === 'lime' ? 'aqua' : 'lime');
const title = (side) => side[0].toUpperCase() + side.slice(1);

// Set once per process by the server before any room opens.
let config = null;
export function configureMatches({ core, holdSeconds = DEFAULT_HOLD_SECONDS, log = console.log }) {
  config = { core, holdSeconds, log };
}

async function unusedCode() {
  for (;;) {
    let code = '';
    for (let i = 0; i < CODE_LENGTH; ++i) code += CODE_ALPHABET[randomInt(CODE_ALPHABET.length)];
    if (!(await matchMaker.driver.findOne({ roomId: code }))) return code;
  }
}

export class MatchRoom extends Room {
  maxClients = MAX_CLIENTS;
  maxMessagesPerSecond = MAX_MESSAGES_PER_SECOND;

  async onCreate(options = {}) {
    this.roomId = await unusedCode();
    // Only the link finds a match: it is never handed out by name.
    await this.setPrivate(true);
    this.game = config.core.newGame();
    this.lines = ['key F2'];
    this.seats = { lime: null, aqua: null };  // session ids
    // A rematch reserves both seats for the keys the previous room handed its players.
    this.seatKeys = typeof options.seatKeys === 'object' && options.seatKeys ? options.seatKeys : null;
    this.dropped = new Map();  // session id -> 'held' | 'kicked'
    this.refusedOnce = new Set();
    this.state = new MatchState();
    Object.assign(this.state, {
      limeConnected: false, aquaConnected: false, limeHeld: 0, aquaHeld: 0,
      holdSeconds: config.holdSeconds, limeRematch: false, aquaRematch: false, watchers: 0,
      ended: false, result: '',
    });
    this.updateGameState();

    this.onMessage('input', (client, line) => this.onInput(client, line));
    this.onMessage('rematch', (client) => this.onRematch(client));
    // A client whose picture went another way than the room's asks for the log again.
    this.onMessage('log', (client) => this.sendLog(client));
    this.onMessage('*', (client) => this.refuse(client, Refusal.UnknownType));
  }

  seatOf(client) {
    if (this.seats.lime === client.sessionId) return 'lime';
    if (this.seats.aqua === client.sessionId) return 'aqua';
    return null;
  }

  updateGameState() {
    const g = this.game, s = this.state;
    s.seq = this.lines.length;
    s.hash = g.hash;
    s.toMove = g.toMove;
    s.limeGoals = g.limeGoals;
    s.aquaGoals = g.aquaGoals;
  }

  sendLog(client) {
    client.send('log', { lines: this.lines, seq: this.lines.length, hash: this.game.pictureHash(),
                         toMove: this.state.toMove, seat: this.seatOf(client) || 'watcher',
                         room: this.roomId });
  }

  refuse(client, reason) {
    client.send('refused', { reason });
    if (!this.refusedOnce.has(client.sessionId)) {
      // One line per client that sends what the room refuses, however often it does.
      this.refusedOnce.add(client.sessionId);
      config.log(`room ${this.roomId}: refused ${client.sessionId} (${this.seatOf(client) || 'watcher'}): ${reason}`);
    }
  }

  onInput(client, line) {
    if (typeof line !== 'string') return this.refuse(client, Refusal.NotAString);
    if (Buffer.byteLength(line) > MAX_LINE_BYTES) return this.refuse(client, Refusal.TooLong);
    if (/[\x00-\x1f\x7f]/.test(line)) return this.refuse(client, Refusal.Malformed);
    if (this.state.ended) return this.refuse(client, Refusal.Ended);
    const seat = this.seatOf(client);
    if (!seat) return this.refuse(client, Refusal.Watcher);
    switch (this.game.apply(line, seat)) {
      case Verdict.Accepted: break;
      case Verdict.Malformed: return this.refuse(client, Refusal.Malformed);
      case Verdict.NotAnInput: return this.refuse(client, Refusal.NotAnInput);
      default: return this.refuse(client, Refusal.NotYourTurn);
    }
    this.lines.push(this.game.line);
    this.updateGameState();
    this.broadcast('input', { seq: this.state.seq, line: this.game.line, hash: this.state.hash,
                              toMove: this.state.toMove });
  }

  onJoin(client, options = {}) {
    let seat = null;
    if (this.seatKeys) {
      for (const side of ['lime', 'aqua']) {
        if (!this.seats[side] && typeof options.key === 'string' && options.key === this.seatKeys[side]) seat = side;
      }
    } else if (!this.seats.lime) {
      seat = 'lime';
    } else if (!this.seats.aqua && !this.state.ended) {
      seat = 'aqua';
    }
    if (seat) {
      this.seats[seat] = client.sessionId;
      this.state[`${seat}Connected`] = true;
    } else {
      this.state.watchers += 1;
    }
    this.sendLog(client);
  }

  onDrop(client, code) {
    const seat = this.seatOf(client);
    if (!seat) return;
    this.state[`${seat}Connected`] = false;
    if (this.state.ended) return;
    if (KICKED.has(code)) {
      this.dropped.set(client.sessionId, 'kicked');
      config.log(`room ${this.roomId}: ${seat} ${client.sessionId} disconnected for bad input (close code ${code})`);
      return;
    }
    this.dropped.set(client.sessionId, 'held');
    this.state[`${seat}Held`] = config.holdSeconds;
    this.startCountdown();
    this.allowReconnection(client, config.holdSeconds);
  }

  onReconnect(client) {
    const seat = this.seatOf(client);
    this.dropped.delete(client.sessionId);
    if (seat) {
      this.state[`${seat}Connected`] = true;
      this.state[`${seat}Held`] = 0;
    }
    this.sendLog(client);
  }

  onLeave(client, code) {
    const seat = this.seatOf(client);
    const how = this.dropped.get(client.sessionId);
    this.dropped.delete(client.sessionId);
    this.refusedOnce.delete(client.sessionId);
    if (!seat) {
      this.state.watchers = Math.max(0, this.state.watchers - 1);
      return;
    }
    this.state[`${seat}Connected`] = false;
    this.state[`${seat}Held`] = 0;
    if (this.state.ended) return;
    const why = how === 'held' ? 'lost the connection' : how === 'kicked' ? 'was disconnected'
      : code === CloseCode.CONSENTED ? 'left the match' : 'left the match';
    this.end(`${title(seat)} ${why}: ${other(seat)} wins by abandonment.`, other(seat));
  }

  // Counts the held seats' seconds down for the pages' "waiting" message; the seat itself is
  // held by allowReconnection's own timer.
  startCountdown() {
    if (this.countdown) return;
    this.countdown = this.clock.setInterval(() => {
      let any = false;
      for (const side of ['lime', 'aqua']) {
        const key = `${side}Held`;
        if (this.state[key] > 0) this.state[key] -= 1;
        any ||= this.state[key] > 0;
      }
      if (!any) {
        this.countdown.clear();
        this.countdown = null;
      }
    }, 1000);
  }

  async onRematch(client) {
    const seat = this.seatOf(client);
    if (!seat || this.state.ended || !this.state.limeConnected || !this.state.aquaConnected) {
      return this.refuse(client, seat ? Refusal.NoRematch : Refusal.Watcher);
    }
    this.state[`${seat}Rematch`] = true;
    if (!this.state.limeRematch || !this.state.aquaRematch || this.rematching) return;
    this.rematching = true;
    // Sides swapped: the new room's lime seat is for this room's aqua player, and back.
    const keys = { lime: randomBytes(12).toString('hex'), aqua: randomBytes(12).toString('hex') };
    const next = await matchMaker.createRoom(ROOM_NAME, { seatKeys: keys });
    for (const c of this.clients) {
      const mine = this.seatOf(c);
      c.send('rematch', mine ? { room: next.roomId, key: keys[other(mine)], seat: other(mine) }
                             : { room: next.roomId });
    }
    this.end(`Rematch: the match goes on in room ${next.roomId}.`, '');
  }

  end(result, winner) {
    if (this.state.ended) return;
    Object.assign(this.state, { ended: true, result });
    this.broadcast('ended', { reason: result, winner });
    this.countdown?.clear();
    this.countdown = null;
    this.clock.setTimeout(() => this.disconnect(), CLOSE_DELAY_MS);
  }

  onDispose() {
    this.countdown?.clear();
    this.game?.free();
    this.game = null;
  }
}
