// A lean client of the game server: what a bot needs to play, and nothing else. It speaks the
// Colyseus 0.18 protocol itself over one WebSocket: matchmaking by HTTP, the join handshake, and
// room messages (a type string and a msgpack payload). The room's state patches are not decoded:
// a bot follows the match through the `input` messages, and a thousand bots decoding schema
// patches would cost the machine more than the server they measure.
import { Packr, unpack } from 'msgpackr';
import WebSocket from 'ws';

// The frame codes of the protocol (@colyseus/shared-types) that a player needs.
const JOIN_ROOM = 10, ERROR = 11, LEAVE_ROOM = 12, ROOM_DATA = 13;
const CODE_MASK = 31;
const TIMED = 128;  // a timed frame carries two uint32 (server time, input seq) after its code

const packr = new Packr();
// A message type is a msgpack string after the frame code; the few types a bot sends are kept.
const headers = new Map();
function header(type) {
  let h = headers.get(type);
  if (!h) headers.set(type, (h = Buffer.concat([Buffer.of(ROOM_DATA), Buffer.from(packr.pack(type))])));
  return h;
}

// A msgpack string at `at` (fixstr, str 8/16/32): [text, offset after it], or null if none is.
function readString(buf, at) {
  const p = buf[at];
  let len, start;
  if (p >= 0xa0 && p <= 0xbf) [len, start] = [p & 0x1f, at + 1];
  else if (p === 0xd9) [len, start] = [buf[at + 1], at + 2];
  else if (p === 0xda) [len, start] = [buf.readUInt16BE(at + 1), at + 3];
  else if (p === 0xdb) [len, start] = [buf.readUInt32BE(at + 1), at + 5];
  else return null;
  return [buf.toString('utf8', start, start + len), start + len];
}

// POST /matchmake/METHOD/TARGET: the seat reservation, or an Error with the server's message.
async function reserve(httpUrl, method, target, options) {
  const res = await fetch(`${httpUrl}/matchmake/${method}/${encodeURIComponent(target)}`, {
    method: 'POST',
    // The server takes matchmaking requests only from its own site's pages (or who says so).
    headers: { 'Content-Type': 'application/json', Accept: 'application/json', Origin: new URL(httpUrl).origin },
    body: JSON.stringify(options),
  });
  const body = await res.json().catch(() => ({}));
  if (!res.ok || body.error || !body.sessionId) {
    throw new Error(`matchmake ${method} ${target}: ${body.error || `HTTP ${res.status}`}`);
  }
  return body;
}

export class LeanClient {
  // Opens a room (`create`) or joins one by its code (`joinById`); resolves once joined.
  static create(httpUrl, roomName, options = {}) { return LeanClient.#join(httpUrl, 'create', roomName, options); }
  static joinById(httpUrl, roomId, options = {}) { return LeanClient.#join(httpUrl, 'joinById', roomId, options); }

  static async #join(httpUrl, method, target, options) {
    const seat = await reserve(httpUrl, method, target, options);
    // A room lives in one process: with several, the reservation names the process's address.
    const base = seat.publicAddress ? `ws://${seat.publicAddress}` : httpUrl.replace(/^http/, 'ws');
    const client = new LeanClient(seat);
    await client.#connect(`${base}/${seat.processId}/${seat.roomId}?sessionId=${seat.sessionId}`);
    return client;
  }

  constructor(seat) {
    this.roomId = seat.roomId;
    this.sessionId = seat.sessionId;
    this.handlers = new Map();  // message type -> function(payload)
    this.onClose = () => {};    // function(code)
    this.joined = false;
  }

  #connect(url) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, { perMessageDeflate: false });
      this.ws = ws;
      ws.binaryType = 'nodebuffer';
      ws.on('message', (data) => {
        const code = data[0] & CODE_MASK;
        if (code === JOIN_ROOM && !this.joined) {
          // The server waits for the join to be acknowledged before it sends anything else.
          this.joined = true;
          ws.send(Buffer.of(JOIN_ROOM));
          resolve(this);
        } else if (code === ROOM_DATA) {
          this.#dispatch(data, data[0] & TIMED ? 9 : 1);
        } else if (code === ERROR && !this.joined) {
          reject(new Error(`joining room ${this.roomId} failed`));
        } else if (code === LEAVE_ROOM) {
          ws.close();
        }
      });
      ws.on('error', (e) => { if (!this.joined) reject(e); });
      ws.on('close', (code) => {
        if (!this.joined) reject(new Error(`room ${this.roomId} closed the connection (${code})`));
        this.onClose(code);
      });
    });
  }

  #dispatch(buf, at) {
    const type = readString(buf, at);
    if (!type) return;  // numeric types: none in this game
    const handler = this.handlers.get(type[0]);
    if (handler) handler(type[1] < buf.length ? unpack(buf.subarray(type[1])) : undefined);
  }

  onMessage(type, handler) { this.handlers.set(type, handler); }

  send(type, payload) {
    const h = header(type);
    this.ws.send(payload === undefined ? h : Buffer.concat([h, packr.pack(payload)]));
  }

  // Leaves on purpose (the room sees a consented leave).
  leave() {
    if (this.ws.readyState === WebSocket.OPEN) this.ws.send(Buffer.of(LEAVE_ROOM));
  }

  close() { this.ws.terminate(); }
}
