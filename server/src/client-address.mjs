// Who a client is, for every limit of the server (sign-in tries, matchmaking, joins) and for
// the session cookie's Secure flag: the socket's peer, unless that peer is one of the proxies
// the host named, which then says in X-Forwarded-For (rightmost hop not trusted) and
// X-Forwarded-Proto who the client is and how it came. Nobody is trusted by default: a
// client that names itself in a header is not believed.
import { isIP } from 'node:net';
import proxyaddr from 'proxy-addr';

export const TRUSTED_PROXIES = 'CORVANTA_TRUSTED_PROXIES';

// `setting`: addresses and CIDR ranges separated by commas, or proxy-addr's names loopback,
// linklocal, uniquelocal ("loopback" for an nginx on the same machine). Throws on a bad one.
export function trustedProxies(setting = '') {
  const list = String(setting).split(',').map((s) => s.trim()).filter(Boolean);
  try {
    return { list, trust: list.length ? proxyaddr.compile(list) : () => false };
  } catch (e) {
    throw new Error(`${TRUSTED_PROXIES} is not a list of addresses or ranges (${e.message}): ${setting}`);
  }
}

let current = trustedProxies('');

// Set once by main.mjs from the environment.
export function trustProxies(setting) {
  current = trustedProxies(setting);
}

const peerOf = (req) => req.socket?.remoteAddress ?? '';

// The client's address of a request (HTTP or a WebSocket's upgrade), or '' when the socket has
// already gone.
export function clientAddress(req) {
  const peer = peerOf(req);
  if (!peer || !current.list.length) return peer;
  // proxy-addr walks X-Forwarded-For from the right while the hop is trusted. What is not an
  // address (a proxy that passed a client's garbage on) counts as the proxy itself.
  const forwarded = req.headers?.['x-forwarded-for'];
  const headers = typeof forwarded === 'string' ? { 'x-forwarded-for': forwarded } : {};
  const named = proxyaddr({ socket: req.socket, connection: req.socket, headers }, current.trust);
  return isIP(named) ? named : peer;
}

// The request came over HTTPS: to this socket, or to a trusted proxy that says so.
export function cameSecure(req) {
  if (req.socket?.encrypted === true) return true;
  const peer = peerOf(req);
  if (!peer || !current.trust(peer, 0)) return false;
  const proto = req.headers?.['x-forwarded-proto'];
  return typeof proto === 'string' && proto.split(',')[0].trim().toLowerCase() === 'https';
}
