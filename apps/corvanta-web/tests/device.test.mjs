// The page on phones, offline and from replay links, held to the native replay driver: taps
// alone play a match on a phone held either way, the fitted picture samples the picture exactly,
// the service worker keeps the page for visits with no network and swaps in a new build whole,
// Chromium rates the page installable, and a link of every recorded game plays it back. Run by
// ./test.sh (node --test); see browser.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { LAUNCH, pageReady, pageTests, pictureHash, repo, webDir } from './browser.mjs';
import { serve } from '../serve.mjs';

const env = pageTests('device');
const { nativeReplay, openPage } = env;
const W = 641, H = 481;

const PORTRAIT = { width: 390, height: 844 }, LANDSCAPE = { width: 844, height: 390 };
const phone = (viewport) => ({ viewport, deviceScaleFactor: 3, hasTouch: true, isMobile: true });

const canvasHash = (page) => page.evaluate(pictureHash);
const until = (page, f, arg) => page.waitForFunction(f, arg, { timeout: 20000, polling: 50 });
const script = (lines) => lines.map((l) => l + '\n').join('');

// Where a tap lands on picture pixel (x, y): the middle of the device pixels that show it.
async function pixelPoint(page, x, y) {
  return page.evaluate(([x, y]) => {
    const canvas = document.getElementById('picture');
    const r = canvas.getBoundingClientRect();
    const fitted = document.getElementById('fitted');
    const across = fitted.hidden ? canvas.width * window.corvanta.zoom : fitted.width;
    const down = fitted.hidden ? canvas.height * window.corvanta.zoom : fitted.height;
    // Device pixels i with floor((i + 1/2) * size / n) = p run from ceil(p * n / size - 1/2).
    const middle = (p, size, n) => {
      const first = Math.ceil(p * n / size - 0.5), last = Math.ceil((p + 1) * n / size - 0.5) - 1;
      return (first + last + 1) / 2;
    };
    return { x: r.left + middle(x, canvas.width, across) * r.width / across,
             y: r.top + middle(y, canvas.height, down) * r.height / down };
  }, [x, y]);
}

// In the page: the fitted canvas against a PNG of the picture (base64), as held and, given a
// screenshot of the page, as shown. Each answer is null when every canvas pixel has the colour of
// the picture pixel its centre lies in, else the first that has not.
async function fittedDiff({ want, shot = null }) {
  const decode = async (b64) => {
    const blob = new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: 'image/png' });
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    c.getContext('2d').drawImage(bitmap, 0, 0);
    return c.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height);
  };
  const picture = await decode(want);
  const f = document.getElementById('fitted');
  const compare = (image, left = 0, top = 0) => {
    for (let j = 0; j < f.height; ++j) {
      for (let i = 0; i < f.width; ++i) {
        const x = Math.floor((2 * i + 1) * picture.width / (2 * f.width));
        const y = Math.floor((2 * j + 1) * picture.height / (2 * f.height));
        const a = 4 * ((top + j) * image.width + left + i), b = 4 * (y * picture.width + x);
        for (let k = 0; k < 3; ++k) {
          if (image.data[a + k] !== picture.data[b + k]) return `pixel (${i}, ${j}) is not picture pixel (${x}, ${y})`;
        }
      }
    }
    return null;
  };
  const r = f.getBoundingClientRect();
  return { held: compare(f.getContext('2d').getImageData(0, 0, f.width, f.height)),
           shown: shot && compare(await decode(shot), Math.round(r.left * devicePixelRatio), Math.round(r.top * devicePixelRatio)) };
}

// A Novice match with taps alone (found with the native driver): the mode's frame, lime's steps,
// taps that let the computer play, a tap on a point that is no landing point and then lime's free
// kick onto one, the computer's goal, and a tap that starts the next rally. The bar's buttons turn
// the music on and off, hand one turn to the computer, and go back to the title. While lime is to
// step or kick a tap only aims (arrow keys move the marker to the nearest point the ball may go
// to) and Play plays the point when it is the one tapped.
const MATCH = [
  [140, 240], 'Music', [304, 224], [304, 208], [320, 192], [336, 224], [352, 208], [336, 224],
  [336, 208], [352, 224], [352, 176], [416, 208], 'Computer', [448, 240], [464, 256], [448, 256],
  [320, 224], 'Music', [544, 208], [560, 224], [544, 224], [336, 224], [576, 224], [576, 240],
  [560, 224], [592, 256], [592, 272], [384, 224], [200, 300], [304, 208], 'Title',
];
const BAR_KEYS = { Computer: 'key Space', Title: 'key Esc', Music: 'key M', Play: 'key Enter' };
const ARROW = /^key (Left|Right|Up|Down)$/;

for (const [name, viewport] of [['portrait', PORTRAIT], ['landscape', LANDSCAPE]]) {
  test(`taps alone play a Novice match on a phone in ${name}, each picture the native one`, async () => {
    const { page, context, started, problems } = await openPage(env.site.url, phone(viewport));
    try {
      assert.equal(started, true);
      await page.evaluate(() => {
        window.seen = [];
        const note = (e) => window.seen.push(`${e.type} ${e.target.id} ${e.defaultPrevented}`);
        for (const type of ['pointerdown', 'pointerup', 'touchstart', 'touchend']) addEventListener(type, note);
      });
      const shown = [];
      const given = () => page.evaluate(() => window.corvanta.page.script.filter((l) => l !== 'notify'));
      const snap = async () => shown.push(await page.evaluate(([hash]) => [eval(hash)(), window.corvanta.page.script.length],
                                                              [`(${pictureHash})`]));
      const press = async (label) => {
        const before = (await given()).length;
        await page.getByRole('button', { name: label, exact: true }).tap();
        await until(page, (n) => window.corvanta.page.script.filter((l) => l !== 'notify').length === n, before + 1);
        assert.equal((await given()).at(-1), BAR_KEYS[label]);
        await snap();
      };
      let aimed = 0;
      for (const action of MATCH) {
        if (typeof action === 'string') {
          await press(action);
          continue;
        }
        const before = await given();
        const aiming = await page.evaluate(() => window.corvanta.gameState().aiming);
        const { x, y } = await pixelPoint(page, ...action);
        await page.touchscreen.tap(x, y);
        if (!aiming) {
          await until(page, (n) => window.corvanta.page.script.filter((l) => l !== 'notify').length === n, before.length + 2);
          assert.deepEqual((await given()).slice(before.length),
                           [`down left ${action[0]} ${action[1]}`, `up left ${action[0]} ${action[1]}`]);
          await snap();
          continue;
        }
        // The marker goes to the point nearest the tap, by arrow keys alone.
        const [want, hit] = await page.evaluate(([x, y]) => {
          const s = window.corvanta.gameState();
          const t = window.corvantaAim.nearestTarget(s.targets, x, y);
          return [t, t[0] === x - 320 && t[1] === y - 224];
        }, action);
        await until(page, (t) => String(window.corvanta.gameState().marker) === String(t), want);
        assert.ok((await given()).slice(before.length).every((l) => ARROW.test(l)));
        aimed += 1;
        await snap();
        if (hit) await press('Play');
      }
      assert.ok(aimed > 10, `${aimed} taps aimed`);
      const played = await given();
      const native = nativeReplay(script(await page.evaluate(() => window.corvanta.page.script)));
      assert.equal(played.filter((l) => /^(down|up) /.test(l)).length, 2 * MATCH.filter(Array.isArray).length - 2 * aimed);
      const goals = native.states.at(-1);
      assert.deepEqual([goals.AquaGoals, goals.OnTitleScreen, goals.MusicOff], [1, 1, 1]);
      assert.ok(native.states.some((s) => s.FreeKickActive && s.Side === 3 && !s.RallyOver), 'lime had a free kick');
      for (const [i, [hash, events]] of shown.entries()) {
        assert.equal(hash, native.states[events].picture, `after input ${events} (check ${i + 1})`);
      }
      // Upright the fitted picture was drawn anew where each input changed the picture.
      if (viewport === PORTRAIT) {
        assert.deepEqual(await page.evaluate(fittedDiff, { want: native.png.toString('base64') }), { held: null, shown: null });
      }
      // Every touch on the picture was kept from the browser: no scrolling, zooming or mouse
      // events made up from it.
      const seen = await page.evaluate(() => window.seen);
      const onPicture = seen.filter((s) => / picture /.test(s));
      assert.equal(onPicture.filter((s) => s.startsWith('touchstart')).length, MATCH.filter(Array.isArray).length);
      assert.deepEqual(onPicture.filter((s) => !s.endsWith('true')), []);
      assert.deepEqual(await page.evaluate(() => [visualViewport.scale, scrollX, scrollY,
                                                  getComputedStyle(document.getElementById('picture')).touchAction,
                                                  getComputedStyle(document.body).userSelect]),
                       [1, 0, 0, 'none', 'none']);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test('the picture fits the screen: a whole zoom that fills 70 %, else nearest-neighbour in device pixels', async () => {
  // [viewport, device scale, touch, the whole zoom or 'fit']; the panel beside the picture
  // (clamp(200px, 28vw, 300px)) and the bars take some of the room.
  const cases = [
    [{ width: 1000, height: 600 }, 1, false, 1],
    [{ width: 1700, height: 1000 }, 1, false, 2],
    [{ width: 1300, height: 780 }, 1, false, 'fit'],  // zoom 1 would fill 64 % and about 62 %
    [{ width: 500, height: 400 }, 2, false, 'fit'],   // 300 x 400 beside the panel: no whole zoom
    [{ width: 900, height: 520 }, 2, false, 2],       // zoom 2: 99 % and 92 %
    [PORTRAIT, 3, true, 'fit'],
    [LANDSCAPE, 3, true, 2],                          // the bar beside the picture
  ];
  const want = nativeReplay(script(['key F1', 'key Up', 'key Enter', 'key Space']));
  for (const [viewport, scale, hasTouch, expected] of cases) {
    const { page, context } = await openPage(env.site.url, { viewport, deviceScaleFactor: scale, hasTouch });
    try {
      const label = `${viewport.width} x ${viewport.height} at ${scale}`;
      for (const key of ['F1', 'ArrowUp', 'Enter', ' ']) await page.keyboard.press(key);
      assert.equal(await canvasHash(page), want.states.at(-1).picture, label);
      const got = await page.evaluate(() => {
        const f = document.getElementById('fitted'), bar = document.getElementById('bar');
        const r = (f.hidden ? document.getElementById('picture') : f).getBoundingClientRect();
        // The room the picture has: the window less the bars.
        const bars = [bar, document.getElementById('panel')].filter((b) => b && !b.hidden).map((b) => b.getBoundingClientRect());
        const room = { w: Math.min(innerWidth, ...bars.filter((b) => b.top === 0).map((b) => b.left)),
                       h: Math.min(innerHeight, ...bars.filter((b) => b.top > 0).map((b) => b.top)) };
        return { zoom: window.corvanta.zoom, fitted: f.hidden ? null : [f.width, f.height], room, dpr: devicePixelRatio,
                 inside: r.left >= 0 && r.top >= 0 && r.right <= room.w && r.bottom <= room.h, width: r.width };
      });
      assert.equal(got.fitted ? 'fit' : got.zoom, expected, label);
      assert.ok(got.inside, `${label}: the picture lies in the window, clear of the bars`);
      if (viewport === PORTRAIT) assert.equal(got.width, viewport.width, 'a phone held upright: the picture spans the width');
      if (expected !== 'fit') continue;
      // Scaled to fit: as large as the room allows in one direction (to a CSS pixel), the
      // picture's shape kept, and no whole zoom that would have filled 70 %.
      const [fw, fh] = got.fitted, roomW = got.room.w * got.dpr, roomH = got.room.h * got.dpr;
      assert.ok(roomW - fw < got.dpr || roomH - fh < got.dpr, `${label}: ${fw} x ${fh} fills ${roomW} x ${roomH}`);
      assert.ok(Math.abs(fw / fh - W / H) < 2 * got.dpr / fh, `${label}: the picture's shape`);
      const zoom = Math.floor(Math.min(roomW / W, roomH / H));
      assert.ok(zoom < 1 || (W * zoom < 0.7 * roomW && H * zoom < 0.7 * roomH), `${label}: zoom ${zoom} would have filled 70 %`);
      // Each pixel of the fitted canvas, as held and as shown on the screen, has the colour of the
      // picture pixel its centre lies in.
      const shot = (await page.screenshot()).toString('base64');
      const diff = await page.evaluate(fittedDiff, { want: want.png.toString('base64'), shot });
      assert.deepEqual(diff, { held: null, shown: null }, label);
    } finally {
      await context.close();
    }
  }
});

// Where the picture and the panel are, as boxes in CSS pixels.
const boxes = (page) => page.evaluate(() => Object.fromEntries(['picture', 'fitted', 'panel', 'bar'].map((id) => {
  const e = document.getElementById(id);
  if (e.hidden) return [id, null];
  const { x, y, width, height } = e.getBoundingClientRect();
  return [id, { x, y, width, height, ...(e.width ? { pixels: [e.width, e.height] } : {}) }];
})));

test('turned or resized, the page is laid out as a fresh load of that size', async () => {
  const turns = [[LANDSCAPE, PORTRAIT, phone], [PORTRAIT, LANDSCAPE, phone],
                 [{ width: 1280, height: 720 }, { width: 1000, height: 600 }, (viewport) => ({ viewport })]];
  const want = nativeReplay(script(['key F2', 'key Right']));
  for (const [from, to, device] of turns) {
    const label = `${from.width} x ${from.height} to ${to.width} x ${to.height}`;
    const fresh = await openPage(env.site.url, device(to));
    const turned = await openPage(env.site.url, device(from));
    try {
      for (const p of [fresh, turned]) for (const key of ['F2', 'ArrowRight']) await p.page.keyboard.press(key);
      await turned.page.setViewportSize(to);
      await until(turned.page, (w) => innerWidth === w, to.width);
      await turned.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.deepEqual(await boxes(turned.page), await boxes(fresh.page), label);
      assert.equal(await canvasHash(turned.page), want.states.at(-1).picture, label);
      const diff = await turned.page.evaluate(fittedDiff, { want: want.png.toString('base64') });
      if (!(await boxes(turned.page)).fitted) continue;
      assert.equal(diff.held, null, `${label}: the fitted picture`);
    } finally {
      await fresh.context.close();
      await turned.context.close();
    }
  }
});

// The page's files as the service worker lists them (sw.js holds the build's file list).
function swFiles(dir) {
  return [...readFileSync(join(dir, 'sw.js'), 'utf8').matchAll(/^ {2}'([^']+)': '[0-9a-f]{64}',$/gm)].map((m) => m[1]);
}
// A new build of the page in `dir`: the service worker written anew for the files as they are.
function rebuild(dir) {
  execFileSync('cmake', [`-DSOURCE=${join(repo, 'apps/corvanta-web/sw.js')}`, `-DDIR=${dir}`,
                         `-DFILES=${swFiles(dir).join(';')}`, '-P', join(repo, 'apps/corvanta-web/make_sw.cmake')]);
}

test('offline: the page, a match and the music after the first M; a new build is taken whole on the next visit', async () => {
  const dir = env.pageFolder({}, { copy: true });
  const s = await serve(dir);
  const { page, context } = await openPage(s.url);
  const keys = ['F1', 'ArrowUp', 'Enter', ' ', 'ArrowLeft', 'Enter'];
  const native = nativeReplay(script(['key F1', 'key Up', 'key Enter', 'key Space', 'key Left', 'key Enter']));
  try {
    assert.equal(await page.evaluate(() => window.corvanta.offline), true);
    await until(page, () => navigator.serviceWorker.controller !== null);
    // The first M fetches the synthesiser and the soundfont; the service worker keeps them.
    await page.keyboard.press('KeyM');
    await until(page, () => window.corvanta.music.level() > 0.01);
    await page.keyboard.press('KeyM');

    await context.setOffline(true);
    await page.reload();
    assert.equal(await pageReady(page), true);
    assert.equal(await canvasHash(page), native.states[0].picture);
    for (const key of keys) await page.keyboard.press(key);
    assert.equal(await canvasHash(page), native.states.at(-1).picture);
    await page.keyboard.press('KeyM');
    await until(page, () => window.corvanta.music.level() > 0.01);
    assert.equal(await page.evaluate(() => window.corvanta.message()), null);

    // A new build changes a script and the page. A server that holds a file of neither build
    // fails the install: the page stays whole on the build before.
    await context.setOffline(false);
    appendFileSync(join(dir, 'fit.js'), 'window.corvantaBuild = 2;\n');
    const html = readFileSync(join(dir, 'index.html'), 'utf8');
    writeFileSync(join(dir, 'index.html'), html.replace('</head>', '<meta name="build" content="2">\n</head>'));
    rebuild(dir);
    const good = readFileSync(join(dir, 'fit.js'));
    appendFileSync(join(dir, 'fit.js'), '// of no build\n');
    await page.goto(s.url);
    assert.equal(await pageReady(page), true);
    assert.equal(await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      // The navigation may have begun the update already: then its worker is installing.
      const worker = reg.installing ?? await new Promise((found) => {
        reg.addEventListener('updatefound', () => found(reg.installing), { once: true });
        // update() may settle before the page is told of the worker it began: then the event says.
        reg.update().then(() => reg.installing && found(reg.installing), () => found(reg.installing));
      });
      return worker && new Promise((done) => {
        const settled = () => ['redundant', 'activated'].includes(worker.state) && done(worker.state);
        worker.addEventListener('statechange', settled);
        settled();
      });
    }), 'redundant');
    assert.deepEqual(await page.evaluate(async () => [window.corvantaBuild, document.querySelector('meta[name=build]') !== null,
                                                      (await caches.keys()).length]),
                     [undefined, false, 1]);

    // The next visit installs the new build and the page loads again from it. The soundfont,
    // the same in both builds, is taken over rather than fetched again.
    writeFileSync(join(dir, 'fit.js'), good);
    s.requests.length = 0;
    await page.goto(s.url);
    await until(page, () => window.corvantaBuild === 2);
    assert.equal(await pageReady(page), true);
    assert.equal(await page.evaluate(() => document.querySelector('meta[name=build]') !== null), true);
    assert.equal(await canvasHash(page), native.states[0].picture);
    assert.ok(!s.requests.includes('/TimGM6mb.sf2'));
    const caches = await page.evaluate(async () => {
      const names = (await caches.keys()).filter((n) => n.startsWith('corvanta '));
      const keys = await (await caches.open(names[0])).keys();
      return { names, keys: keys.map((r) => r.url.split('/').pop()) };
    });
    assert.equal(caches.names.length, 1);
    const hashes = Object.fromEntries(readFileSync(join(dir, 'sw.js'), 'utf8').matchAll(/^ {2}'([^']+)': '([0-9a-f]{64})',$/gm)
      .map((m) => [m[1], m[2]]));
    assert.ok(caches.keys.includes(`fit.js?sha256=${hashes['fit.js']}`));
    assert.ok(caches.keys.includes(`TimGM6mb.sf2?sha256=${hashes['TimGM6mb.sf2']}`));
    await context.setOffline(true);
    await page.reload();
    assert.equal(await pageReady(page), true);
    assert.equal(await page.evaluate(() => window.corvantaBuild), 2);
  } finally {
    await context.close();
    s.server.close();
  }
});

// Width and height of a PNG file, from its header.
const pngSize = (bytes) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

test('the page is an installable app: its manifest, its icons, and Chromium rates it installable', async () => {
  const manifest = JSON.parse(readFileSync(join(webDir, 'corvanta.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'Corvanta');
  assert.equal(manifest.display, 'standalone');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  assert.ok(manifest.icons.some((i) => Number(i.sizes.split('x')[0]) >= 144), 'an icon Chromium can install');
  for (const icon of manifest.icons) {
    const bytes = readFileSync(join(webDir, icon.src));
    assert.deepEqual(pngSize(bytes).join('x'), icon.sizes, icon.src);
    assert.deepEqual(bytes, readFileSync(join(repo, 'assets/icons', icon.src)), `${icon.src} is the game's icon`);
  }
  // Chromium never rates a page installable in an incognito context: a profile of its own.
  const context = await chromium.launchPersistentContext(mkdtempSync(join(env.scratch, 'profile-')), LAUNCH);
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(env.site.url);
    assert.equal(await page.evaluate(() => window.corvanta.offline), true);
    const cdp = await context.newCDPSession(page);
    const { errors } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
  } finally {
    await context.close();
  }
});

// The events of a script, as the replay driver counts them.
const eventCount = (text) => text.split('\n').filter((l) => l.trim() && !l.trim().startsWith('#')).length;

test('a replay link of every recorded game plays it back, stepping back and forth through its trace', async () => {
  const dir = join(repo, 'tests/replays');
  const names = readdirSync(dir).filter((f) => f.endsWith('.txt'));
  assert.ok(names.length > 0);
  const maker = await openPage(env.site.url, { serviceWorkers: 'block' });
  const links = {};
  for (const name of names) {
    links[name] = await maker.page.evaluate((s) => window.corvanta.replayLink(s), readFileSync(join(dir, name), 'utf8'));
  }
  // A link pasted into the tab that made it, where only the fragment changes, opens too.
  await maker.page.goto(links[names[0]]);
  await until(maker.page, () => window.corvanta.viewer !== null);
  assert.equal(await maker.page.evaluate(() => window.corvanta.viewer.length),
               eventCount(readFileSync(join(dir, names[0]), 'utf8')), 'the link pasted into an open tab');
  await maker.context.close();
  for (const name of names) {
    const text = readFileSync(join(dir, name), 'utf8');
    const states = nativeReplay(text).states;
    const at = (n) => states[Math.min(n, states.length - 1)].picture;
    const { page, context, problems } = await openPage(links[name], { serviceWorkers: 'block' });
    try {
      assert.equal(await page.evaluate(() => window.corvanta.viewing), true, name);
      const length = await page.evaluate(() => window.corvanta.viewer.length);
      assert.equal(length, eventCount(text), name);
      // The last picture, then back from it a step at a time, forth from the start, and jumps.
      const seek = async (n) => {
        await page.evaluate((m) => window.corvanta.viewer.seek(m), n);
        assert.equal(await canvasHash(page), at(n), `${name}: after event ${n}`);
      };
      await seek(length);
      for (let i = 0; i < 4; ++i) {
        await page.getByRole('button', { name: 'Step back' }).click();
        assert.equal(await canvasHash(page), at(length - 1 - i), `${name}: stepped back to ${length - 1 - i}`);
      }
      await seek(0);
      for (let i = 1; i <= 4; ++i) {
        await page.getByRole('button', { name: 'Step forward' }).click();
        assert.equal(await canvasHash(page), at(i), `${name}: stepped forth to ${i}`);
      }
      for (const n of [Math.floor(length / 2), Math.floor(length / 3), length - 7, Math.floor(length / 3) + 5]) await seek(n);
      assert.deepEqual(problems, [], name);
    } finally {
      await context.close();
    }
  }
});

test('a cut or damaged replay link says so and the page plays on', async () => {
  const link = await (async () => {
    const { page, context } = await openPage(env.site.url, { serviceWorkers: 'block' });
    try {
      return await page.evaluate(() => window.corvanta.replayLink('key F2\nkey Right\nkey Enter\nkey Down\nkey Enter\n'));
    } finally {
      await context.close();
    }
  })();
  const [start, payload] = link.split('#replay=');
  const native = nativeReplay('key F2\n');
  const cases = [
    [payload.slice(0, -1), /cut short/], [payload.slice(0, -3), /cut short/], [payload.slice(0, 10), /cut short/],
    [payload.slice(0, -4) + (payload.at(-4) === 'A' ? 'B' : 'A') + payload.slice(-3), /cut short or damaged/],
    [payload + '!', /characters a replay link never has/], ['', /characters a replay link never has/],
  ];
  for (const [fragment, says] of cases) {
    const { page, context } = await openPage(`${start}#replay=${fragment}`, { serviceWorkers: 'block' });
    try {
      assert.equal(await page.evaluate(() => window.corvanta.viewing), false);
      assert.match(await page.evaluate(() => window.corvanta.message()), new RegExp(`This replay link cannot be played: .*${says.source}`));
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => [window.corvanta.message(), window.corvanta.viewer, location.hash].join()), ',,');
      await page.keyboard.press('F2');
      assert.equal(await canvasHash(page), native.states[1].picture, fragment);
    } finally {
      await context.close();
    }
  }
});

test('Share replay gives the link of the game played so far; a dropped recording opens as a link', async () => {
  const { page, context } = await openPage(env.site.url, { serviceWorkers: 'block' });
  try {
    // Off a touch screen the bar comes with the Buttons switch, which shows while the mouse moves.
    assert.equal(await page.locator('#bar').isVisible(), false);
    await page.mouse.move(20, 20);
    await page.getByRole('button', { name: 'Buttons' }).click();
    for (const key of ['F2', 'ArrowRight', 'Enter', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
    const box = await page.locator('#picture').boundingBox();
    await page.mouse.click(box.x + (368 + 0.5) * box.width / W, box.y + (256 + 0.5) * box.height / H);
    const played = await page.evaluate(() => window.corvanta.page.script.join('\n') + '\n');
    const hash = await canvasHash(page);
    await page.getByRole('button', { name: 'Share replay' }).click();
    const link = await page.getByRole('textbox', { name: 'Replay link' }).inputValue();
    assert.equal(link, await page.evaluate((s) => window.corvanta.replayLink(s), played));
    await page.getByRole('button', { name: 'Close', exact: true }).click();

    // Watched from the link: the game's last picture.
    const watch = await context.newPage();
    await watch.goto(link);
    assert.equal(await watch.evaluate(() => window.corvanta.viewing), true);
    assert.equal(await watch.evaluate(() => window.corvanta.viewer.length), eventCount(played));
    await watch.evaluate(() => window.corvanta.viewer.seek(window.corvanta.viewer.length));
    assert.equal(await canvasHash(watch), hash);
    // Closing the viewer brings back a game to play.
    await watch.getByRole('button', { name: 'Close replay' }).click();
    assert.equal(await watch.evaluate(() => [window.corvanta.viewer, location.hash].join()), ',');
    await watch.keyboard.press('F2');
    assert.equal(await canvasHash(watch), nativeReplay('key F2\n').states[1].picture);

    // A --record file dropped onto the page.
    const recording = readFileSync(join(repo, 'tests/replays/novice_rally_7.txt'), 'utf8');
    await watch.evaluate(([text, name]) => {
      const data = new DataTransfer();
      data.items.add(new File([text], name, { type: 'text/plain' }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [recording, 'novice_rally_7.txt']);
    await until(watch, () => window.corvanta.viewer !== null);
    assert.equal(await watch.evaluate(() => window.corvanta.viewer.length), eventCount(recording));
    assert.equal(await watch.evaluate(() => location.href), await watch.evaluate((s) => window.corvanta.replayLink(s), recording));
    // A file that is no script says why.
    await watch.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['key F2\nkick left\n'], 'notes.txt'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await until(watch, () => window.corvanta.message() !== null);
    assert.match(await watch.evaluate(() => window.corvanta.message()), /notes\.txt cannot be played as a replay: line 2: unknown event: kick/);

    // Leaving the game offers the link too.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    assert.match(await page.evaluate(() => window.corvanta.message()), /left the game/);
    await page.locator('#message').getByRole('button', { name: 'Share replay' }).click();
    assert.match(await page.getByRole('textbox', { name: 'Replay link' }).inputValue(), /#replay=/);
  } finally {
    await context.close();
  }
});
