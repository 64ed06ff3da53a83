// Shared by the online tests: pages in browser contexts of their own on a real game server, what
// a page knows of its match, and its canvas held to the native replay driver's picture; the
// people of the lobby tests, their status line and buttons, and a quick match between two.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pageReady, pngPixels, repo } from './browser.mjs';
import { until } from '../../../server/tests/helpers.mjs';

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
  await pageReady(page);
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

let count = 0;
// A name of its own for each person of a test run (the store outlives a test).
export const unique = (name) => `${name}${++count}${process.pid % 1000}`;

// The pages one test file opens, each in a context of its own of `browser()`; closeAll() closes
// them, and fails if any page had a problem.
export function onlinePages(browser) {
  const opened = [];
  return {
    // A page on game server `at` with the lobby joined: signed up as `name` (`account`), else a
    // guest who gives that name. `prepare(context)` runs before the page is opened.
    async person(at, name, { account = false, prepare = null } = {}) {
      const p = await openPage(browser(), `${at.url}/`, {}, async (context) => {
        if (account) {
          const r = await context.request.post(`${at.url}/api/signup`, { data: { name, password: 'correct horse' },
                                                                         headers: { origin: new URL(at.url).origin } });
          assert.equal(r.status(), 201);
        }
        await prepare?.(context);
      });
      opened.push(p);
      assert.equal(await p.page.evaluate(() => window.corvanta.lobby), true, 'the lobby');
      if (account) await until(async () => (await p.page.textContent('#signed-in')).includes(name), 'signed in');
      else await p.page.getByLabel('Your name').fill(name);
      p.name = name;
      return p;
    },
    async closeAll() {
      for (const p of opened.splice(0)) {
        assert.deepEqual(p.problems, []);
        await p.context.close();
      }
    },
  };
}

export const status = (p) => p.page.textContent('#online-status');
export const button = (p, name) => p.page.getByRole('button', { name, exact: true });
export const statusIs = (p, re, what) => until(async () => re.test(await status(p)), `${what}: ${re}`);

// The pages by side, once both are seated (and, given `not`, not as the sides of `not`).
export async function seated([a, b], not = null) {
  await until(async () => {
    const [sa, sb] = [(await match(a)).seat, (await match(b)).seat];
    return sa && sb && sa !== sb && sa !== 'watcher' && sb !== 'watcher' && (!not || not.lime !== (sa === 'lime' ? a : b));
  }, 'both seated');
  return (await match(a)).seat === 'lime' ? { lime: a, aqua: b } : { lime: b, aqua: a };
}

// Both pages press Quick match (of `timeControl` when given), the first waiting in the queue
// before the second comes; answers them by side.
export async function quickMatch(pages, timeControl = null) {
  for (const p of pages) {
    if (timeControl) await p.page.getByLabel('Time control', { exact: true }).selectOption(timeControl);
    await button(p, 'Quick match').click();
    if (p === pages[0]) await until(async () => /Looking for an opponent: \d+ s/.test(await p.page.textContent('#waited')), 'the wait');
  }
  return seated(pages);
}
