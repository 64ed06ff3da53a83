// What waits unsent for one client is bounded: a client that does not read (or reads slower
// than its rooms send) would otherwise keep every state patch, input and list update the
// server sends it in the process's memory. Past the limit its connection is cut at once
// (a closing handshake would queue behind what it does not read); the room sees a lost
// connection, as when a network goes away.
import { WebSocketClient } from '@colyseus/ws-transport';

export const DEFAULT_MAX_UNSENT_KB = 1024;
// Messages kept for a client that has not finished joining (Colyseus holds them until the
// client's handshake comes back): a client whose handshake never comes is cut past this many.
const MAX_EARLY_MESSAGES = 256;

let limit = DEFAULT_MAX_UNSENT_KB * 1024;
let onCut = () => {};
const send = WebSocketClient.prototype.raw;
const enqueue = WebSocketClient.prototype.enqueueRaw;

function cut(client) {
  if (client.cutUnsent) return;
  client.cutUnsent = true;
  onCut(client, client.ref.bufferedAmount);
  client.ref.terminate();
}

// Every client's sends go through this once the server is set up. A message is sent whatever
// its size when nothing waits before it; once more than `maxBytes` wait, the client is cut.
export function limitUnsent(maxBytes, report = () => {}) {
  limit = maxBytes;
  onCut = report;
  WebSocketClient.prototype.raw = function raw(data, options, cb) {
    if (this.ref.bufferedAmount > limit) return cut(this);
    send.call(this, data, options, cb);
  };
  WebSocketClient.prototype.enqueueRaw = function enqueueRaw(data, options) {
    if (this._enqueuedMessages?.length >= MAX_EARLY_MESSAGES) return cut(this);
    enqueue.call(this, data, options);
  };
}

export const DEFAULT_CONNECTIONS_PER_ADDRESS = 64;

// Open WebSocket connections per client address: each holds a seat, a lobby's copy of every
// list update, or a queue place, so one address cannot hold the process's memory with them.
// A connection past the limit is answered 429 before the upgrade. `addressOf(req)` names the
// client (the one function that does, behind a trusted proxy too).
export function limitConnections(httpServer, wss, perAddress, addressOf) {
  const open = new Map();  // address -> open connections
  wss.on('connection', (ws, req) => {
    const address = addressOf(req);
    open.set(address, (open.get(address) ?? 0) + 1);
    ws.once('close', () => {
      const n = open.get(address) - 1;
      if (n > 0) open.set(address, n);
      else open.delete(address);
    });
  });
  const listeners = httpServer.listeners('upgrade');
  httpServer.removeAllListeners('upgrade');
  httpServer.on('upgrade', (req, socket, head) => {
    if ((open.get(addressOf(req)) ?? 0) >= perAddress) {
      socket.on('error', () => {});
      socket.end('HTTP/1.1 429 Too Many Requests\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    for (const l of listeners) l.call(httpServer, req, socket, head);
  });
  return open;
}
