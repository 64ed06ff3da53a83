// Quick pairing: Colyseus's QueueRoom, one room per time control (`joinOrCreate('queue',
// { timeControl, name, player })`, the rooms filtered by timeControl). Two waiting players
// are paired into a new `match` room, sides drawn at random; each gets QueueRoom's `seat`
// message, answers `confirm` and leaves the queue for the match. Leaving the queue is Cancel.
import { randomInt } from 'node:crypto';
import { ErrorCode, QueueRoom, ServerError, matchMaker } from '@colyseus/core';
import { claim, release, renew, RENEW_MS } from './claims.mjs';
import { NAME_RULE, PLAYER_RULE, cleanName, validPlayer } from './identity.mjs';
import { guarded, hostile, isPlainObject } from './client-input.mjs';
import { identify } from './match-records.mjs';
import { give } from './room-options.mjs';

export const QUEUE_NAME = 'queue';
export const Refusal = Object.freeze({
  TimeControl: 'No such time control.',
  Option: 'No such option.',
  Queued: 'You are in a queue already.',
  Second: 'This time control has its queue already: join it.',
});
// Waiting players are looked at again this often (a join pairs at once when it can).
const CYCLE_MS = 500;
// Signed-in players are paired with players of close ratings first: within this many points at
// first, the window widening every second one waits. Guests rank in the middle.
export const WINDOW = 100;
export const WIDEN_PER_SECOND = 50;
export const GUEST_RANK = 1500;

// Whether a waiting player may join a group, by the longest wait of anyone involved.
export function closeEnough(client, group, now = Date.now()) {
  const since = Math.min(client.since ?? now, ...group.clients.map((c) => c.userData?.since ?? now));
  const window = WINDOW + WIDEN_PER_SECOND * Math.floor((now - since) / 1000);
  return Math.abs(client.rank - group.averageRank) <= window;
}

// Set once per process by the server: { timeControls: [{ name }], matchRoom, records }.
let settings = null;
export function configurePairing({ timeControls, matchRoom, records }) {
  settings = { timeControls: new Set(timeControls.map((t) => t.name)), matchRoom, records };
}

// What a client may send to queue; nothing else passes.
const QUEUE_OPTIONS = new Set(['timeControl', 'name', 'player']);

const refuse = (message) => { throw new ServerError(ErrorCode.APPLICATION_ERROR, message); };

export class PairingQueue extends guarded(QueueRoom) {
  maxPlayers = 2;
  cycleTickInterval = CYCLE_MS;
  // A queued page sends `confirm` once.
  maxMessagesPerSecond = 10;
  // The window of ratings widens with the wait instead of pairing anyone after a few cycles.
  maxWaitingCyclesForPriority = undefined;
  compare = (client, group) => closeEnough(client, group);

  // Checked at the matchmaking request, before a queue room can be made for a bad time control.
  // Who queues comes from the session cookie; the match room gets it with the seat.
  static async onAuth(token, options, context) {
    if (!isPlainObject(options) || hostile(options) || Object.keys(options).some((k) => !QUEUE_OPTIONS.has(k))) refuse(Refusal.Option);
    if (!settings.timeControls.has(options.timeControl)) refuse(Refusal.TimeControl);
    if (cleanName(options.name) === null) refuse(NAME_RULE);
    if (!validPlayer(options.player)) refuse(PLAYER_RULE);
    return identify(settings.records, context?.headers);
  }

  async onCreate(options) {
    // Nothing else a client sent decides how the queue works.
    if (!Object.hasOwn(options, 'timeControl') || !settings.timeControls.has(options.timeControl)) refuse(Refusal.TimeControl);
    // One queue per time control, or two players could wait in two queues and never meet:
    // joinOrCreate makes one only when there is none (under Colyseus's lock, across
    // processes); a plain create('queue') must not make a second.
    if (await matchMaker.findOneRoomAvailable(QUEUE_NAME, { timeControl: options.timeControl })) refuse(Refusal.Second);
    this.timeControl = options.timeControl;
    super.onCreate({ matchRoomName: settings.matchRoom, onGroupReady: (group) => this.openMatch(group) });
    this.clock.setInterval(() => {
      for (const c of this.clients) if (c.userData?.claimed) renew(this.presence, 'queued', c.userData.player);
    }, RENEW_MS);
    // Anything but `confirm` is ignored (and not logged line by line).
    this.onMessage('*', () => {});
  }

  async onJoin(client, options) {
    const player = options.player;
    // One place in the queues per player, across every process.
    if (!(await claim(this.presence, 'queued', player))) refuse(Refusal.Queued);
    const who = client.auth;
    const rank = who?.playerId != null ? who.rating : GUEST_RANK;
    this.addToQueue(client, { rank, since: Date.now(), options: { name: cleanName(options.name), player } });
    client.userData.player = player;
    client.userData.claimed = true;
    // Pair now rather than at the next cycle.
    if (this.clients.filter((c) => c.userData && !c.userData.group?.ready).length >= 2) this.reassignMatchGroups();
  }

  onLeave(client) {
    if (client.userData?.claimed) {
      client.userData.claimed = false;
      release(this.presence, 'queued', client.userData.player);
    }
  }

  // The match room gets the pairing apart from anything a client sent (room-options.mjs).
  async openMatch(group) {
    const [a, b] = randomInt(2) ? group.clients : [...group.clients].reverse();
    const seat = (c) => ({ sessionId: c.sessionId, name: c.userData.options.name, who: c.auth });
    const paired = { lime: seat(a), aqua: seat(b), timeControl: this.timeControl };
    return matchMaker.createRoom(settings.matchRoom, await give(this.presence, { paired }));
  }
}
