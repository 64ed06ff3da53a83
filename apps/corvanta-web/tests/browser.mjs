// Shared by the browser tests and the benchmark: Debian's Chromium driven by playwright-core,
// the native replay driver, and functions that run inside the page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { linkSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

// The tests run with
//   CORVANTA_WEB_DIR  the built page folder (build-web)
//   CORVANTA_REPLAY   the native corvanta-replay
export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const webDir = resolve(process.env.CORVANTA_WEB_DIR || join(repo, 'build-web'));
const replayBin = resolve(process.env.CORVANTA_REPLAY || join(repo, 'build-test/corvanta-replay'));

// The native driver on a script, in a folder of its own under `scratch`: its trace objects, its
// PNG, and what it said on stderr.
export function nativeReplay(scratch, script, { assets = join(repo, 'assets'), noText = false } = {}) {
  const dir = mkdtempSync(join(scratch, 'native-'));
  writeFileSync(join(dir, 's.txt'), script);
  const args = [join(dir, 's.txt'), '--assets', assets, '--trace', join(dir, 't.jsonl'), '--png', join(dir, 'p.png')];
  if (noText) args.push('--no-text');
  let stderr = '';
  try {
    execFileSync(replayBin, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    stderr = String(e.stderr);
  }
  const read = (f) => { try { return readFileSync(join(dir, f)); } catch { return null; } };
  const trace = read('t.jsonl');
  return { trace: trace && String(trace), states: trace ? String(trace).trim().split('\n').map((l) => JSON.parse(l)) : [],
           png: read('p.png'), stderr };
}

// A copy of the page folder under `scratch` with some files replaced (or removed, as null): hard
// links to the built files (the server follows no symbolic link out of its folder), or real
// copies where the test changes files later or no link can be made.
export function pageFolder(scratch, changes, { copy = false } = {}) {
  const dir = mkdtempSync(join(scratch, 'page-'));
  for (const name of readdirSync(webDir)) {
    if (name in changes) continue;
    if (!copy) {
      try {
        linkSync(join(webDir, name), join(dir, name));
        continue;
      } catch { /* another file system: copied */ }
    }
    writeFileSync(join(dir, name), readFileSync(join(webDir, name)));
  }
  for (const [name, bytes] of Object.entries(changes)) if (bytes !== null) writeFileSync(join(dir, name), bytes);
  return dir;
}

export const CHROMIUM = process.env.CORVANTA_CHROMIUM || '/usr/bin/chromium';

// Headless, with no network of its own beyond the page. Each launch gets a fresh profile (a
// user data folder playwright makes and removes), unless a profile is given to
// chromium.launchPersistentContext with these options.
export const LAUNCH = {
  executablePath: CHROMIUM,
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
};
export function launchBrowser() {
  return chromium.launch(LAUNCH);
}

// In the page: the picture hash of the replay driver (FNV-1a, 64 bit, over each pixel's colour
// value 0x00BBGGRR in little-endian order) of what the canvas holds. 16-bit limbs keep the
// 64-bit product exact in doubles.
export function pictureHash() {
  const canvas = document.getElementById('picture');
  const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let h0 = 0x2325, h1 = 0x8422, h2 = 0x9ce4, h3 = 0xcbf2;
  for (let i = 0; i < rgba.length; ++i) {
    h0 ^= (i & 3) === 3 ? 0 : rgba[i];
    // h * 0x100000001b3 = h * 0x1b3 + (h << 40)
    const t0 = h0 * 0x1b3;
    let t1 = h1 * 0x1b3, t2 = h2 * 0x1b3 + (h0 << 8), t3 = h3 * 0x1b3 + (h1 << 8);
    t1 += Math.floor(t0 / 65536);
    t2 += Math.floor(t1 / 65536);
    t3 += Math.floor(t2 / 65536);
    h0 = t0 & 0xffff;
    h1 = t1 & 0xffff;
    h2 = t2 & 0xffff;
    h3 = t3 & 0xffff;
  }
  return [h3, h2, h1, h0].map((h) => h.toString(16).padStart(4, '0')).join('');
}

export const pngPixels = {
  // In the page: compares the canvas, and a screenshot of it at `zoom`, with a PNG (all base64).
  // Each answer is null when every pixel is equal, else the first pixel that is not.
  compare: async ({ want, shot, zoom = 1 }) => {
    const decode = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                             { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      c.getContext('2d').drawImage(bitmap, 0, 0);
      return { w: bitmap.width, h: bitmap.height, data: c.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height).data };
    };
    const diff = (a, b, z = 1) => {
      if (a.w * z !== b.w || a.h * z !== b.h) return `size ${b.w}x${b.h}, wanted ${a.w * z}x${a.h * z}`;
      for (let y = 0; y < b.h; ++y) {
        for (let x = 0; x < b.w; ++x) {
          const i = 4 * (y * b.w + x), j = 4 * (Math.floor(y / z) * a.w + Math.floor(x / z));
          if (a.data[j] !== b.data[i] || a.data[j + 1] !== b.data[i + 1] || a.data[j + 2] !== b.data[i + 2])
            return `pixel (${x}, ${y}): ${b.data.slice(i, i + 3)} instead of ${a.data.slice(j, j + 3)}`;
        }
      }
      return null;
    };
    const canvas = document.getElementById('picture');
    const held = { w: canvas.width, h: canvas.height, data: canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data };
    const reference = await decode(want);
    return { canvas: diff(reference, held), shown: diff(reference, await decode(shot), zoom) };
  },
};

// Waits for the page's script and its game's start, and answers whether the game started. The
// page's own script defines window.corvanta before the load event, but a page may load itself
// again on the way (offline.js, when a newer build's service worker takes over), and during that
// load there is no window.corvanta yet: what the test reads is waited for, in whichever document.
export async function pageReady(page) {
  await page.waitForFunction(() => window.corvanta?.ready !== undefined, null, { polling: 50, timeout: 60000 });
  return page.evaluate(() => window.corvanta.ready);
}

// What a test file of the page needs: the page folder served (site), Chromium (browser) and a
// scratch folder, made before its tests and removed after them; the native driver and copies of
// the page folder in that scratch folder; and pages in contexts of their own.
export function pageTests(name) {
  const env = { scratch: mkdtempSync(join(tmpdir(), `corvanta-${name}-test-`)), site: null, browser: null };
  before(async () => {
    env.site = await serve(webDir);
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    env.site?.server.close();
    rmSync(env.scratch, { recursive: true, force: true });
  });
  env.nativeReplay = (script, options) => nativeReplay(env.scratch, script, options);
  env.pageFolder = (changes, options) => pageFolder(env.scratch, changes, options);
  // A page in a context of its own (800 x 600 unless the options say otherwise), opened once
  // `init` has run in it; `started` is whether its game started.
  env.openPage = async (url, options = {}, init = null) => {
    const context = await env.browser.newContext({ viewport: { width: 800, height: 600 }, ...options });
    const page = await context.newPage();
    if (init) await page.addInitScript(init);
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(url);
    const started = await pageReady(page);
    return { page, context, started, problems };
  };
  return env;
}

// Waits until `read()` gives `want` (equal, or matching when `want` is a RegExp) and fails with
// the last value read. What a page shows comes from the server a moment after the action that
// causes it, so a test reads it this way rather than once.
export async function reads(read, want, what = String(want), ms = 15000) {
  const end = Date.now() + ms;
  const ok = (v) => (want instanceof RegExp ? typeof v === 'string' && want.test(v) : isDeepStrictEqual(v, want));
  for (;;) {
    // A page still loading may not have what is read yet: that is a value not there yet too.
    let v, error = null;
    try {
      v = await read();
    } catch (e) {
      error = e;
    }
    if (!error && ok(v)) return v;
    if (Date.now() > end) {
      if (error) throw error;
      if (want instanceof RegExp) assert.match(String(v), want, `${what} (waited ${ms} ms)`);
      assert.deepStrictEqual(v, want, `${what} (waited ${ms} ms)`);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
}
