// Speed figures of the browser edition (a benchmark, not a test): page sizes, cold and warm
// loads until the title is on the canvas, the computer turn over the benchmark corpus in the
// browser next to the native benchmark, and the time from a key to the updated canvas.
// Run through scripts/bench-web.sh, which builds what it needs.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { launchBrowser } from './browser.mjs';
import { serve } from '../serve.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const webDir = resolve(process.env.CORVANTA_WEB_DIR || join(repo, 'build-web'));
const benchDir = resolve(process.env.CORVANTA_WEB_BENCH_DIR || join(repo, 'build-emscripten/bench-page'));
const nativeBench = resolve(process.env.CORVANTA_BENCH || join(repo, 'build-test/corvanta-bench'));
const SOUNDFONT = 'TimGM6mb.sf2';
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;

function sizes() {
  console.log('\n== Page files (all but the soundfont), raw and gzip -9');
  let raw = 0, gz = 0, start = 0;
  const loadedAtStart = new Set(['index.html', 'corvanta.js', 'corvanta-core.js', 'corvanta-core.wasm',
                                 'corv1.bmp', 'corv2.bmp', 'corv3.bmp', 'corv4.bmp']);
  for (const name of readdirSync(webDir).sort()) {
    if (name === SOUNDFONT) continue;
    const bytes = readFileSync(join(webDir, name));
    const z = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    gz += z;
    if (loadedAtStart.has(name)) start += bytes.length;
    console.log(`${name.padEnd(28)} ${kb(bytes.length).padStart(12)} ${kb(z).padStart(12)}`);
  }
  console.log(`${'all'.padEnd(28)} ${kb(raw).padStart(12)} ${kb(gz).padStart(12)}`);
  console.log(`loaded at start: ${kb(start)}; the soundfont: ${kb(statSync(join(webDir, SOUNDFONT)).size)}`);
}

async function loads(browser, url, runs = 7) {
  console.log(`\n== Page load until the title is on the canvas (ms since navigation, median of ${runs})`);
  const cold = [], warm = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();  // an empty cache: a cold load
    const page = await context.newPage();
    await page.goto(url);
    await page.evaluate(() => window.corvanta.ready);
    cold.push(await page.evaluate(() => window.corvanta.stats.titleShownMs));
    await page.reload();  // the same cache: a warm load
    await page.evaluate(() => window.corvanta.ready);
    warm.push(await page.evaluate(() => window.corvanta.stats.titleShownMs));
    await context.close();
  }
  console.log(`cold ${median(cold).toFixed(1)} (min ${Math.min(...cold).toFixed(1)}, max ${Math.max(...cold).toFixed(1)})`);
  console.log(`warm ${median(warm).toFixed(1)} (min ${Math.min(...warm).toFixed(1)}, max ${Math.max(...warm).toFixed(1)})`);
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
  await computerTurn(browser);
} finally {
  await browser.close();
  site.server.close();
}
