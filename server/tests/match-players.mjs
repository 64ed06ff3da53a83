// Two players of a match as the page drives them, for the fault tests: signed-up accounts, every
// message either side got in any room of the match, and the page's way back into the match
// after its room went away (apps/corvanta-web/rejoin.mjs).
import assert from 'node:assert/strict';
import { rejoin } from '../../apps/corvanta-web/rejoin.mjs';
import { Client, nativeTrace, sleep, until, watch } from './helpers.mjs';

let count = 0;
const MIN_GAP_MS = 20;
export const unique = (name) => `${name}${++count}x${process.pid % 1000}`;

export async function signUp(url, name = unique('P')) {
  const res = await fetch(`${url}/api/signup`, { method: 'POST', headers: { 'content-type': 'application/json', origin: new URL(url).origin },
                                                  body: JSON.stringify({ name, password: 'correct horse' }) });
  assert.equal(res.status, 201, await res.text());
  return { name, cookie: res.headers.get('set-cookie').split(';')[0] };
}

export const sdk = (url, who) => new Client(url, who?.cookie ? { headers: { cookie: who.cookie } } : undefined);
export const api = async (url, path) => (await fetch(`${url}${path}`)).json();

// A rated invite between two new accounts on `url`; answers { lime, aqua } players, each with
// `room` (the room it is in now), `rooms` (every room it was in), `key` and `who`.
export async function ratedInvite(url, options = {}) {
  const who = { lime: await signUp(url), aqua: await signUp(url) };
  const lime = watch(await sdk(url, who.lime).create('match', { rated: true, ...options }));
  const aqua = watch(await sdk(url, who.aqua).joinById(lime.roomId, { rated: true }));
  const players = { lime: { who: who.lime, room: lime, rooms: [lime] }, aqua: { who: who.aqua, room: aqua, rooms: [aqua] } };
  for (const p of Object.values(players)) p.key = await until(() => p.room.got.log.findLast((l) => l.key)?.key, 'the seat key');
  players.code = lime.roomId;
  return players;
}

// Every message of `type` a player got, in every room it was in.
export const all = (p, type) => p.rooms.flatMap((r) => r.got[type]);
// The end a player was told: the `ended` message, or the refusal of a match that ended meanwhile.
export const endOf = (p) => all(p, 'ended')[0] ?? (p.refusedEnd ? { reason: p.refusedEnd } : null);

// Back into the match through `url` as the page does; a match that ended meanwhile is its end.
export async function comeBack(p, url, code) {
  try {
    p.room = watch(await rejoin(sdk(url, p.who), code, { key: p.key, pauseMs: 100, tries: 300 }));
    p.rooms.push(p.room);
    await until(() => p.room.got.log.length, 'the log');
  } catch (e) {
    if (!/not in play any more/.test(e.message)) throw e;
    p.refusedEnd = e.message;
    p.room = null;
  }
}

// The lines the room has kept, as the player's newest log and inputs tell them.
export function linesSeen(p) {
  const log = p.room.got.log.at(-1);
  const lines = [...log.lines.slice(1)];
  for (const m of p.room.got.input) if (m.seq - 2 === lines.length) lines.push(m.line);
  return lines;
}

// Sends `line` from the side to move; resolves true once its echo (or the end) came, false when
// the room went away first.
export async function send(p, line) {
  const r = p.room, n = r.got.input.length, refused = r.got.refused.length;
  // Under the room's limit of messages a second, as the page stays.
  await sleep(Math.max(0, (p.lastSent ?? 0) + MIN_GAP_MS - Date.now()));
  p.lastSent = Date.now();
  r.send('input', line);
  await until(() => r.got.input.length > n || r.got.ended.length || r.got.left !== null || r.got.refused.length > refused,
              `the answer to ${line}`);
  return r.got.input.length > n;
}

// What holds for every fault: each line any client was sent is in the store at its place,
// every hash sent (in `input` and `log`) is the native picture of the stored log at that line.
export function assertKept(kept, players) {
  const trace = nativeTrace(['key F2', ...kept.log].join('\n') + '\n');
  for (const side of ['lime', 'aqua']) {
    const p = players[side];
    for (const m of all(p, 'input')) {
      assert.equal(kept.log[m.seq - 2], m.line, `${side} was sent line ${m.seq - 1}: ${m.line}`);
      if (m.hash) assert.equal(m.hash, trace[m.seq].picture, `${side}: the hash after line ${m.seq - 1}`);
    }
    for (const l of all(p, 'log')) {
      assert.deepEqual(l.lines.slice(1), kept.log.slice(0, l.seq - 1), `${side}'s log of ${l.seq} lines`);
      assert.equal(l.hash, trace[l.seq].picture, `${side}: the hash of its log of ${l.seq} lines`);
    }
  }
}

// Rated exactly once: the record says rated, and each player's history holds this match once.
export async function assertRatedOnce(url, code, players) {
  const kept = await api(url, `/api/matches/${code}`);
  assert.equal(kept.state, 'rated', JSON.stringify(kept).slice(0, 300));
  for (const side of ['lime', 'aqua']) {
    const profile = await api(url, `/api/players/${encodeURIComponent(players[side].who.name)}`);
    assert.deepEqual(profile.history.map((h) => h.code), [code], `${side} rated once`);
    assert.equal(profile.rating, kept[side].ratingAfter);
  }
  return kept;
}

export { sleep };
