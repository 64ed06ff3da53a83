// The headers every answer carries (helmet): a Content-Security-Policy the page keeps to (its
// scripts are files of its own, no inline script; WebAssembly compiled from its own files; the
// service worker, the AudioWorklet and the soundfont from this site; the WebSocket to this
// host), no framing by another site, no sniffing of types, no X-Powered-By.
import helmet from 'helmet';
import { guardRequests } from './request-guard.mjs';

// `connect`: further sources the page may connect to (other processes' PUBLIC_ADDRESS when
// they are not this host), from CORVANTA_CSP_CONNECT.
export function securityHeaders({ connect = [], secure = false } = {}) {
  return helmet({
    contentSecurityPolicy: {
      useDefaults: false,
      directives: {
        defaultSrc: ["'self'"],
        scriptSrc: ["'self'", "'wasm-unsafe-eval'"],
        // The page's one <style> block; no script reaches styles through it.
        styleSrc: ["'self'", "'unsafe-inline'"],
        imgSrc: ["'self'", 'data:', 'blob:'],
        connectSrc: ["'self'", ...connect],
        workerSrc: ["'self'"],
        manifestSrc: ["'self'"],
        mediaSrc: ["'self'", 'blob:'],
        objectSrc: ["'none'"],
        baseUri: ["'self'"],
        formAction: ["'self'"],
        frameAncestors: ["'none'"],
        ...(secure ? { upgradeInsecureRequests: [] } : {}),
      },
    },
    // The page loads its own files only; these would keep a cross-origin soundfont or worklet
    // from working for no gain here.
    crossOriginEmbedderPolicy: false,
    // HTTPS is the proxy's to require; a server reached over plain HTTP (a LAN, the tests) must
    // not tell browsers to use HTTPS for the host.
    strictTransportSecurity: secure,
    xFrameOptions: { action: 'deny' },
    referrerPolicy: { policy: 'same-origin' },
  });
}

// The extra connect sources named in `setting` (space- or comma-separated origins), checked.
export function connectSources(setting = '') {
  const list = String(setting).split(/[\s,]+/).filter(Boolean);
  for (const s of list) {
    if (!/^(https?|wss?):\/\/[A-Za-z0-9.[\]:*-]+$/.test(s)) {
      throw new Error(`CORVANTA_CSP_CONNECT is a list of origins (wss://host:port ...): ${s}`);
    }
  }
  return list;
}

// Puts `headers` (the middleware above) on every answer of `httpServer`, also those that never
// reach the express app: the matchmaker's own routes and refusals, and preflight answers.
// Called once every other 'request' listener is in place.
export function onEveryAnswer(httpServer, headers) {
  guardRequests(httpServer, headers);
}
