// What a client sends, checked before any room reads it: matchmaking bodies and join options
// (JSON), message payloads (msgpack) and the frames themselves. Anything a client sends is
// data, never a way to reach an object's prototype or an option only the server gives.
import { ClientState, Protocol } from '@colyseus/core';
import { unpack } from 'msgpackr';

// Keys that set or reach an object's prototype once an object is merged or assigned into
// another (Colyseus merges a create's body into the room's options with plain assignment).
export const PROTOTYPE_KEYS = new Set(['__proto__', 'constructor', 'prototype']);
// Deeper than any message or option of ours; a deeper object is refused rather than walked.
const MAX_DEPTH = 8;
// Keys and items walked at most: a flat object of many keys is refused too.
const MAX_ITEMS = 256;

// Whether `value` has a prototype key at any depth (or is too deep or too big to tell).
export function hostile(value) {
  let items = 0;
  const walk = (v, depth) => {
    if (typeof v !== 'object' || v === null) return false;
    if (depth > MAX_DEPTH) return true;
    if (ArrayBuffer.isView(v)) return false;
    const keys = Reflect.ownKeys(v);
    items += keys.length;
    if (items > MAX_ITEMS) return true;
    for (const k of keys) {
      if (typeof k !== 'string' || PROTOTYPE_KEYS.has(k)) return true;
      if (walk(v[k], depth + 1)) return true;
    }
    return false;
  };
  return walk(value, 0);
}

export const isPlainObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

// The options a client may give a match room, each with its type. Nothing else passes: the
// server's own options travel apart (room-options.mjs), and an unknown key is refused rather
// than carried along, so no future option is a client's by accident.
const MATCH_OPTIONS = {
  name: 'any', player: 'any', timeControl: 'any', goalsToWin: 'any',
  resume: 'string', key: 'string',
  listed: 'boolean', challenge: 'boolean', accept: 'boolean', watch: 'boolean', rated: 'boolean',
};

// A fresh object with the known options of `raw` (own keys only), or a thrown `refuse(message)`.
// `refusal` names the message of an option that is not one.
export function matchOptions(raw, refuse, refusal) {
  // Colyseus reserves a seat with `true` for no options at all.
  if (raw === undefined || raw === null || raw === true) return {};
  if (!isPlainObject(raw) || hostile(raw)) refuse(refusal);
  const o = {};
  for (const k of Object.keys(raw)) {
    const type = MATCH_OPTIONS[k];
    if (!Object.hasOwn(MATCH_OPTIONS, k)) refuse(refusal);
    if (raw[k] === undefined) continue;
    if (type !== 'any' && typeof raw[k] !== type) refuse(refusal);
    o[k] = raw[k];
  }
  return o;
}

// Protocol codes a client of ours sends: messages, the join handshake, pings and leaving.
const CLIENT_CODES = new Set([Protocol.ROOM_DATA, Protocol.JOIN_ROOM, Protocol.LEAVE_ROOM, Protocol.PING]);
export const FRAME_UNSUPPORTED = 1003;
export const FRAME_INVALID = 1007;

// A message frame is read as Colyseus reads it: the code, the message type (a string, or a
// number in msgpack's forms, with Colyseus's little-endian str 16 length), then the payload in
// msgpack. The bytes after the prefix of a number type:
const NUMBER_BYTES = { 0xca: 4, 0xcb: 8, 0xcc: 1, 0xcd: 2, 0xce: 4, 0xcf: 8, 0xd0: 1, 0xd1: 2, 0xd2: 4, 0xd3: 8 };

// Where the payload starts, or -1.
function readType(buffer, at) {
  const b = buffer[at];
  if (b === undefined) return -1;
  if (b >= 0xa0 && b <= 0xbf) return at + 1 + (b & 0x1f);                                  // fixstr
  if (b === 0xd9) return at + 2 + (buffer[at + 1] ?? 0);                                    // str 8
  if (b === 0xda) return at + 3 + ((buffer[at + 1] ?? 0) | ((buffer[at + 2] ?? 0) << 8));   // str 16
  if (b <= 0x7f || b >= 0xe0) return at + 1;                                                // fixint
  if (Object.hasOwn(NUMBER_BYTES, b)) return at + 1 + NUMBER_BYTES[b];
  return -1;
}

// Null for a frame the room may read; else the close code that disconnects its sender: an
// empty frame, a protocol code no client sends, or a message that does not decode.
export function badFrame(buffer) {
  if (!buffer || typeof buffer.length !== 'number' || buffer.length === 0) return FRAME_UNSUPPORTED;
  const code = buffer[0] & 0x1f;  // the low bits; the high ones are modifiers
  if (!CLIENT_CODES.has(code)) return FRAME_UNSUPPORTED;
  if (code !== Protocol.ROOM_DATA) return buffer.length === 1 ? null : FRAME_INVALID;
  const at = readType(buffer, 1);
  if (at < 0 || at > buffer.length) return FRAME_INVALID;
  if (at === buffer.length) return null;
  try {
    unpack(buffer.subarray(at));
  } catch {
    return FRAME_INVALID;
  }
  return null;
}

// The close code of a transport error (the ws library's: 1009 for a frame over the size limit,
// 1007 for text that is not UTF-8, 1002 for a broken frame).
export function errorCode(err) {
  const sym = Object.getOwnPropertySymbols(err ?? {}).find((s) => s.description === 'status-code');
  const code = sym && err[sym];
  return Number.isInteger(code) ? code : 1002;
}

// A room class whose clients' input is checked before the room reads it: a frame that is no
// message, or one the transport refuses (over the size limit, text that is not UTF-8),
// disconnects its sender at once, whatever the sender answers to the close (the room hears the
// close code, so a player's seat is not held); a message payload with a prototype key goes to
// onHostileMessage (ignored unless the room says otherwise) instead of its handler.
export const guarded = (Base) => class extends Base {
  onMessage(type, ...rest) {
    const handler = rest.pop();
    return super.onMessage(type, ...rest, (client, ...args) => (
      args.some(hostile) ? this.onHostileMessage(client) : handler(client, ...args)));
  }

  onHostileMessage() {}

  _onMessage(client, buffer) {
    const code = client.state === ClientState.LEAVING ? null : badFrame(buffer);
    if (code) return this.cutClient(client, code);
    return super._onMessage(client, buffer);
  }

  async _onJoin(client, ...rest) {
    client.ref.once('error', (e) => this.cutClient(client, errorCode(e)));
    return super._onJoin(client, ...rest);
  }

  // As Colyseus disconnects a client that sends too many messages: the room's leave comes
  // first, then the close frame, which tells the client why (one that never answers it is
  // dropped by the transport's own close timeout).
  cutClient(client, code) {
    if (client.state === ClientState.LEAVING || client.cutFor) return;
    client.cutFor = code;
    client.ref.removeAllListeners('message');
    if (client.ref.onleave) client.ref.removeListener('close', client.ref.onleave);
    this._onLeave(client, code).finally(() => client.leave(code));
  }
};
