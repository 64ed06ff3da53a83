// A challenge to one player by name, from their profile: sent over the lobby room, which every
// page keeps a connection to. The challenger's process publishes the offer on the presence's
// channel (Redis when processes share one); the process that holds the named player's lobby
// connection shows it to them and says it did; an offer nobody took up within DELIVER_MS is
// declined for them ("Carla is not online."). On Accept, the accepting side's process opens the
// match with a seat key for each, and both pages enter it.
import { randomBytes, randomInt } from 'node:crypto';
import { matchMaker } from '@colyseus/core';
import { nameKey } from './accounts.mjs';
import { cleanName } from './identity.mjs';
import { identify } from './match-records.mjs';
import { openMatchFor } from './rematch.mjs';
import { online } from './presence.mjs';

const CHANNEL = 'corvanta:direct';
export const DELIVER_MS = 1500;
export const DEFAULT_CHALLENGE_SECONDS = 60;
// A challenger has one challenge waiting at a time, and sends at most this many a minute.
export const PER_MINUTE = 10;
// A player has at most this many challenges waiting for their answer.
export const MAX_WAITING = 5;
const GOALS = [0, 1, 3, 5];
const FIELDS = new Set(['to', 'timeControl', 'goalsToWin', 'rated']);

export const ChallengeRefusal = Object.freeze({
  Payload: 'A challenge is {to, timeControl, goalsToWin, rated}.',
  SignIn: 'Sign in to challenge a player.',
  NoSuchPlayer: 'There is no such player.',
  Self: 'You cannot challenge yourself.',
  TimeControl: 'No such time control.',
  GoalsToWin: 'Goals to win are 0, 1, 3 or 5.',
  Waiting: 'Your challenge is waiting for an answer.',
  Flood: 'You have sent too many challenges: wait a minute.',
  NoSuchChallenge: 'This challenge is no longer open.',
});

let settings = null;
export function configureDirectChallenges({ records, timeControls, matchRoom, challengeSeconds = DEFAULT_CHALLENGE_SECONDS,
                                            log = console.log }) {
  settings = { records, timeControls: new Set(timeControls.map((t) => t.name)), matchRoom,
               challengeMs: challengeSeconds * 1000, log };
}

// The lobby's joiner, from the session cookie of its matchmaking request (a guest without one).
export const identifyLobby = (headers) => (settings ? identify(settings.records, headers) : { guest: true });

// A payload as a client sent it: a plain object of known fields only, nothing of its prototype.
export function plainPayload(value, fields) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  if (Object.getPrototypeOf(value) !== Object.prototype) return null;
  const keys = Object.getOwnPropertyNames(value);
  return keys.every((k) => fields.has(k)) ? value : null;
}

const outgoing = new Map();  // offer id -> { client, room, offer, timer, delivered } (challenger here)
const incoming = new Map();  // offer id -> { room, offer, timer } (challenged player here)
const busy = new Set();      // challengers (player ids) with a challenge waiting
const sentAt = new Map();    // challenger id -> times of its challenges in the last minute
let subscribed = null;
const rooms = new Set();

const describe = (o) => `${o.timeControl ? o.timeControl.replace('+', ' min + ') + ' s' : 'no clock'}` +
  `${o.goalsToWin ? `, ${o.goalsToWin} goal${o.goalsToWin > 1 ? 's' : ''} to win` : ''}`;

function publish(message) {
  return Promise.resolve(matchMaker.presence.publish(CHANNEL, message)).catch((e) => settings.log(`challenge: not published: ${e.message}`));
}

export async function attachLobby(room) {
  rooms.add(room);
  // The process's presence, not the room's: a room's own subscriptions end with it.
  subscribed ||= matchMaker.presence.subscribe(CHANNEL, (m) => heard(m).catch((e) => settings.log(`challenge: ${e.message}`)));
  await subscribed;
}

export function detachLobby(room) {
  rooms.delete(room);
}

// What one process hears of everyone's challenges.
async function heard(m) {
  if (typeof m === 'string') m = JSON.parse(m);
  const out = outgoing.get(m.id);
  switch (m.t) {
    case 'offer': {       for (const room of rooms) {
        const targets = online.clientsOf(room, m.to);
        const waiting = [...incoming.values()].filter((i) => nameKey(i.offer.to) === nameKey(m.to)).length;
        if (targets.length === 0 || waiting >= MAX_WAITING) continue;
        const timer = setTimeout(() => dropIncoming(m.id, 'The challenge expired.'), settings.challengeMs);
        timer.unref();
        incoming.set(m.id, { room, offer: m, timer });
        for (const c of targets) {
          c.send('challenged', { id: m.id, from: m.from, timeControl: m.timeControl, goalsToWin: m.goalsToWin, rated: m.rated,
                                 text: `${m.from} challenges you: ${describe(m)}` });
        }
        await publish({ t: 'delivered', id: m.id });
        return;
      }
      return;
    }
    case 'delivered':
      if (out) out.delivered = true;
      return;
    case 'answer':
      if (!out) return;
      clearTimeout(out.timer);
      outgoing.delete(m.id);
      release(out.offer.fromId);
      if (m.accept) out.client.send('challengeMatch', { id: m.id, room: m.room, key: m.key, seat: m.seat });
      else out.client.send('challengeDeclined', { id: m.id, to: out.offer.to, reason: `${out.offer.to} declined your challenge.` });
      return;
    case 'gone':
      dropIncoming(m.id, m.reason);
      return;
  }
}

function dropIncoming(id, reason) {
  const inc = incoming.get(id);
  if (!inc) return;
  clearTimeout(inc.timer);
  incoming.delete(id);
  for (const c of online.clientsOf(inc.room, inc.offer.to)) c.send('challengeGone', { id, reason });
}

// A challenger's lobby pages may sit on several processes: the minute's count and the one
// challenge waiting are kept in the presence too (Redis when processes share one), so that
// more processes give a challenger no more challenges. Answers a refusal, or null once this
// process holds the challenger's turn (until release()).
const sentKey = (id) => `corvanta:challenges:${id}`;
const waitingKey = (id) => `corvanta:challenging:${id}`;
async function sharedTurn(id) {
  const presence = matchMaker.presence;
  const sent = await presence.incr(sentKey(id));
  if (sent === 1) await presence.expire(sentKey(id), 60);
  if (sent > PER_MINUTE) return ChallengeRefusal.Flood;
  if ((await presence.incr(waitingKey(id))) !== 1) return ChallengeRefusal.Waiting;
  // A process that dies with the turn gives it back by this expiry.
  await presence.expire(waitingKey(id), Math.ceil(settings.challengeMs / 1000) + 10);
  return null;
}

function release(id) {
  if (!busy.delete(id)) return;
  Promise.resolve(matchMaker.presence.del(waitingKey(id))).catch((e) => settings.log(`challenge: ${e.message}`));
}

// Answers a refusal's text, or null once the offer is on its way.
export async function challenge(room, client, payload) {
  const refuse = (reason) => { client.send('challengeRefused', { to: typeof payload?.to === 'string' ? payload.to.slice(0, 20) : '', reason }); return reason; };
  const o = plainPayload(payload, FIELDS);
  if (!o) return refuse(ChallengeRefusal.Payload);
  const me = client.auth;
  if (me?.playerId == null) return refuse(ChallengeRefusal.SignIn);
  const timeControl = o.timeControl ?? '', goalsToWin = o.goalsToWin ?? 0;
  if (typeof timeControl !== 'string' || (timeControl !== '' && !settings.timeControls.has(timeControl))) return refuse(ChallengeRefusal.TimeControl);
  if (!GOALS.includes(goalsToWin)) return refuse(ChallengeRefusal.GoalsToWin);
  if (o.rated !== undefined && typeof o.rated !== 'boolean') return refuse(ChallengeRefusal.Payload);
  const to = cleanName(o.to);
  if (to === null) return refuse(ChallengeRefusal.NoSuchPlayer);
  if (nameKey(to) === nameKey(me.name)) return refuse(ChallengeRefusal.Self);
  if (busy.has(me.playerId)) return refuse(ChallengeRefusal.Waiting);
  const now = Date.now();
  const times = (sentAt.get(me.playerId) ?? []).filter((t) => now - t < 60000);
  if (times.length >= PER_MINUTE) return refuse(ChallengeRefusal.Flood);
  times.push(now);
  sentAt.set(me.playerId, times);
  for (const [id, t] of sentAt) if (t.every((x) => now - x >= 60000)) sentAt.delete(id);
  // Taken before the store is asked: a second challenge sent at once is refused too.
  busy.add(me.playerId);
  let profile;
  try {
    const shared = await sharedTurn(me.playerId);
    if (shared) {
      busy.delete(me.playerId);
      return refuse(shared);
    }
    profile = await settings.records.players.profile(to);
  } finally {
    if (!profile) release(me.playerId);
  }
  if (!profile) return refuse(ChallengeRefusal.NoSuchPlayer);

  const offer = { t: 'offer', id: randomBytes(9).toString('base64url'), from: me.name, fromId: me.playerId, to: profile.name,
                  timeControl, goalsToWin, rated: o.rated !== false };
  const out = { client, room, offer, delivered: false, timer: null };
  outgoing.set(offer.id, out);
  client.send('challengeSent', { id: offer.id, to: profile.name, text: `You challenge ${profile.name}: ${describe(offer)}` });
  await publish(offer);
  out.timer = setTimeout(() => {
    if (out.delivered) {
      out.timer = setTimeout(() => expire(offer.id, `${profile.name} did not answer.`), Math.max(0, settings.challengeMs - DELIVER_MS));
      out.timer.unref();
    } else {
      expire(offer.id, `${profile.name} is not online: the challenge is declined.`);
    }
  }, DELIVER_MS);
  out.timer.unref();
  return null;
}

function expire(id, reason) {
  const out = outgoing.get(id);
  if (!out) return;
  clearTimeout(out.timer);
  outgoing.delete(id);
  release(out.offer.fromId);
  out.client.send('challengeDeclined', { id, to: out.offer.to, reason });
  publish({ t: 'gone', id, reason: 'The challenge was withdrawn.' });
}

// The challenged player's Accept or Decline: { id, accept }.
export async function answer(room, client, payload) {
  const o = plainPayload(payload, new Set(['id', 'accept']));
  const inc = o && typeof o.id === 'string' ? incoming.get(o.id) : null;
  if (!inc || typeof o.accept !== 'boolean' || client.auth?.playerId == null ||
      nameKey(client.auth.name) !== nameKey(inc.offer.to)) {
    return client.send('challengeGone', { id: typeof o?.id === 'string' ? o.id.slice(0, 20) : '', reason: ChallengeRefusal.NoSuchChallenge });
  }
  clearTimeout(inc.timer);
  incoming.delete(o.id);
  const { offer } = inc;
  // The other pages of the same player stop showing it.
  for (const c of online.clientsOf(room, offer.to)) if (c !== client) c.send('challengeGone', { id: offer.id, reason: 'Answered on another page.' });
  if (!o.accept) return publish({ t: 'answer', id: offer.id, accept: false });
  const challengerSide = randomInt(2) ? 'lime' : 'aqua';
  const mine = challengerSide === 'lime' ? 'aqua' : 'lime';
  const names = { [challengerSide]: offer.from, [mine]: offer.to };
  try {
    const { roomId, keys } = await openMatchFor(matchMaker, settings.matchRoom, names,
                                                { kind: 'match', listed: true, timeControl: offer.timeControl,
                                                  goalsToWin: offer.goalsToWin, rated: offer.rated });
    client.send('challengeMatch', { id: offer.id, room: roomId, key: keys[mine], seat: mine });
    await publish({ t: 'answer', id: offer.id, accept: true, room: roomId, key: keys[challengerSide], seat: challengerSide });
  } catch (e) {
    settings.log(`challenge: no match opened: ${e.message}`);
    client.send('challengeGone', { id: offer.id, reason: 'The match could not be opened: try again.' });
    publish({ t: 'answer', id: offer.id, accept: false });
  }
}

// A lobby client went: its waiting challenge goes with it.
export function leftLobby(client) {
  for (const [id, out] of outgoing) if (out.client === client) expire(id, '');
}
