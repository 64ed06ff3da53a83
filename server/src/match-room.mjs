// One online match: room name `match`. The room holds the authoritative game (one instance of
// the process's core module) and its log, a replay script whose first line is `key F2`. Every
// input is checked here, applied to the room's game first, then sent to every client, which
// applies it to its own game in the same order.
//
// Three kinds of match share this room (seating.mjs decides who sits where): an invite (the opener
// plays lime, the first link opener aqua), a challenge (posted by one player, accepted by
// another, sides drawn at random) and a match the queue paired. Everyone else watches. A seat
// whose connection drops is held for `holdSeconds`; a seat left on purpose, not reclaimed in
// time, or lost for bad input ends the match, and the side that stayed wins by abandonment.
// Time controls, the first-turn limit and goals to win end a match too (clock.mjs keeps time).
import { randomInt } from 'node:crypto';
import { CloseCode, ErrorCode, Protocol, Room, ServerError, getMessageBytes, matchMaker } from '@colyseus/core';
import { schema, t } from '@colyseus/schema';
import { claim, release, renew, RENEW_MS } from './claims.mjs';
import { guarded, isPlainObject, matchOptions } from './client-input.mjs';
import { MatchClock } from './clock.mjs';
import { Verdict } from './game-core.mjs';
import { NAME_RULE, PLAYER_RULE, cleanName, validPlayer } from './identity.mjs';
import * as metrics from './metrics.mjs';
import { listing } from './lists.mjs';
import { MatchRecords, identify, occupant, rateable } from './match-records.mjs';
import { quiet } from './quiet-room.mjs';
import { ResumeRefusal, resumeMatch } from './resume.mjs';
import { MatchChat } from './chat.mjs';
import { openRooms } from './fence.mjs';
import { DEFAULT_REMATCH_SECONDS, offerRematch } from './rematch.mjs';
import { give, take } from './room-options.mjs';
import { seatFor } from './seating.mjs';

export const ROOM_NAME = 'match';
export const DEFAULT_HOLD_SECONDS = 60;
export const DEFAULT_MAX_LINES = 10000;
// A line is a replay-script line: short, on one line.
export const MAX_LINE_BYTES = 64;
// More than this many messages in a second disconnects the client. A held arrow key's
// auto-repeat (about 30 a second) stays well under it; the page itself sends at most 20.
export const MAX_MESSAGES_PER_SECOND = 60;
// Watchers of one match. The room's places (connections and the seat reservations of joins on
// their way) are many more: the reservations of joins that never come (each holds its place
// for Colyseus's 15 seconds, and an address makes CORVANTA_JOINS_PER_MINUTE) keep no player
// out of its own seat.
export const MAX_WATCHERS = 62;
const MAX_CLIENTS = 512;
// Room codes: letters and digits that cannot be mistaken for one another (no 0/O, 1/I/L).
const CODE_ALPHABET = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
const CODE_LENGTH = 6;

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
  limeName: t.string(),
  aquaName: t.string(),
  kind: t.string(),           // 'invite', 'challenge' (open), 'match' (accepted, or paired) or 'computer'
  listed: t.boolean(),        // shown in the lobby's lists
  timeControl: t.string(),    // '' for none
  goalsToWin: t.uint8(),      // 0: no limit
  limeClockMs: t.uint32(),    // ms left at the last update
  aquaClockMs: t.uint32(),
  clockRunning: t.boolean(),  // the side to move's clock runs since the last update
  firstTurnMs: t.uint32(),    // ms left for the side to move's first input (0: made, or no limit)
  abortable: t.boolean(),     // not both sides have made an input yet
  rated: t.boolean(),         // the result moves both players' ratings
  limeGuest: t.boolean(),     // the side is played by someone not signed in
  aquaGuest: t.boolean(),
  limeRating: t.float64(),    // a signed-in player's rating as the match began (0: a guest)
  aquaRating: t.float64(),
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
  NotResignable: 'there is no match in play to resign',
  NotStarted: 'the match has not started',
  NotAbortable: 'both sides have moved: the match can no longer be aborted',
  NotKept: 'the server could not keep the input: send it again',
  Moved: 'this match goes on in another room: joining it there',
  Hostile: 'no message carries __proto__, constructor or prototype',
  NoComputerRematch: 'there is no rematch against the computer: open a new match',
});

// Why a join or a create is refused (the error the client's promise rejects with).
export const JoinRefusal = Object.freeze({
  Option: 'No such option.',
  TimeControl: 'No such time control.',
  GoalsToWin: 'Goals to win are 0, 1, 3 or 5.',
  Identity: 'A challenge needs a name and a player id.',
  ChallengeOpen: 'You have an open challenge already.',
  Key: ResumeRefusal.Key,
  SeatInPlay: 'This seat is in play on another connection.',
  Watchers: `This match has as many watchers as it takes (${MAX_WATCHERS}).`,
});
const MAX_TEXT = 64;  // a code or a key
export const GOALS_TO_WIN = [0, 1, 3, 5];

// Close codes of a client the server disconnected for what it sent: its seat is not held.
// The close code of a room that no longer holds its match (superseded()).
export const MOVED = 4020;
const KICKED = new Set([CloseCode.WITH_ERROR, 1002, 1003, 1007, 1009]);

const other = (side) => (side === 'lime' ? 'aqua' : 'lime');
const title = (side) => side[0].toUpperCase() + side.slice(1);

// Set once per process by the server before any room opens.
let config = null;
// `seatComputerAgain(room)`: seats the computer of a computer match opened again (computer-seat.mjs).
export function configureMatches({ core, records, holdSeconds = DEFAULT_HOLD_SECONDS, log = console.log,
                                   timeControls = [], goalsToWin = 0, firstTurnSeconds = 30,
                                   rematchSeconds = DEFAULT_REMATCH_SECONDS, maxLines = DEFAULT_MAX_LINES,
                                   seatComputerAgain = null }) {
  config = { core, records, holdSeconds, log, timeControls: new Map(timeControls.map((tc) => [tc.name, tc])),
             goalsToWin, firstTurnSeconds, rematchSeconds, maxLines, seatComputerAgain };
}

const refuseJoin = (message) => { throw new ServerError(ErrorCode.APPLICATION_ERROR, message); };

async function unusedCode() {
  for (;;) {
    let code = '';
    for (let i = 0; i < CODE_LENGTH; ++i) code += CODE_ALPHABET[randomInt(CODE_ALPHABET.length)];
    if (!(await matchMaker.driver.findOne({ roomId: code }))) return code;
  }
}

// What a create or join may carry, checked at the matchmaking request before any room is made:
// answers a fresh object of the client's own options, or throws the refusal.
export function checkOptions(raw) {
  const o = matchOptions(raw, refuseJoin, JoinRefusal.Option);
  if (o.name !== undefined && cleanName(o.name) === null) refuseJoin(NAME_RULE);
  if (o.player !== undefined && !validPlayer(o.player)) refuseJoin(PLAYER_RULE);
  if (o.timeControl !== undefined && o.timeControl !== '' && !config.timeControls.has(o.timeControl)) refuseJoin(JoinRefusal.TimeControl);
  if (o.goalsToWin !== undefined && !GOALS_TO_WIN.includes(o.goalsToWin)) refuseJoin(JoinRefusal.GoalsToWin);
  for (const text of ['resume', 'key']) {
    if (o[text] !== undefined && (typeof o[text] !== 'string' || o[text].length > MAX_TEXT)) refuseJoin(JoinRefusal.Option);
  }
  if (o.resume !== undefined && o.key === undefined) refuseJoin(JoinRefusal.Key);
  for (const flag of ['listed', 'challenge', 'accept', 'watch', 'rated']) {
    if (o[flag] !== undefined && typeof o[flag] !== 'boolean') refuseJoin(JoinRefusal.Option);
  }
  if ((o.challenge || o.accept) && (o.name === undefined || o.player === undefined)) refuseJoin(JoinRefusal.Identity);
  return o;
}

export class MatchRoom extends guarded(Room) {
  maxClients = MAX_CLIENTS;
  maxMessagesPerSecond = MAX_MESSAGES_PER_SECOND;

  // Who joins comes from the session cookie of the matchmaking request.
  static async onAuth(token, options, context) {
    checkOptions(options);
    return identify(config.records, context?.headers);
  }

  async onCreate(merged = {}) {
    // A room the server opens gets its options apart from anything a client sent; a client's
    // create gets its body, read again here key by key.
    const given = await take(this.presence, merged).catch(() => refuseJoin(JoinRefusal.Option));
    const options = given ?? checkOptions(merged);
    this.roomId = await unusedCode();
    // Private until there is something to list: lists never show a room nobody can play in.
    await this.setPrivate(true);
    this.game = config.core.newGame();
    this.lines = ['key F2'];
    this.seats = { lime: null, aqua: null };  // session ids
    // A rematch reserves both seats for the keys the previous room handed its players.
    this.seatKeys = isPlainObject(given?.seatKeys) ? given.seatKeys : null;
    this.dropped = new Map();  // session id -> 'held' | 'kicked'
    this.refusedOnce = new Set();
    this.watcherIds = new Set();
    this.state = new MatchState();
    Object.assign(this.state, {
      limeConnected: false, aquaConnected: false, limeHeld: 0, aquaHeld: 0,
      holdSeconds: config.holdSeconds, limeRematch: false, aquaRematch: false, watchers: 0,
      ended: false, result: '', rated: false, limeGuest: false, aquaGuest: false, limeRating: 0, aquaRating: 0,
    });
    // No timers of its own while nobody plays: patches go out with the changes, the clock ticks
    // at its deadlines.
    quiet(this);
    this.records = new MatchRecords(config.records.archive, config.log);
    this.records.onSuperseded = () => this.superseded();
    this.chat = new MatchChat({ keep: (m) => this.keepChat(m) });
    if (options.resume !== undefined) {
      await resumeMatch(this, { code: options.resume, key: options.key },
                        { core: config.core, archive: config.records.archive, holdSeconds: config.holdSeconds });
      if (this.state.kind === 'computer') await config.seatComputerAgain?.(this);
    } else {
      this.setUp(options, given ?? {});
    }
    // Only a room that was made: a refused one never reaches onDispose.
    openRooms.add(this);
    this.updateGameState();

    this.onMessage('input', (client, line) => this.onInput(client, line));
    this.onMessage('rematch', (client) => this.onRematch(client));
    this.onMessage('abort', (client) => this.onAbort(client));
    this.onMessage('resign', (client) => this.onResign(client));
    this.onMessage('chat', (client, text) => this.onChat(client, text));
    this.onMessage('chatWatchers', (client, on) => this.chat.watchers(this, client, on));
    // A client whose picture went another way than the room's asks for the log again.
    this.onMessage('log', (client) => this.askLog(client));
    // A page that heard nothing for a while asks whether the connection still carries.
    this.onMessage('ping', (client) => client.send('pong'));
    this.onMessage('*', (client) => this.refuse(client, Refusal.UnknownType));
  }

  // The kind of match, its names, time control and goals to win, from the options that made it:
  // `o` a client's, `given` the server's own (a pairing or a rematch). A room opened again from
  // the store (resume.mjs) gives only the server's.
  setUp(o, given = o) {
    let kind = 'invite', listed = o.listed === true, timeControl = o.timeControl || '';
    let goalsToWin = o.goalsToWin ?? 0, names = { lime: '', aqua: '' };
    this.paired = null;
    this.challenge = null;
    // Rated when this is true and both players are signed in; an invite also needs the first
    // link opener to ask for it.
    this.ratedAsked = o.rated === true;
    if (isPlainObject(given.paired)) {
      // Made by the queue for two players it reserved seats for.
      kind = 'match'; listed = true; goalsToWin = config.goalsToWin; timeControl = given.paired.timeControl || '';
      this.paired = { lime: given.paired.lime.sessionId, aqua: given.paired.aqua.sessionId };
      names = { lime: given.paired.lime.name, aqua: given.paired.aqua.name };
      this.ratedAsked = true;
    } else if (isPlainObject(given.carry)) {
      // A rematch: the same match with the sides swapped.
      ({ kind, listed, timeControl, goalsToWin } = given.carry);
      names = { lime: given.carry.aquaName, aqua: given.carry.limeName };
      this.ratedAsked = given.carry.rated === true;
    } else if (isPlainObject(given.computer)) {
      // Against the computer (computer-seat.mjs seats it): never listed, started as a friendly
      // invite is, rated when its player is signed in.
      kind = 'computer';
      timeControl = given.computer.timeControl || '';
      goalsToWin = given.computer.goalsToWin ?? 0;
      this.ratedAsked = true;
    } else if (o.challenge === true) {
      kind = 'challenge'; listed = true; goalsToWin = config.goalsToWin;
      this.challenge = { player: o.player, state: 'waiting' };
      this.ratedAsked = true;
    }
    const tc = config.timeControls.get(timeControl);
    // Every match but a friendly invite with no clocks gives a side only so long to start.
    const friendly = kind === 'invite' || kind === 'computer';
    const firstTurn = tc || !friendly ? config.firstTurnSeconds * 1000 : 0;
    this.timer = new MatchClock({ baseMs: tc?.baseMs ?? 0, incrementMs: tc?.incrementMs ?? 0, firstTurnMs: firstTurn });
    // Inputs wait for both players, except in a friendly invite with no clocks (as it always
    // was), and in a paired match, whose players were both there when it was made: its
    // first-turn limit runs from the start, so a player who never comes loses nothing.
    this.started = (friendly && !tc) || this.paired !== null;
    Object.assign(this.state, { kind, listed, timeControl, goalsToWin, limeName: names.lime, aquaName: names.aqua });
    if (this.paired) this.timer.begin(this.game.toMove);
    this.updateClockState();
    this.scheduleDeadline();
    if (this.paired) {
      // The queue knows who it paired: the match is kept from now, even if a player never comes.
      for (const side of ['lime', 'aqua']) this.seatPlayer(side, given.paired[side].who, given.paired[side].name);
      this.startRecords();
    }
  }

  // Who plays `side`: a signed-in player (`auth` from onAuth) under the account's name, or a
  // guest under the name it gave, shown as a guest.
  seatPlayer(side, auth, name) {
    const who = occupant(auth, name);
    this.records.took(side, who);
    this.showSeat(side, who);
  }

  showSeat(side, who) {
    const player = who?.playerId != null;
    Object.assign(this.state, { [`${side}Name`]: (player ? who.name : who?.guest) ?? '', [`${side}Guest`]: !player,
                                [`${side}Rating`]: player ? who.rating ?? 0 : 0 });
  }

  // The match starts in the store; its players get their seat keys once it is kept.
  startRecords() {
    const r = this.records, s = this.state;
    if (r.starting) return;
    r.rated = s.rated = this.ratedAsked && rateable(r.who.lime, r.who.aqua);
    r.start(this.roomId, { timeControl: s.timeControl || null, goalsToWin: s.goalsToWin, kind: s.kind, listed: s.listed })
      .then((kept) => {
        if (!kept) return this.end('The match was called off: the server could not keep it.', '', 'abort');
        // A player who got the log before the match was kept gets it again, with the key.
        for (const c of this.clients) if (this.seatOf(c) && c.userData?.gotLog && !c.userData.hasKey) this.sendLog(c);
      });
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

  updateClockState() {
    Object.assign(this.state, this.timer.snapshot());
  }

  // The lobby's entry for this room, when it is listed.
  updateListing() {
    const s = this.state;
    if (!s.listed || s.ended) return;
    const entry = listing({ kind: s.kind === 'challenge' ? 'challenge' : 'match', timeControl: s.timeControl,
                            goalsToWin: s.goalsToWin, limeName: s.limeName, aquaName: s.aquaName,
                            limeGoals: s.limeGoals, aquaGoals: s.aquaGoals, watchers: s.watchers,
                            rated: s.rated, limeGuest: s.limeGuest, aquaGuest: s.aquaGuest });
    const text = JSON.stringify(entry);
    if (text === this.listedAs) return;
    this.listedAs = text;
    this.setMetadata(entry).catch((e) => config.log(`room ${this.roomId}: listing not updated: ${e.message}`));
  }

  async show() {
    if (!this.state.listed || this.state.ended) return;
    this.updateListing();
    await this.setPrivate(false);
  }

  // `settled`: no input is between the game and the log (the game runs ahead of the log while
  // the store keeps an input).
  sendLog(client, settled = false) {
    const seat = this.seatOf(client);
    // The seat key goes to its player alone: with it the player sits down again wherever the
    // match goes on.
    const key = seat && this.records.keys?.[seat];
    client.userData = { ...client.userData, gotLog: true, hasKey: !!key, answered: null };
    if (!seat) return client.enqueueRaw(this.watchersLog(settled));
    client.send('log', { lines: this.lines, seq: this.lines.length, hash: this.game?.pictureHash() ?? this.finalHash,
                         toMove: this.state.toMove, seat,
                         room: this.roomId, ...(key ? { key } : {}), ...(this.endedAs ? { ended: this.endedAs } : {}) });
  }

  // Every watcher's log of a state is the same message: made once (the hash and the encoding
  // of thousands of lines), however many watchers ask; kept only when made `settled`.
  watchersLog(settled) {
    const at = `${this.lines.length}:${!!this.endedAs}`;
    if (this.watchersLogAt === at) return this.watchersLogBytes;
    const bytes = getMessageBytes.raw(Protocol.ROOM_DATA, 'log', {
      lines: this.lines, seq: this.lines.length, hash: this.game?.pictureHash() ?? this.finalHash,
      toMove: this.state.toMove, seat: 'watcher', room: this.roomId, ...(this.endedAs ? { ended: this.endedAs } : {}) });
    if (settled) [this.watchersLogAt, this.watchersLogBytes] = [at, bytes];
    return bytes;
  }

  // A log asked for: answered once per state the client has not been answered (the log it got
  // on joining does not count: a page asks once its handlers are there). Asked again for the
  // same lines, seat and key, it is ignored: the answer would be the one it has. Answered in
  // turn with the inputs, so that its lines and its hash agree.
  askLog(client) {
    return this.records.inOrder(() => {
      if ((!this.game && !this.endedAs) || !this.clients.includes(client)) return;
      const seat = this.seatOf(client);
      const at = `${this.lines.length}:${seat}:${!!(seat && this.records.keys?.[seat])}`;
      if (client.userData?.answered === at) return;
      this.sendLog(client, true);
      client.userData.answered = at;
    });
  }

  refuse(client, reason) {
    metrics.refused(reason);
    client.send('refused', { reason });
    if (!this.refusedOnce.has(client.sessionId)) {
      // One line per client that sends what the room refuses, however often it does.
      this.refusedOnce.add(client.sessionId);
      config.log(`room ${this.roomId}: refused ${client.sessionId} (${this.seatOf(client) || 'watcher'}): ${reason}`);
    }
  }

  // Inputs are taken one at a time, each kept in the store before the next is looked at.
  onInput(client, line) {
    return this.records.inOrder(() => this.takeInput(client, line));
  }

  async takeInput(client, line) {
    if (typeof line !== 'string') return this.refuse(client, Refusal.NotAString);
    if (Buffer.byteLength(line) > MAX_LINE_BYTES) return this.refuse(client, Refusal.TooLong);
    if (/[\x00-\x1f\x7f]/.test(line)) return this.refuse(client, Refusal.Malformed);
    // A deadline passed that the room's clock has not ticked to yet ends the match first.
    if (this.timer.expired()) this.onDeadline();
    if (this.state.ended) return this.refuse(client, Refusal.Ended);
    const seat = this.seatOf(client);
    if (!seat) return this.refuse(client, Refusal.Watcher);
    if (!this.started) return this.refuse(client, Refusal.NotStarted);
    switch (this.game.apply(line, seat)) {
      case Verdict.Accepted: break;
      case Verdict.Malformed: return this.refuse(client, Refusal.Malformed);
      case Verdict.NotAnInput: return this.refuse(client, Refusal.NotAnInput);
      default: return this.refuse(client, Refusal.NotYourTurn);
    }
    // Nobody sees an input the store has not kept; one it refused is taken back.
    const clocks = this.timer.save();
    this.timer.input(seat, this.game.toMove);
    if (!this.records.starting) this.startRecords();
    const kept = await this.records.keep(this.lines.length - 1, this.game.line, this.timer.clocks());
    if (!this.game) return;  // the room closed meanwhile
    if (!kept) {
      this.timer.restore(clocks);
      this.rebuildGame();
      return this.refuse(client, Refusal.NotKept);
    }
    this.lines.push(this.game.line);
    this.updateGameState();
    this.broadcast('input', { seq: this.state.seq, line: this.game.line, hash: this.state.hash,
                              toMove: this.state.toMove });
    this.afterInput(seat);
    this.atLargest();
  }

  // The largest match a room keeps: the input that brings the log to it ends the match with
  // its score, the side ahead the winner, a level score a draw.
  atLargest() {
    if (this.state.ended || this.lines.length < config.maxLines) return;
    const { limeGoals, aquaGoals } = this.state;
    const winner = limeGoals > aquaGoals ? 'lime' : aquaGoals > limeGoals ? 'aqua' : '';
    const score = `${limeGoals}:${aquaGoals}`;
    this.end(`The match reached its largest size (${config.maxLines} lines): ` +
             `${winner ? `${title(winner)} wins ${score}.` : `a draw at ${score}.`}`, winner, 'limit');
  }

  // The clocks, the lists and goals to win after an accepted input of `seat`.
  afterInput(seat) {
    metrics.input();
    this.updateClockState();
    this.scheduleDeadline();
    this.updateListing();
    const { limeGoals, aquaGoals, goalsToWin } = this.state;
    if (goalsToWin > 0 && Math.max(limeGoals, aquaGoals) >= goalsToWin) {
      const winner = limeGoals > aquaGoals ? 'lime' : 'aqua';
      this.end(`${title(winner)} wins ${limeGoals}:${aquaGoals}.`, winner, 'goals');
    }
    this.computer?.turn();
  }

  rebuildGame() {
    const game = config.core.newGame();
    if (this.lines.length > 1) game.replay(this.lines.slice(1).join('\n'));
    this.game.free();
    this.game = game;
  }

  scheduleDeadline() {
    this.deadline?.clear();
    const d = this.timer.deadline();
    this.deadline = d ? this.clock.setTimeout(() => this.onDeadline(), Math.max(0, d.inMs)) : null;
  }

  onDeadline() {
    if (this.state.ended) return;
    const d = this.timer.expired();
    if (!d) return this.scheduleDeadline();
    if (d.how === 'start') this.end(`The match was aborted: ${d.side} did not start.`, '', 'abort');
    else this.end(`${title(d.side)} ran out of time: ${other(d.side)} wins.`, other(d.side), 'time');
  }

  onAbort(client) {
    const seat = this.seatOf(client);
    if (!seat) return this.refuse(client, Refusal.Watcher);
    if (this.timer.expired()) this.onDeadline();
    if (this.state.ended) return this.refuse(client, Refusal.Ended);
    if (this.challenge?.state === 'open') return this.refuse(client, Refusal.NotStarted);
    if (!this.timer.abortable) return this.refuse(client, Refusal.NotAbortable);
    this.end(`The match was aborted by ${seat}.`, '', 'abort');
  }

  async onJoin(client, options = {}) {
    const o = checkOptions(options);
    if (o.key !== undefined && o.watch !== true) {
      const side = await this.records.sideOfKey(o.key);
      if (side) return this.seatByKey(client, side);
      if (!this.seatKeys || !Object.values(this.seatKeys).includes(o.key)) refuseJoin(JoinRefusal.Key);
    }
    const to = seatFor({ seats: this.seats, paired: this.paired, seatKeys: this.seatKeys, challenge: this.challenge,
                         ended: this.state.ended }, client.sessionId, o);
    if (to.refuse) refuseJoin(to.refuse);
    if (to.challenger) return this.openChallenge(client, o);
    if (to.accept) return this.acceptChallenge(client, o);
    const seat = to.seat;
    if (seat) {
      this.seats[seat] = client.sessionId;
      this.state[`${seat}Connected`] = true;
      if (!this.paired) {
        this.seatPlayer(seat, client.auth, this.seatKeys || o.name === undefined ? this.state[`${seat}Name`] : cleanName(o.name));
      }
      if (seat === 'aqua' && this.state.kind === 'invite' && !this.seatKeys) this.ratedAsked &&= o.rated === true;
      if (this.seats.lime && this.seats.aqua) this.bothSeated();
      // The key comes with the log when the match is being kept.
      await this.records.starting;
    } else {
      if (this.watcherIds.size >= MAX_WATCHERS) refuseJoin(JoinRefusal.Watchers);
      this.watcherIds.add(client.sessionId);
      client.userData = { ...client.userData, name: (o.name !== undefined && cleanName(o.name)) || '' };
      this.state.watchers = this.watcherIds.size;
      this.updateListing();
    }
    this.sendLog(client);
    this.chat.joined(this, client);
  }

  // Both seats are taken for the first time: the match begins, and shows in the lists.
  bothSeated() {
    if (this.seatedOnce || this.state.ended) return;
    this.seatedOnce = true;
    this.started = true;
    this.resumeHold?.clear();
    this.timer.begin(this.game.toMove);
    this.updateClockState();
    this.scheduleDeadline();
    this.startRecords();
    this.show().catch((e) => config.log(`room ${this.roomId}: not listed: ${e.message}`));
    this.computer?.turn();
  }

  // A player back with the seat key: the seat is theirs again, also when it is held for a
  // connection that dropped.
  seatByKey(client, side) {
    const holder = this.seats[side];
    if (holder && holder !== client.sessionId && !this.dropped.has(holder)) refuseJoin(JoinRefusal.SeatInPlay);
    this.dropped.delete(holder);
    this.seats[side] = client.sessionId;
    Object.assign(this.state, { [`${side}Connected`]: true, [`${side}Held`]: 0 });
    if (this.seats.lime && this.seats.aqua) this.bothSeated();
    this.sendLog(client);
    this.chat.joined(this, client);
  }

  // The hold of a match opened again is over: a side whose player did not come back loses.
  notBack() {
    const gone = ['lime', 'aqua'].filter((side) => !this.seats[side]);
    if (gone.length === 2) return this.end('The match was called off: nobody came back.', '', 'abort');
    if (gone.length === 1) this.end(`${title(gone[0])} did not come back: ${other(gone[0])} wins by abandonment.`, other(gone[0]), 'abandonment');
  }

  async openChallenge(client, o) {
    // One open challenge per player, across every process.
    if (!(await claim(this.presence, 'challenge', o.player))) refuseJoin(JoinRefusal.ChallengeOpen);
    this.challenge.state = 'open';
    this.challenge.claimed = true;
    this.renewal = this.clock.setInterval(() => renew(this.presence, 'challenge', this.challenge.player), RENEW_MS);
    this.seats.lime = client.sessionId;
    this.state.limeConnected = true;
    this.seatPlayer('lime', client.auth, cleanName(o.name));
    this.sendLog(client);
    await this.show();
  }

  async acceptChallenge(client, o) {
    this.challenge.state = 'taken';
    this.releaseChallenge();
    const challenger = this.seats.lime, challengerWho = this.records.who.lime;
    // Sides drawn at random.
    const accepterSide = randomInt(2) ? 'lime' : 'aqua';
    this.seats[accepterSide] = client.sessionId;
    this.seats[other(accepterSide)] = challenger;
    Object.assign(this.state, { kind: 'match', limeConnected: true, aquaConnected: true });
    this.records.took(other(accepterSide), challengerWho);
    this.showSeat(other(accepterSide), challengerWho);
    this.seatPlayer(accepterSide, client.auth, cleanName(o.name));
    this.bothSeated();
    this.updateListing();
    await this.records.starting;
    // The challenger learns its side (with its key, unless the log with the key went out already).
    const c = this.clients.find((x) => x.sessionId === challenger);
    if (c && !c.userData?.hasKey) this.sendLog(c);
    this.sendLog(client);
  }

  releaseChallenge() {
    if (!this.challenge?.claimed) return;
    this.challenge.claimed = false;
    this.renewal?.clear();
    release(this.presence, 'challenge', this.challenge.player);
  }

  onDrop(client, code) {
    const seat = this.seatOf(client);
    // A room that lost its match holds no seat: its players are on their way to the other.
    if (!seat || this.records.superseded) return;
    this.state[`${seat}Connected`] = false;
    // After the end the seat is held while the room waits for a rematch (a reload comes back to it).
    if (this.state.ended) {
      if (!KICKED.has(code)) this.allowReconnection(client, config.rematchSeconds);
      return;
    }
    // A challenger who drops withdraws (onLeave follows).
    if (this.challenge?.state === 'open') return;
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
    this.chat.joined(this, client);
  }

  onLeave(client, code) {
    const seat = this.seatOf(client);
    const how = this.dropped.get(client.sessionId);
    this.dropped.delete(client.sessionId);
    this.refusedOnce.delete(client.sessionId);
    this.chat.forget(client);
    if (!seat) {
      // Also a joiner that was refused: it never counted.
      if (this.watcherIds.delete(client.sessionId)) {
        this.state.watchers = this.watcherIds.size;
        this.updateListing();
      }
      return;
    }
    this.state[`${seat}Connected`] = false;
    this.state[`${seat}Held`] = 0;
    if (this.state.ended) return;
    if (this.challenge?.state === 'open') return this.withdraw();
    const why = how === 'held' ? 'lost the connection' : how === 'kicked' ? 'was disconnected'
      : code === CloseCode.CONSENTED ? 'left the match' : 'left the match';
    this.end(`${title(seat)} ${why}: ${other(seat)} wins by abandonment.`, other(seat), 'abandonment');
  }

  // The challenger left before anyone accepted: the challenge goes, with no result.
  withdraw() {
    this.challenge.state = 'withdrawn';
    this.releaseChallenge();
    this.state.ended = true;
    this.stopTime();
    this.setPrivate(true).catch(() => {}).then(() => this.disconnect());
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

  // After the end only, for both players still here (rematch.mjs).
  async onRematch(client) {
    const seat = this.seatOf(client);
    if (!seat) return this.refuse(client, Refusal.Watcher);
    if (this.state.kind === 'computer') return this.refuse(client, Refusal.NoComputerRematch);
    const refused = await offerRematch(this, matchMaker, ROOM_NAME, seat);
    if (refused) this.refuse(client, refused);
  }

  // A player gives the match up: the other side wins, rated as any result.
  onResign(client) {
    const seat = this.seatOf(client);
    if (!seat) return this.refuse(client, Refusal.Watcher);
    if (this.timer.expired()) this.onDeadline();
    if (this.state.ended) return this.refuse(client, Refusal.Ended);
    if (!this.started || !this.seats.lime || !this.seats.aqua || this.challenge?.state === 'open') {
      return this.refuse(client, Refusal.NotResignable);
    }
    this.end(`${title(seat)} resigned: ${other(seat)} wins.`, other(seat), 'resign');
  }

  onChat(client, text) {
    const seat = this.seatOf(client);
    const who = seat ? this.records.who[seat] : client.auth;
    const guest = who?.playerId == null;
    const name = seat ? this.state[`${seat}Name`] : guest ? client.userData?.name ?? '' : who.name;
    this.chat.say(this, client, text, { seat, guest, name });
  }

  // A players' message goes with the match in the store, once it is kept there.
  keepChat(message) {
    const seq = this.chatSeq = (this.chatSeq ?? -1) + 1;
    return Promise.resolve(this.records.starting).then((kept) => kept && config.records.chat?.add(this.roomId, seq, message, this.records.holder))
      .catch((e) => this.records.lost(e) || config.log(`room ${this.roomId}: chat not kept: ${e.message}`));
  }

  stopTime() {
    this.timer.stop();
    this.deadline?.clear();
    this.deadline = null;
    this.updateClockState();
  }

  // The store refused a write of this room: the match was opened again in another (this process
  // was cut off meanwhile). This room stops at once, ends nothing and takes nobody; its clients
  // are closed with MOVED, and their pages' way back (rejoin.mjs) finds the room that holds it.
  superseded() {
    this.timer?.stop();
    this.deadline?.clear();
    this.countdown?.clear();
    this.resumeHold?.clear();
    for (const client of this.clients) client.send('refused', { reason: Refusal.Moved });
    try {
      this.disconnect(MOVED);
    } catch {
      // still in onCreate: it throws there, and the room is never made
    }
  }

  end(result, winner, how) {
    if (this.state.ended || this.records.superseded) return;
    // Ended at once for the room (no more inputs); the result is told once the store has it,
    // and the room stays until then, whoever is left in it.
    this.state.ended = true;
    this.autoDispose = false;
    this.stopTime();
    this.releaseChallenge();
    // Off the lists at once, not when the room closes.
    this.setPrivate(true).catch(() => {});
    this.countdown?.clear();
    this.countdown = null;
    this.resumeHold?.clear();
    // After the store has the end (and the ratings it moved); the inputs before it first.
    const { limeGoals, aquaGoals } = this.state;
    this.records.finish({ winner, how, limeGoals, aquaGoals, result }).then((ratings) => {
      if (this.records.superseded) return;
      this.state.result = result;
      // Also in the log of anyone who comes (back) while the room waits for a rematch.
      this.endedAs = { reason: result, winner, how, ...(ratings ? { ratings } : {}) };
      this.broadcast('ended', this.endedAs);
      // The game is done with (every input before the end is in): a room waiting for a rematch
      // holds no game of the process's.
      this.finalHash = this.game?.pictureHash() ?? this.finalHash;
      this.game?.free();
      this.game = null;
      // Open for the rematch window; a room nobody is left in closes at once.
      this.clock.setTimeout(() => this.disconnect(), config.rematchSeconds * 1000);
    });
  }

  // A payload with a prototype key is refused (client-input.mjs's guarded rooms check them).
  onHostileMessage(client) {
    this.refuse(client, Refusal.Hostile);
  }

  onDispose() {
    this.computer?.leave();
    // A match kept but never ended (a paired match whose players never came): the room closes
    // without its players, and the store learns the match is over.
    if (this.records?.complete && !this.state.ended && !this.seats.lime && !this.seats.aqua) {
      this.state.ended = true;
      this.records.finish({ winner: '', how: 'abort', limeGoals: this.state.limeGoals, aquaGoals: this.state.aquaGoals,
                           result: 'The match was called off: its players never came.' });
    }
    openRooms.delete(this);
    this.countdown?.clear();
    this.releaseResume?.();
    this.releaseChallenge();
    this.game?.free();
    this.game = null;
  }
}
