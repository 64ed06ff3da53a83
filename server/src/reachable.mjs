// What the server depends on, as a host's health check and the matchmaking see it: the store
// and, when processes share their rooms, Redis. While Redis is away the rooms of this process
// play on; only what needs every process (matchmaking, opening a match again) waits for it.
import { guardRequests, refuseMatchmaking } from './request-guard.mjs';

export const REDIS_AWAY = 'Matchmaking is away for a moment (the server lost its Redis): try again soon.';

// Resolves true when the store answers a query now (within two seconds).
export const storeReachable = (records) => records.reachable();

// True when this process has no Redis or its connections to it are up.
export function redisReachable(presence, driver) {
  const clients = [presence?.pub, presence?.sub, driver?._client].filter(Boolean);
  return clients.every((c) => c.status === 'ready');
}

// Answers 503 to the matchmaking requests of `httpServer` while `up()` is false.
export function refuseMatchmakingWhile(httpServer, up) {
  guardRequests(httpServer, (req, res, next) => {
    if (req.url?.startsWith('/matchmake/') && !up()) return refuseMatchmaking(req, res, 503, REDIS_AWAY, { 'retry-after': '5' });
    next();
  });
}
