import { matchmakingCors } from './same-origin.mjs';

// Colyseus answers its matchmaking from its own 'request' listeners on the transport's HTTP
// server, before express sees anything: a check in front of it takes those listeners off and
// calls them only for what it lets through. `guard(req, res, next)` answers a request itself
// or calls `next()`. The guard put in place last runs first.
export function guardRequests(httpServer, guard) {
  const listeners = httpServer.listeners('request');
  httpServer.removeAllListeners('request');
  const pass = (req, res) => { for (const l of listeners) l.call(httpServer, req, res); };
  httpServer.on('request', (req, res) => guard(req, res, () => pass(req, res)));
}

// A matchmaking request `req` refused in the matchmaker's own shape, `{code, error}`, with its
// CORS headers.
export function refuseMatchmaking(req, res, status, error, headers = {}) {
  const body = JSON.stringify({ code: status, error });
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body),
                          ...matchmakingCors(req.headers.origin, req.headers.host), ...headers });
  res.end(body);
}
