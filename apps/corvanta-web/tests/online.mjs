// Shared by the online tests: pages in browser contexts of their own on a real game server, what
// a page knows of its match, and its canvas held to the native replay driver's picture.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pngPixels, repo } from './browser.mjs';

export const webDir = resolve(process.env.CORVANTA_WEB_DIR || join(repo, 'build-web'));
const replayBin = resolve(process.env.CORVANTA_REPLAY || join(repo, 'build-test/corvanta-replay'));

// The native driver's PNG of a script, base64, made in a folder of its own under `scratch`.
export function nativePng(scratch, script) {
  const dir = mkdtempSync(join(scratch, 'native-'));
  writeFileSync(join(dir, 's.txt'), script);
  execFileSync(replayBin, [join(dir, 's.txt'), '--assets', join(repo, 'assets'), '--png', join(dir, 'p.png')]);
  return readFileSync(join(dir, 'p.png')).toString('base64');
}

// A page in a context of its own; `prepare(context)` runs before the page is opened.
export async function openPage(browser, url, options = {}, prepare = null) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 }, acceptDownloads: true, ...options });
  if (prepare) await prepare(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  // The server's Content-Security-Policy: anything of the page it blocks is a problem too.
  page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) problems.push(m.text()); });
  await page.goto(url);
  await page.evaluate(() => window.corvanta.ready);
  return { page, context, problems };
}

export const match = (p) => p.page.evaluate(() => {
  const m = window.corvanta.onlineMatch;
  return { seat: m.seat(), toMove: m.toMove(), lines: m.lines() };
});

// The canvas equals the native PNG `want` (a null answer: every pixel equal).
export async function samePicture(p, want) {
  const { canvas } = await p.page.evaluate(pngPixels.compare, { want, shot: want });
  return canvas;
}
