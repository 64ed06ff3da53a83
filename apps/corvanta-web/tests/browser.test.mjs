// The page in a real headless Chromium, held to the native replay driver: the same events must
// give the same pictures and states. Run by ./test.sh (node --test); see browser.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pageTests, pictureHash, pngPixels, repo } from './browser.mjs';
import { serve } from '../serve.mjs';

const env = pageTests('web');
const { nativeReplay, pageFolder } = env;

// Without the service worker: it would refuse the changed files below as not of this build (its
// own tests are in device.test.mjs). 1000 x 600 leaves the picture its whole zoom of 1 beside
// the panel.
const openPage = (url, size = { width: 1000, height: 600 }, init = null) =>
  env.openPage(url, { viewport: size, serviceWorkers: 'block' }, init);

const canvasHash = (page) => page.evaluate(pictureHash);
const until = async (page, f, arg) => page.waitForFunction(f, arg, { timeout: 20000, polling: 50 });

test('the title picture on the canvas at zoom 1 equals the native PNG, text included', async () => {
  const { page, context, started, problems } = await openPage(env.site.url);
  try {
    assert.equal(started, true);
    assert.equal(await page.title(), 'Corvanta');
    assert.equal(await page.evaluate(() => window.corvanta.zoom), 1);
    const native = nativeReplay('');
    const want = native.png.toString('base64');
    // What the canvas holds, and what the browser shows of it.
    const shot = (await page.locator('#picture').screenshot()).toString('base64');
    const diff = await page.evaluate(pngPixels.compare, { want, shot });
    assert.deepEqual(diff, { canvas: null, shown: null });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('real keys and clicks on a zoomed canvas give the native pictures', async () => {
  const { page, context, started } = await openPage(env.site.url, { width: 1700, height: 1000 });
  try {
    assert.equal(started, true);
    assert.equal(await page.evaluate(() => window.corvanta.zoom), 2);
    await page.evaluate(() => {
      window.prevented = {};
      addEventListener('keydown', (e) => { window.prevented[e.key] = e.defaultPrevented; });
      addEventListener('contextmenu', (e) => { window.prevented.contextmenu = e.defaultPrevented; });
    });
    const box = await page.locator('#picture').boundingBox();
    const click = (button, x, y) => ({
      lines: [`down ${button} ${x} ${y}`, `up ${button} ${x} ${y}`],
      act: () => page.mouse.click(box.x + (x + 0.5) * 2, box.y + (y + 0.5) * 2, { button }),
    });
    const key = (name) => ({ lines: [`key ${name}`], act: () => page.keyboard.press(name === 'Esc' ? 'Escape' : name === 'Space' ? ' ' : name === 'Left' || name === 'Right' || name === 'Up' || name === 'Down' ? `Arrow${name}` : name) });
    // Two players, steps by keys and clicks, back to the title, a Novice match from its frame with
    // a computer turn, the right button back to the title, and Esc there ends the game.
    const steps = [
      key('F2'), key('Right'), key('Enter'), click('left', 352, 224), key('Down'), key('Down'),
      key('Enter'), click('middle', 368, 256), key('Space'), key('Left'), key('Up'), key('Enter'),
      key('Esc'), click('left', 140, 240), key('Right'), key('Enter'), key('Space'),
      click('right', 300, 300), key('F3'), key('Esc'), key('Esc'),
    ];
    const native = nativeReplay(steps.flatMap((s) => s.lines).join('\n') + '\n');
    assert.equal(native.states.at(-1).ended, true);
    // Shown with every picture pixel as a sharp 2 x 2 block.
    const shot = (await page.locator('#picture').screenshot()).toString('base64');
    const want = nativeReplay('').png.toString('base64');
    assert.deepEqual(await page.evaluate(pngPixels.compare, { want, shot, zoom: 2 }), { canvas: null, shown: null });
    let event = 0;
    for (const [i, s] of steps.entries()) {
      await s.act();
      event += s.lines.length;
      assert.equal(await canvasHash(page), native.states[event].picture, `after step ${i + 1}: ${s.lines}`);
    }
    assert.match(await page.evaluate(() => window.corvanta.message()), /left the game/);
    assert.deepEqual(await page.evaluate(() => window.prevented), {
      F2: true, ArrowRight: true, Enter: true, ArrowDown: true, ' ': true, ArrowLeft: true, ArrowUp: true,
      Escape: true, F3: true, contextmenu: true,
    });
    // Closing the message starts a new game on the title screen.
    const shown = await page.evaluate(() => window.corvanta.stats.titleShownMs);
    await page.keyboard.press('Enter');
    await until(page, (t) => window.corvanta.stats.titleShownMs !== t, shown);
    assert.equal(await canvasHash(page), native.states[0].picture);
    await page.keyboard.press('F2');
    assert.equal(await canvasHash(page), native.states[1].picture);
  } finally {
    await context.close();
  }
});

test('the mode buttons feed the game the keys of the title screen, from a match by way of the title', async () => {
  const { page, context, problems } = await openPage(env.site.url);
  try {
    const mode = (name) => page.getByRole('button', { name, exact: true }).click();
    // Each press of a button gives the lines a player's keys would have given.
    const steps = [
      [() => mode('Expert'), ['key F4']],
      [() => page.keyboard.press('ArrowRight'), ['key Right']],  // the keys go to the game, not the button
      [() => mode('2 Player'), ['key Esc', 'key F2']],
      [() => mode('Novice'), ['key Esc', 'key F1']],
      [() => page.keyboard.press('Escape'), ['key Esc']],
      [() => mode('Advanced'), ['key F3']],
      // The computer's level, chosen beside the modes, is its script line.
      [async () => {
        await page.selectOption('#computer-level', '3');
        await mode('Play the computer');
      }, ['key Esc', 'level 3']],
      // A button outside the panel with the focus (as a message's OK button has for a moment after
      // Enter closed it) does not keep the game's keys.
      [async () => {
        await page.evaluate(() => document.body.appendChild(document.createElement('button')).focus());
        await page.keyboard.press('ArrowDown');
      }, ['key Down']],
    ];
    const lines = [];
    for (const [act, added] of steps) {
      await act();
      lines.push(...added);
      assert.deepEqual(await page.evaluate(() => window.corvanta.page.script), lines);
      assert.equal(await canvasHash(page), nativeReplay(lines.join('\n') + '\n').states.at(-1).picture, lines.join(', '));
    }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('every recorded replay ends in the native state through the page', async () => {
  const { page, context } = await openPage(env.site.url);
  try {
    const dir = join(repo, 'tests/replays');
    const scripts = readdirSync(dir).filter((f) => f.endsWith('.txt'));
    assert.ok(scripts.length > 0);
    for (const name of scripts) {
      const script = readFileSync(join(dir, name), 'utf8');
      const web = await page.evaluate(([s]) => window.corvanta.replay(s, { noText: true }), [script]);
      const recorded = readFileSync(join(dir, name.replace(/\.txt$/, '.state')), 'utf8').trim();
      assert.equal(web.state, recorded, name);
      assert.equal(web.pictureHash, JSON.parse(recorded).picture, name);
      assert.equal(web.trace, nativeReplay(script, { noText: true }).trace, name);
    }
    // Bad scripts fail with the driver's message.
    await assert.rejects(page.evaluate(() => window.corvanta.replay('key\n')), /line 1/);
  } finally {
    await context.close();
  }
});

// A tune of one short note, so that its end (and the restart) comes quickly.
function shortTune() {
  const track = [0x00, 0xc0, 0x00, 0x00, 0x90, 0x3c, 0x64, 0x30, 0x80, 0x3c, 0x00, 0x00, 0xff, 0x2f, 0x00];
  return Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                      0x4d, 0x54, 0x72, 0x6b, 0, 0, 0, track.length, ...track]);
}


test('M plays the tune audibly, restarts it at its end, and a second M silences it', async () => {
  const { page, context } = await openPage(env.site.url);
  try {
    assert.ok(!env.site.requests.includes('/TimGM6mb.sf2'), 'the soundfont waits for the first M');
    await page.keyboard.press('KeyM');
    assert.ok(env.site.requests.includes('/TimGM6mb.sf2'));
    await until(page, () => window.corvanta.music.level() > 0.01);
    await page.keyboard.press('KeyM');
    await until(page, () => window.corvanta.music.audio.state === 'suspended' || window.corvanta.music.level() === 0);
    // The game's state after M on and off, as the native driver has it (the desktop reports the
    // broken-off playback, which the script's notify stands for).
    const native = nativeReplay('key M\nkey M\nnotify\nkey F2\n');
    await page.keyboard.press('F2');
    assert.equal(await canvasHash(page), native.states[4].picture);
  } finally {
    await context.close();
  }
  // The end of the tune reaches the game, which starts it again.
  const s = await serve(pageFolder({ 'corvanti.mid': shortTune() }));
  const quick = await openPage(s.url);
  try {
    await quick.page.keyboard.press('KeyM');
    await until(quick.page, () => window.corvanta.music.starts >= 3);
  } finally {
    await quick.context.close();
    s.server.close();
  }
});

test('a music failure names what failed and the game plays on with the music off', async () => {
  const cases = [
    { changes: { 'corvanti.mid': 'not a tune' }, says: /Cannot play the music: the music file http:\/\/.*\/corvanti\.mid is not a playable MIDI file/ },
    { changes: { 'corvanti.mid': null }, says: /Cannot play the music: the music file http:\/\/.*\/corvanti\.mid is missing/ },
    { changes: { 'TimGM6mb.sf2': null }, says: /Cannot play the music: the soundfont TimGM6mb\.sf2 could not be fetched \(HTTP 404/ },
    { changes: { 'libfluidsynth-2.3.0.js': null }, says: /Cannot play the music: the synthesiser libfluidsynth-2\.3\.0\.js could not be loaded/ },
    { changes: { 'libfluidsynth-2.3.0.js': 'var Module = ' }, says: /Cannot play the music: the synthesiser libfluidsynth-2\.3\.0\.js could not be loaded \(it does not run\)/ },
    { changes: { 'libfluidsynth-2.3.0.wasm': null }, says: /Cannot play the music: the synthesiser libfluidsynth-2\.3\.0\.js could not be loaded \(libfluidsynth-2\.3\.0\.wasm: HTTP 404/ },
    { changes: { 'TimGM6mb.sf2': 'not a soundfont' }, says: /Cannot play the music: the soundfont TimGM6mb\.sf2 is not a SoundFont that can be loaded/ },
    { changes: { 'corvanta-music.js': null }, says: /Cannot play the music: the audio output cannot run the synthesiser corvanta-music\.js/ },
    { changes: {}, says: /Cannot play the music: there is no audio output \(no sound card\)/,
      before: () => { window.AudioContext = class { constructor() { throw new Error('no sound card'); } }; } },
    // What a page served over plain http from another host gets.
    { changes: {}, says: /Cannot play the music: the audio output cannot run the synthesiser corvanta-music\.js \(.*https:\/\//,
      before: () => { delete BaseAudioContext.prototype.audioWorklet; } },
  ];
  const native = nativeReplay('key M\nkey F2\nkey Right\n');
  for (const c of cases) {
    const s = await serve(pageFolder(c.changes));
    const { page, context } = await openPage(s.url, undefined, c.before);
    try {
      await page.keyboard.press('KeyM');
      await until(page, () => window.corvanta.message() !== null);
      assert.match(await page.evaluate(() => window.corvanta.message()), c.says);
      await page.keyboard.press('Enter');  // closes the message
      assert.equal(await page.evaluate(() => window.corvanta.message()), null);
      await page.keyboard.press('F2');
      await page.keyboard.press('ArrowRight');
      assert.equal(await canvasHash(page), native.states[3].picture, String(c.says));
    } finally {
      await context.close();
      s.server.close();
    }
  }
});

test('a missing or broken file of the page is named in the page', async () => {
  const cases = [
    { changes: { 'corvanta-core.wasm': null }, says: /The game could not be loaded \(corvanta-core\.js, corvanta-core\.wasm\)/ },
    { changes: { 'corv1.bmp': null }, says: /Cannot load the picture corv1\.bmp: file not found \(looked in http:\/\/.*\/\)\n+corv1\.bmp could not be fetched \(HTTP 404/ },
    { changes: { 'corv3.bmp': 'BMxx' }, says: /Cannot load the picture http:\/\/.*\/corv3\.bmp: / },
  ];
  for (const c of cases) {
    const s = await serve(pageFolder(c.changes));
    const { page, context, started } = await openPage(s.url);
    try {
      assert.equal(started, false);
      assert.match(await page.evaluate(() => window.corvanta.message()), c.says);
    } finally {
      await context.close();
      s.server.close();
    }
  }
});
