// Speed figures of the browser edition (a benchmark, not a test): page sizes, cold, warm and
// offline loads until the title is on the canvas (from the local server, which compresses the
// page's files), the computer turn over the benchmark corpus in the browser next to the native
// benchmark, the time from a key and from a tap on a phone to the updated canvas, and a replay
// link of the longest recorded game to its last picture.
// Run through scripts/bench-web.sh, which builds what it needs.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { launchBrowser, repo, webDir } from './browser.mjs';
import { serve } from '../serve.mjs';

const benchDir = resolve(process.env.CORVANTA_WEB_BENCH_DIR || join(repo, 'build-emscripten/bench-page'));
const nativeBench = resolve(process.env.CORVANTA_BENCH || join(repo, 'build-test/corvanta-bench'));
const SOUNDFONT = 'TimGM6mb.sf2';
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;

function sizes() {
  console.log('\n== Page files (all but the soundfont): bytes raw, gzip -9 and brotli');
  const online = new Set(['online.js', 'heartbeat.js', 'lobby.js', 'account.js', 'records.js', 'rejoin.mjs', 'colyseus.js']);
  // The Colyseus SDK comes once the game is on the title screen, for the lobby's lists.
  const loadedAtStart = new Set(['index.html', 'corvanta.js', 'corvanta-core.js', 'corvanta-core.wasm', 'panel.js', 'fit.js',
                                 'turns.js', 'aim.js', 'touch.js', 'viewer.js', 'offline.js', 'online.js', 'heartbeat.js', 'lobby.js', 'account.js', 'records.js', 'colyseus.js',
                                 'corvanta.webmanifest', 'corvanta-48.png', 'corv1.bmp', 'corv2.bmp', 'corv3.bmp', 'corv4.bmp']);
  const sum = { all: [0, 0, 0], start: [0, 0, 0], online: [0, 0, 0] };
  const row = (name, [raw, gz, br]) =>
    console.log(`${name.padEnd(28)} ${String(raw).padStart(9)} ${String(gz).padStart(9)} ${String(br).padStart(9)}`);
  for (const name of readdirSync(webDir).sort()) {
    if (name === SOUNDFONT) continue;
    const bytes = readFileSync(join(webDir, name));
    const figures = [bytes.length, gzipSync(bytes, { level: 9 }).length, brotliCompressSync(bytes).length];
    for (const [part, counts] of Object.entries(sum)) {
      if (part === 'all' || (part === 'start' ? loadedAtStart : online).has(name)) counts.forEach((_, i) => { counts[i] += figures[i]; });
    }
    row(name, figures);
  }
  row('all', sum.all);
  row('all but the online client', sum.all.map((n, i) => n - sum.online[i]));
  row('loaded at start', sum.start);
  console.log(`all: ${kb(sum.all[0])} (1 MB = 1024 KiB); the soundfont: ${kb(statSync(join(webDir, SOUNDFONT)).size)}`);
}

async function loads(browser, url, runs = 7) {
  console.log(`\n== Page load until the title is on the canvas (ms since navigation, median of ${runs})`);
  const shown = (page) => page.evaluate(() => window.corvanta.ready.then(() => window.corvanta.stats.titleShownMs));
  const cold = [], warm = [], offline = [];
  // The server compresses each file once: a load before the timed ones.
  const first = await browser.newContext();
  await (await first.newPage()).goto(url);
  await first.close();
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();  // an empty cache: a cold load
    const page = await context.newPage();
    await page.goto(url);
    cold.push(await shown(page));
    await page.evaluate(() => window.corvanta.offline);
    await page.reload();  // the same cache, and the service worker: a warm load
    warm.push(await shown(page));
    await context.setOffline(true);  // from the service worker alone
    await page.reload();
    offline.push(await shown(page));
    await context.close();
  }
  const line = (name, a) => console.log(`${name.padEnd(8)} ${median(a).toFixed(1)} (min ${Math.min(...a).toFixed(1)}, max ${Math.max(...a).toFixed(1)})`);
  line('cold', cold);
  line('warm', warm);
  line('offline', offline);
}

// Taps on a phone held upright (the picture fitted in device pixels): from the touch to the
// canvas updated, and to the next frame. Two players step along a row of the lattice: a tap aims
// at the next point (the marker moves), the Play button plays it.
async function tapToCanvas(browser, url) {
  console.log('\n== Tap on a phone (390 x 844, scale 3) to updated canvas (ms): handler done / next frame');
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             hasTouch: true, isMobile: true });
  const page = await context.newPage();
  await page.goto(url);
  await page.evaluate(() => window.corvanta.ready);
  await page.evaluate(() => {
    window.frames_ = [];
    addEventListener('pointerdown', (e) => {
      requestAnimationFrame(() => window.frames_.push(performance.now() - e.timeStamp));
    });
  });
  await page.keyboard.press('F2');
  const box = await page.locator('#picture').boundingBox();
  const play = await page.locator('#play-aimed').boundingBox();
  const figures = { aim: [[], []], play: [[], []] };
  const tap = async (kind, x, y) => {
    await page.evaluate(() => { window.frames_.length = 0; window.corvanta.stats.inputToCanvasMs = null; });
    await page.touchscreen.tap(x, y);
    await page.waitForFunction(() => window.frames_.length > 0 && window.corvanta.stats.inputToCanvasMs !== null);
    figures[kind][0].push(await page.evaluate(() => window.corvanta.stats.inputToCanvasMs));
    figures[kind][1].push(await page.evaluate(() => window.frames_[0]));
  };
  for (let x = 336; x <= 608; x += 16) {
    await tap('aim', box.x + (x + 0.5) * box.width / 641, box.y + (224 + 0.5) * box.height / 481);
    await tap('play', play.x + play.width / 2, play.y + play.height / 2);
  }
  const f = (a) => `${median(a).toFixed(2)} (max ${Math.max(...a).toFixed(2)})`;
  for (const [kind, [handled, frames]] of Object.entries(figures)) {
    console.log(`${kind === 'aim' ? 'aiming tap' : 'Play      '}: ${f(handled)} / ${f(frames)}, ${handled.length} taps`);
  }
  await context.close();
}

// The longest recorded game as a replay link: the page opened on it until its first picture, then
// to its last picture (every event played), and one step back from there (played from the start).
async function replayLink(browser, url, runs = 5) {
  const dir = join(repo, 'tests/replays');
  const [name, script] = readdirSync(dir).filter((f) => f.endsWith('.txt'))
    .map((f) => [f, readFileSync(join(dir, f), 'utf8')])
    .sort((a, b) => b[1].split('\n').length - a[1].split('\n').length)[0];
  console.log(`\n== Replay link of ${name} (ms, median of ${runs}): opened / to its last picture / a step back from there`);
  const opened = [], last = [], back = [];
  let length = 0;
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();
    const maker = await context.newPage();
    await maker.goto(url);
    const link = await maker.evaluate((s) => window.corvanta.replayLink(s), script);
    const page = await context.newPage();
    await page.goto(link);
    await page.evaluate(() => window.corvanta.viewing);
    opened.push(await page.evaluate(() => performance.now()));
    const [to, step] = await page.evaluate(() => {
      const v = window.corvanta.viewer;
      const t0 = performance.now();
      v.seek(v.length);
      const t1 = performance.now();
      v.seek(v.length - 1);
      return [t1 - t0, performance.now() - t1];
    });
    length = await page.evaluate(() => window.corvanta.viewer.length);
    last.push(opened.at(-1) + to);
    back.push(step);
    await context.close();
  }
  console.log(`${median(opened).toFixed(1)} / ${median(last).toFixed(1)} / ${median(back).toFixed(1)} (${length} events)`);
}

function nativeTurn() {
  const out = execFileSync(nativeBench, ['--benchmark_filter=ComputerTurn/'],
                           { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const m = out.match(/median_us=([0-9.]+)/);
  return m ? Number(m[1]) : NaN;
}

async function computerTurn(browser) {
  console.log('\n== Computer turn over bench/corpus (median per position of 7 runs, then median over positions)');
  // Cross-origin isolation gives the page its finer clock (5 us instead of 100 us).
  writeFileSync(join(benchDir, 'index.html'), `<!doctype html><title>bench</title>
<script src="corvanta-web-bench.js"></script>
<script>window.result = new Promise((done) => { const lines = [];
  CorvantaBench({ print: (t) => lines.push(t), postRun: () => done(lines.join('\\n')) }); });</script>`);
  const site = await serve(benchDir, { headers: { 'Cross-Origin-Opener-Policy': 'same-origin',
                                                  'Cross-Origin-Embedder-Policy': 'require-corp' } });
  const before = nativeTurn();
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(site.url);
  const isolated = await page.evaluate(() => crossOriginIsolated);
  const line = await page.evaluate(() => window.result);
  await context.close();
  site.server.close();
  const after = nativeTurn();
  const web = Number(line.match(/median_us=([0-9.]+)/)[1]);
  const native = Math.min(before, after);
  console.log(`browser: ${line} (cross-origin isolated: ${isolated})`);
  console.log(`native:  median_us=${before} before, ${after} after`);
  console.log(`browser / native (faster native run): ${(web / native).toFixed(2)}`);
}

async function keyToCanvas(browser, url) {
  console.log('\n== Key event to updated canvas (ms): handler done / next frame');
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.evaluate(() => {
    window.frames_ = [];
    addEventListener('keydown', (e) => {
      requestAnimationFrame(() => window.frames_.push(performance.now() - e.timeStamp));
    });
  });
  await page.evaluate(() => window.corvanta.ready);
  // Presses every key of `keys`, timing those named in `timed`.
  const measure = async (keys, timed) => {
    const handled = [], frames = [];
    for (const k of keys) {
      await page.evaluate(() => { window.frames_.length = 0; });
      await page.keyboard.press(k);
      if (!timed.includes(k)) continue;
      handled.push(await page.evaluate(() => window.corvanta.stats.inputToCanvasMs));
      await page.waitForFunction(() => window.frames_.length > 0);
      frames.push(await page.evaluate(() => window.frames_[0]));
    }
    const f = (a) => `${median(a).toFixed(2)} (max ${Math.max(...a).toFixed(2)})`;
    return `${f(handled)} / ${f(frames)}, ${handled.length} presses`;
  };
  await page.keyboard.press('F2');
  const arrows = Array(20).fill(['ArrowRight', 'ArrowLeft']).flat();
  console.log(`arrow keys, 2 Player:       ${await measure(arrows, ['ArrowRight', 'ArrowLeft'])}`);
  await page.keyboard.press('Escape');
  await page.keyboard.press('F1');
  // Lime steps, then Space hands the move to the computer, a few times over.
  const rounds = Array(4).fill(['ArrowUp', 'Enter', 'Space']).flat();
  console.log(`Space, the computer's turn: ${await measure(rounds, ['Space'])}`);
  await context.close();
}

const browser = await launchBrowser();
const site = await serve(webDir);
try {
  sizes();
  await loads(browser, site.url);
  await keyToCanvas(browser, site.url);
  await tapToCanvas(browser, site.url);
  await replayLink(browser, site.url);
  await computerTurn(browser);
} finally {
  await browser.close();
  site.server.close();
}
