// The one function that names a client, and the one that says a request came from this site.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cameSecure, clientAddress, trustProxies, trustedProxies } from '../src/client-address.mjs';
import { fromThisSite } from '../src/same-origin.mjs';

const req = (peer, headers = {}, method = 'GET') => ({ method, socket: { remoteAddress: peer }, headers });

test('the client\'s address: the peer unless it is a trusted proxy; then the rightmost hop not trusted', () => {
  const cases = [
    // trusted, peer, headers, address, secure
    ['', '127.0.0.1', { 'x-forwarded-for': '203.0.113.9', 'x-forwarded-proto': 'https' }, '127.0.0.1', false],
    ['', '198.51.100.7', { 'x-real-ip': '203.0.113.9' }, '198.51.100.7', false],
    ['loopback', '127.0.0.1', { 'x-forwarded-for': '203.0.113.9', 'x-forwarded-proto': 'https' }, '203.0.113.9', true],
    // IPv6 clients by their /64, IPv4 clients as themselves in any of their forms.
    ['loopback', '::1', { 'x-forwarded-for': '2001:db8::5' }, '2001:db8:0:0::/64', false],
    ['loopback', '::1', { 'x-forwarded-for': '2001:DB8:0:0:ffff:1:2:3' }, '2001:db8:0:0::/64', false],
    ['loopback', '127.0.0.1', { 'x-forwarded-for': '2001:db8:0:1::5' }, '2001:db8:0:1::/64', false],
    ['loopback', '127.0.0.1', { 'x-forwarded-for': '::ffff:203.0.113.9' }, '203.0.113.9', false],
    ['loopback', '127.0.0.1', { 'x-forwarded-for': '::ffff:cb00:7109' }, '203.0.113.9', false],
    ['', '::ffff:198.51.100.7', {}, '198.51.100.7', false],
    ['', 'fe80::1%eth0', {}, 'fe80:0:0:0::/64', false],
    ['loopback', '198.51.100.7', { 'x-forwarded-for': '203.0.113.9', 'x-forwarded-proto': 'https' }, '198.51.100.7', false],
    // A client's own list before the proxy's hop: only what the proxy added counts.
    ['loopback', '127.0.0.1', { 'x-forwarded-for': '10.9.9.9, 6.6.6.6, 203.0.113.9' }, '203.0.113.9', false],
    ['loopback, 10.0.0.0/8', '127.0.0.1', { 'x-forwarded-for': '203.0.113.9, 10.1.2.3' }, '203.0.113.9', false],
    ['loopback', '127.0.0.1', { 'x-forwarded-for': 'not an address' }, '127.0.0.1', false],
    ['loopback', '127.0.0.1', { 'x-forwarded-for': ['203.0.113.1', '203.0.113.2'] }, '127.0.0.1', false],
    ['loopback', '127.0.0.1', {}, '127.0.0.1', false],
    ['loopback', undefined, { 'x-forwarded-for': '203.0.113.9' }, '', false],
  ];
  try {
    for (const [trusted, peer, headers, address, secure] of cases) {
      trustProxies(trusted);
      const what = `${trusted || 'nobody'} ${peer} ${JSON.stringify(headers)}`;
      assert.equal(clientAddress(req(peer, headers)), address, what);
      assert.equal(cameSecure(req(peer, headers)), secure, what);
    }
  } finally {
    trustProxies('');
  }
  assert.throws(() => trustedProxies('loopback, 300.1.2.3'), /CORVANTA_TRUSTED_PROXIES/);
});

test('this site\'s own requests: Sec-Fetch-Site same-origin, or an Origin equal to the site\'s', () => {
  const host = { host: 'play.example.org' };
  for (const [method, headers, ok] of [
    ['GET', {}, true], ['HEAD', { origin: 'https://evil.example' }, true],
    ['POST', {}, false], ['POST', { origin: 'null' }, false], ['DELETE', { origin: 'https://evil.example' }, false],
    ['POST', { origin: 'http://play.example.org' }, true], ['PUT', { origin: 'http://PLAY.example.org' }, true],
    ['POST', { origin: 'https://play.example.org' }, false],  // over plain HTTP, another origin
    ['POST', { origin: 'http://play.example.org.evil.example' }, false],
    ['POST', { 'sec-fetch-site': 'same-origin' }, true], ['PATCH', { 'sec-fetch-site': 'same-site' }, false],
    ['POST', { 'sec-fetch-site': 'cross-site', origin: 'http://play.example.org' }, false],
    ['POST', { 'sec-fetch-site': 'none' }, false],
  ]) {
    assert.equal(fromThisSite(req('198.51.100.7', { ...host, ...headers }, method)), ok, `${method} ${JSON.stringify(headers)}`);
  }
  assert.equal(fromThisSite(req('198.51.100.7', { origin: 'http://x' }, 'POST')), false, 'no Host');
});
