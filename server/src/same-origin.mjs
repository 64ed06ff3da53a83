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
