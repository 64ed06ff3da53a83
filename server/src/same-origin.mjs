// Whether a request that changes something comes from this site's own page. A browser names
// the page that made a request (Sec-Fetch-Site, and Origin on every POST); a request that names
// neither, or another site, or the opaque origin "null" (a sandboxed frame, a redirect, a file)
// is refused, so no other page can sign a player in or out or start a match in their name.
// Clients that are not browsers (the server's tests, the bots of the benchmarks) send Origin.
import { cameSecure } from './client-address.mjs';

export const CROSS_SITE = 'Requests from other sites are refused.';
const SAFE = new Set(['GET', 'HEAD', 'OPTIONS']);

// This site's origin as the request reached it: the Host header (which the proxy passes on)
// and the scheme the client used.
export function ownOrigin(req) {
  const host = req.headers.host;
  if (typeof host !== 'string' || !/^[A-Za-z0-9.:[\]-]{1,255}$/.test(host)) return null;
  return `${cameSecure(req) ? 'https' : 'http'}://${host.toLowerCase()}`;
}

export function fromThisSite(req) {
  if (SAFE.has(req.method)) return true;
  const site = req.headers['sec-fetch-site'];
  if (site !== undefined) return site === 'same-origin';
  const origin = req.headers.origin;
  return typeof origin === 'string' && origin !== 'null' && origin.toLowerCase() === ownOrigin(req);
}

// The CORS headers of every matchmaking answer, the matchmaker's own and the refusals in front
// of it. The matchmaker would let any site's page read its answers with the player's cookie (it
// names the asking origin and allows credentials): only this site's own origin is named, with
// credentials, so that its page reads even a refusal's reason; another site's is named nowhere.
export function matchmakingCors(origin, host) {
  const own = typeof origin === 'string' && typeof host === 'string' &&
    /^https?:\/\//i.test(origin) && origin.replace(/^https?:\/\//i, '').toLowerCase() === host.toLowerCase();
  return own ? { 'Access-Control-Allow-Origin': origin, 'Access-Control-Allow-Credentials': 'true', Vary: 'Origin' }
    : { Vary: 'Origin' };
}

// `controller` is the matchmaker's.
export function corsForThisSite(controller) {
  delete controller.DEFAULT_CORS_HEADERS['Access-Control-Allow-Credentials'];
  delete controller.DEFAULT_CORS_HEADERS['Access-Control-Allow-Origin'];
  controller.getCorsHeaders = (headers) => matchmakingCors(headers.get('origin'), headers.get('host'));
}
