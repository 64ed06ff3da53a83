// Shared by the hostile-client tests: what a client that does not use the SDK sends (raw
// matchmaking bodies, raw WebSocket frames), and what other players have that it must not change.
import assert from 'node:assert/strict';
import { WebSocket } from 'ws';
import { Client, until, watch } from './helpers.mjs';

let count = 0;
export const unique = (name) => `${name}${++count}${process.pid % 1000}`;
export const pageId = (name) => `${name}-page-${process.pid}-${count}`;

// A new account: its name and the session cookie to send.
export async function signUp(url, name = unique('V')) {
  const res = await fetch(`${url}/api/signup`, { method: 'POST', headers: { 'content-type': 'application/json', origin: new URL(url).origin },
                                                  body: JSON.stringify({ name, password: 'correct horse' }) });
  assert.equal(res.status, 201, await res.text());
  return { name, cookie: res.headers.get('set-cookie').split(';')[0] };
}

export const sdk = (url, who) => new Client(url, who?.cookie ? { headers: { cookie: who.cookie } } : undefined);
export const enter = async (url, who, how, ...args) => watch(await sdk(url, who)[how](...args));

// A matchmaking request with `body` sent as the text given: JSON whose keys the test spells
// itself (`{"__proto__": ...}` is an own key there, as any client can send it).
export async function matchmake(url, method, target, body, cookie) {
  const res = await fetch(`${url}/matchmake/${method}/${target}`, {
    method: 'POST', body,
    headers: { 'content-type': 'application/json', origin: new URL(url).origin, ...(cookie ? { cookie } : {}) },
  });
  const text = await res.text();
  let json = null;
  try { json = JSON.parse(text); } catch {}
  return { status: res.status, json, text };
}

// JSON text of a tree whose objects are lists of [key, value] pairs, keys written as given.
export function jsonOf(tree) {
  if (Array.isArray(tree?.entries)) {
    return `{${tree.entries.map(([k, v]) => `${JSON.stringify(k)}:${jsonOf(v)}`).join(',')}}`;
  }
  if (Array.isArray(tree)) return `[${tree.map(jsonOf).join(',')}]`;
  return JSON.stringify(tree ?? null);
}

// A client of a room on raw WebSocket, from a seat reservation: `frames` holds what it got.
// It finishes joining (the handshake byte) unless `handshake` is false.
export function rawClient(url, reservation, { handshake = true, headers = {} } = {}) {
  const { roomId, processId, sessionId } = reservation;
  const ws = new WebSocket(`${url.replace('http', 'ws')}/${processId}/${roomId}?sessionId=${sessionId}`, { headers });
  ws.on('unexpected-response', (req, res) => { c.refused = res.statusCode; });
  const c = { ws, frames: [], closed: null, bytes: 0 };
  ws.on('message', (data) => {
    if (handshake && c.frames.length === 0) ws.send(Buffer.from([10]));
    c.frames.push(data);
    c.bytes += data.length;
  });
  ws.on('close', (code) => { c.closed = code; });
  ws.on('error', () => {});
  c.open = until(() => c.frames.length > 0 || c.closed !== null || c.refused, 'the raw client to join');
  // Stops reading: what the server sends waits in its buffers from now on.
  c.stopReading = () => ws._socket.pause();
  return c;
}

// A Colyseus message frame: type `log` and no payload is [13, 0xa3, ...'log'].
export const frame = (type) => Buffer.from([13, 0xa0 | type.length, ...Buffer.from(type)]);

// What other players have, read through the records' API: their accounts, ratings and matches.
export async function recordsOf(url, names) {
  const out = {};
  for (const name of names) {
    const player = await (await fetch(`${url}/api/players/${encodeURIComponent(name)}`)).json();
    const matches = await (await fetch(`${url}/api/players/${encodeURIComponent(name)}/matches`)).json();
    out[name] = { player, matches };
  }
  return out;
}

// A live match's picture as a watcher sees it: what an attacker must not move.
export const matchView = (room) => {
  const s = room.state;
  return { seq: s.seq, hash: s.hash, ended: s.ended, limeName: s.limeName, aquaName: s.aquaName,
           limeConnected: s.limeConnected, aquaConnected: s.aquaConnected, limeRating: s.limeRating,
           aquaRating: s.aquaRating, rated: s.rated };
};
