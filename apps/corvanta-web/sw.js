// sw.js: the page without the network. The build writes the list of the page's files into it,
// each with the SHA-256 of its bytes (make_sw.cmake), so every build has a service worker of its
// own and the browser installs it on the next visit.
//
// Installing fetches every file of the page except the synthesiser and the soundfont, checks
// each against its hash and keeps them in one cache per build; a file that is not this build's
// (the server already holds a newer one) fails the install, and the build before stays in use.
// So the page never runs on a mix of two builds. The synthesiser and the soundfont are kept when
// the first M fetches them; a file an earlier build kept with the same bytes is taken over rather
// than fetched again. Once installed, the new build takes over and the caches of older ones go.
'use strict';
const FILES = {/* FILES */};
const LATER = new Set(['libfluidsynth-2.3.0.js', 'libfluidsynth-2.3.0.wasm', 'TimGM6mb.sf2']);
const SCOPE = self.registration.scope;
const PREFIX = `corvanta ${SCOPE} `;
const CACHE = PREFIX + '/* BUILD */';

const keyOf = (name) => `${SCOPE}${name}?sha256=${FILES[name]}`;

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The file from the network, checked against this build's hash of it. An HTTP error comes back
// as it is; a network error (offline) rejects, as without a service worker.
async function fetchChecked(name) {
  const response = await fetch(name, { cache: 'no-store' });
  if (!response.ok) return response;
  if (await sha256(await response.clone().arrayBuffer()) === FILES[name]) return response;
  return new Response(`${name} on the server is of a newer build: load the page again\n`,
                      { status: 503, statusText: 'Of a newer build' });
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      await Promise.all(Object.keys(FILES).map(async (name) => {
        const key = keyOf(name);
        if (await cache.match(key)) return;
        const kept = await caches.match(key);
        if (kept) return cache.put(key, kept);
        if (LATER.has(name)) return;
        const response = await fetchChecked(name);
        if (!response.ok) throw new Error(`${name}: HTTP ${response.status} ${response.statusText}`);
        await cache.put(key, response);
      }));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

async function answer(name) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(keyOf(name));
  if (kept) return kept;
  const response = await fetchChecked(name);
  if (response.ok) await cache.put(keyOf(name), response.clone());
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(SCOPE)) return;
  let name = request.url.slice(SCOPE.length).split(/[?#]/)[0];
  if (request.mode === 'navigate' && name === '') name = 'index.html';
  if (Object.prototype.hasOwnProperty.call(FILES, name)) event.respondWith(answer(name));
});
