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
