// How often one address may ask for a room. Every join, create and queue entry is an HTTP
// matchmaking request first; answering a flood of them from one address with 429 keeps that
// address from filling the queue or the process with rooms, and costs nobody else anything.
export const TOO_MANY_JOINS = 'Too many joins from this address: wait a minute and try again.';

// A bucket per address that holds `perMinute` joins and refills at that rate. `now` is the
// time source (ms).
export class JoinLimit {
  constructor(perMinute, now = Date.now) {
    this.perMinute = perMinute;
    this.now = now;
    this.buckets = new Map();  // address -> { tokens, at }
  }

  allow(address) {
    const t = this.now();
    const b = this.buckets.get(address) ?? { tokens: this.perMinute, at: t };
    b.tokens = Math.min(this.perMinute, b.tokens + ((t - b.at) * this.perMinute) / 60000);
    b.at = t;
    this.buckets.set(address, b);
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }

  // Forgets the addresses whose bucket has filled up again: a full bucket is no bucket.
  sweep() {
    const t = this.now();
    for (const [address, b] of this.buckets) {
      if (b.tokens + ((t - b.at) * this.perMinute) / 60000 >= this.perMinute) this.buckets.delete(address);
    }
  }
}

const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);

// The client's address: the peer's, unless the peer is a proxy on this machine, which names
// the client in X-Real-IP (as hosting.md's nginx does). A header from anyone else is not taken,
// or every client could name a fresh address.
export function clientAddress(req) {
  const peer = req.socket?.remoteAddress ?? '';
  const real = req.headers['x-real-ip'];
  return LOOPBACK.has(peer) && typeof real === 'string' && real.trim() ? real.trim() : peer;
}

// Puts `limit` in front of the matchmaking requests of `httpServer` (the Colyseus transport's).
// Colyseus answers them from its own 'request' listeners, so these are taken off the server
// and called only for what the limit lets through.
export function limitMatchmaking(httpServer, limit) {
  const listeners = httpServer.listeners('request');
  httpServer.removeAllListeners('request');
  httpServer.on('request', (req, res) => {
    if (req.method === 'POST' && req.url?.startsWith('/matchmake/') && !limit.allow(clientAddress(req))) {
      const body = JSON.stringify({ code: 429, error: TOO_MANY_JOINS });
      res.writeHead(429, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body),
                           'access-control-allow-origin': '*' });
      res.end(body);
      return;
    }
    for (const l of listeners) l.call(httpServer, req, res);
  });
  const sweeper = setInterval(() => limit.sweep(), 60000);
  sweeper.unref();
}
