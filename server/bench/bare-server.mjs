// The floor of the load benchmark (not a game server): the least a server of this protocol can
// do per input. The same `ws` package, the same framing and msgpackr as the game server's
// transport, and enough of the protocol for the benchmark's bots (bench/lean-client.mjs):
// matchmaking by HTTP, the join handshake, the `log` a player gets on joining. Each `input` is
// decoded and its line broadcast, once encoded, to the room's two sockets, with the move passing
// to the other side. No game, no store, no state, no pings.
//   node server/bench/bare-server.mjs   (PORT, HOST from the environment; prints its address)
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { Packr, unpack } from 'msgpackr';
import { WebSocketServer } from 'ws';

const JOIN_ROOM = 10, LEAVE_ROOM = 12, ROOM_DATA = 13, CODE_MASK = 31;
const PROCESS_ID = 'bare';
const packr = new Packr();
const rooms = new Map();  // room id -> { sockets, seq, toMove }
const seats = new Map();  // session id -> room id

const frame = (type, payload) => Buffer.concat([Buffer.of(ROOM_DATA), packr.pack(type), packr.pack(payload)]);

// A msgpack string at `at` (fixstr, str 8/16): [text, offset after it], or null.
function readString(buf, at) {
  const p = buf[at];
  let len, start;
  if (p >= 0xa0 && p <= 0xbf) [len, start] = [p & 0x1f, at + 1];
  else if (p === 0xd9) [len, start] = [buf[at + 1], at + 2];
  else if (p === 0xda) [len, start] = [buf.readUInt16BE(at + 1), at + 3];
  else return null;
  return [buf.toString('utf8', start, start + len), start + len];
}

function reserve(method, target) {
  let roomId = target;
  if (method === 'create') {
    roomId = randomBytes(4).toString('hex');
    rooms.set(roomId, { sockets: [], seq: 1, toMove: 'lime' });
  } else if (!rooms.has(roomId)) {
    return null;
  }
  const sessionId = randomBytes(6).toString('hex');
  seats.set(sessionId, roomId);
  return { sessionId, roomId, processId: PROCESS_ID, name: 'match' };
}

const http = createServer((req, res) => {
  const m = /^\/matchmake\/(create|joinById)\/([^/?]+)/.exec(req.url);
  req.resume();
  req.on('end', () => {
    const seat = m && req.method === 'POST' ? reserve(m[1], decodeURIComponent(m[2])) : null;
    res.writeHead(seat ? 200 : 404, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(seat ?? { error: 'no such room' }));
  });
});

const wss = new WebSocketServer({ server: http, perMessageDeflate: false });
wss.on('connection', (ws, req) => {
  const url = new URL(req.url, 'http://localhost');
  const sessionId = url.searchParams.get('sessionId');
  const room = rooms.get(seats.get(sessionId));
  if (!room) return ws.close();
  const seat = room.sockets.length === 0 ? 'lime' : 'aqua';
  room.sockets.push(ws);
  ws.send(Buffer.of(JOIN_ROOM));
  ws.on('message', (data) => {
    const code = data[0] & CODE_MASK;
    if (code === JOIN_ROOM) {
      ws.send(frame('log', { lines: ['key F2'], seq: 1, hash: '', toMove: room.toMove, seat, room: url.pathname }));
    } else if (code === LEAVE_ROOM) {
      ws.close();
    } else if (code === ROOM_DATA) {
      const type = readString(data, 1);
      if (!type || type[0] !== 'input') return;
      const line = unpack(data.subarray(type[1]));
      if (typeof line !== 'string') return;
      room.seq += 1;
      room.toMove = room.toMove === 'lime' ? 'aqua' : 'lime';
      const out = frame('input', { seq: room.seq, line, hash: '', toMove: room.toMove });
      for (const s of room.sockets) s.send(out);
    }
  });
  ws.on('close', () => {
    room.sockets = room.sockets.filter((s) => s !== ws);
    seats.delete(sessionId);
  });
});

http.listen(Number(process.env.PORT || 0), process.env.HOST || '127.0.0.1', () => {
  console.log(`bare server: served at http://localhost:${http.address().port}/`);
});
