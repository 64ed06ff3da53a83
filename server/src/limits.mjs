// How often one address may ask for a room. Every join, create and queue entry is an HTTP
// matchmaking request first; answering a flood of them from one address with 429 keeps that
// address from filling the queue or the process with rooms, and costs nobody else anything.
import { clientAddress } from './client-address.mjs';
import { guardRequests, refuseMatchmaking } from './request-guard.mjs';
import { CROSS_SITE, fromThisSite } from './same-origin.mjs';

export const TOO_MANY_JOINS = 'Too many joins from this address: wait a minute and try again.';

// A bucket per address that holds `perMinute` joins and refills at that rate. `now` is the
// time source (ms).
export class JoinLimit {
  constructor(perMinute, now = Date.now, maxAddresses = 100_000) {
    this.perMinute = perMinute;
    this.maxAddresses = maxAddresses;
    this.now = now;
    this.buckets = new Map();  // address -> { tokens, at }
  }

  allow(address) {
    const t = this.now();
    if (!this.buckets.has(address) && this.buckets.size >= this.maxAddresses) {
      // Bounded memory: the full buckets go first (looked for at most once a second), then the
      // longest known.
      if (t - (this.swept ?? -Infinity) >= 1000) this.sweep();
      if (this.buckets.size >= this.maxAddresses) this.buckets.delete(this.buckets.keys().next().value);
    }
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
    const t = this.swept = this.now();
    for (const [address, b] of this.buckets) {
      if (b.tokens + ((t - b.at) * this.perMinute) / 60000 >= this.perMinute) this.buckets.delete(address);
    }
  }
}

// A matchmaking body is a few options: the matchmaker reads a whole body into memory before it
// looks at it, so one of unknown length (chunked) or longer than this is refused unread.
export const MAX_MATCHMAKING_BODY = 8 * 1024;
export const BODY_TOO_LONG = `A matchmaking request's body is at most ${MAX_MATCHMAKING_BODY} bytes, with its length given.`;

function bodyRefusal(req) {
  if (req.headers['transfer-encoding'] !== undefined) return [411, BODY_TOO_LONG];
  const length = req.headers['content-length'];
  if (length !== undefined && !(/^\d{1,9}$/.test(length) && Number(length) <= MAX_MATCHMAKING_BODY)) return [413, BODY_TOO_LONG];
  return null;
}

// Puts `limit` and the same-site check in front of the matchmaking requests of `httpServer`
// (the Colyseus transport's); `onRefused(reason)` counts what they refuse.
export function limitMatchmaking(httpServer, limit, onRefused = () => {}) {
  guardRequests(httpServer, (req, res, next) => {
    if (req.url?.startsWith('/matchmake/')) {
      // Another site's page may not take a seat in a player's name (their cookie goes along).
      const refusal = !fromThisSite(req) ? [403, CROSS_SITE]
        : req.method === 'POST' && !limit.allow(clientAddress(req)) ? [429, TOO_MANY_JOINS]
        : bodyRefusal(req);
      if (refusal) {
        onRefused(refusal[0] === 403 ? 'cross-site' : refusal[0] === 429 ? 'joins' : 'body');
        // A body left unread goes with the connection.
        return refuseMatchmaking(req, res, ...refusal, refusal[0] >= 411 ? { connection: 'close' } : {});
      }
    }
    next();
  });
  const sweeper = setInterval(() => limit.sweep(), 60000);
  sweeper.unref();
}
