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

// The eight 16-bit groups of an IPv6 address (an IPv4 tail, a zone and '::' allowed).
function groupsOf(ip) {
  let text = ip.replace(/%.*$/, '').toLowerCase();
  const v4 = /(\d+)\.(\d+)\.(\d+)\.(\d+)$/.exec(text);
  if (v4) {
    const [a, b, c, d] = v4.slice(1).map(Number);
    text = `${text.slice(0, v4.index)}${((a << 8) | b).toString(16)}:${((c << 8) | d).toString(16)}`;
  }
  const [head, tail] = text.split('::');
  const part = (t) => (t ? t.split(':').map((g) => parseInt(g, 16)) : []);
  const h = part(head), t = tail === undefined ? [] : part(tail);
  return [...h, ...Array(8 - h.length - t.length).fill(0), ...t];
}

// Who an address is for the limits: an IPv4 address as itself, also in its IPv4-mapped IPv6
// form (::ffff:a.b.c.d); an IPv6 address by its /64, the least a network hands one subscriber,
// so that one client does not become 2^64 clients by changing the address's end.
export function limitKey(ip) {
  const family = isIP(ip);
  if (family !== 6) return ip;
  const g = groupsOf(ip);
  if (g.slice(0, 5).every((x) => x === 0) && g[5] === 0xffff) return `${g[6] >> 8}.${g[6] & 255}.${g[7] >> 8}.${g[7] & 255}`;
  return `${g.slice(0, 4).map((x) => x.toString(16)).join(':')}::/64`;
}

// The client of a request (HTTP or a WebSocket's upgrade) as limitKey names it, or '' when the
// socket has already gone.
export function clientAddress(req) {
  const peer = peerOf(req);
  if (!peer || !current.list.length) return limitKey(peer);
  // proxy-addr walks X-Forwarded-For from the right while the hop is trusted. What is not an
  // address (a proxy that passed a client's garbage on) counts as the proxy itself.
  const forwarded = req.headers?.['x-forwarded-for'];
  const headers = typeof forwarded === 'string' ? { 'x-forwarded-for': forwarded } : {};
  const named = proxyaddr({ socket: req.socket, connection: req.socket, headers }, current.trust);
  return limitKey(isIP(named) ? named : peer);
}

// The request came over HTTPS: to this socket, or to a trusted proxy that says so.
export function cameSecure(req) {
  if (req.socket?.encrypted === true) return true;
  const peer = peerOf(req);
  if (!peer || !current.trust(peer, 0)) return false;
  const proto = req.headers?.['x-forwarded-proto'];
  return typeof proto === 'string' && proto.split(',')[0].trim().toLowerCase() === 'https';
}
