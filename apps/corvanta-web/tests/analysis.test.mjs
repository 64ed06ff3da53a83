// The replay viewer's "Analyse": the analysis runs in a worker, equals the native driver's, and the
// page goes on answering meanwhile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pageTests, pictureHash, repo, webDir } from './browser.mjs';
import { serve } from '../serve.mjs';

const env = pageTests('analysis');
const until = (page, f, arg, timeout = 60000) => page.waitForFunction(f, arg, { timeout, polling: 50 });
const replayBin = resolve(process.env.CORVANTA_REPLAY || join(repo, 'build-test/corvanta-replay'));

// A rally of two persons in which lime walked past goals within its turn.
const NAME = 'two_player_rally_16.txt';
// The game server's policy: the worker and its WebAssembly must load under it.
const CSP = "script-src 'self' 'wasm-unsafe-eval'";

test('Analyse in the viewer draws the native analysis, keeps the page answering, and shows a better line', async () => {
  const path = join(repo, 'tests/replays', NAME);
  const native = JSON.parse(execFileSync(replayBin, [path, '--analyse', '--assets', join(repo, 'assets')], { encoding: 'utf8' }));
  assert.ok(native.mistakes.lime.length > 0);

  const site = await serve(webDir, { headers: { 'Content-Security-Policy': CSP } });
  const maker = await env.openPage(site.url, { serviceWorkers: 'block' });
  const link = await maker.page.evaluate((s) => window.corvanta.replayLink(s), readFileSync(path, 'utf8'));
  await maker.context.close();
  const { page, context, problems } = await env.openPage(link, { serviceWorkers: 'block' });
  const refused = [];
  page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) refused.push(m.text()); });
  try {
    await until(page, () => window.corvanta.viewer !== null);
    await page.evaluate(() => { window.corvanta.viewer.pause(); window.corvanta.viewer.seek(0); });
    await page.getByRole('button', { name: 'Analyse' }).click();
    assert.equal(await page.evaluate(() => window.corvanta.analysis.busy), true);
    // While the worker searches, the viewer still takes a key and shows the next event.
    await page.keyboard.press('ArrowRight');
    await until(page, () => window.corvanta.viewer.position === 1, undefined, 5000);
    assert.equal(await page.evaluate(() => window.corvanta.analysis.busy), true, 'the analysis ended before the key was answered');

    await until(page, () => window.corvanta.analysis.result !== null || window.corvanta.analysis.error !== null);
    assert.equal(await page.evaluate(() => window.corvanta.analysis.error), null);
    assert.deepEqual(await page.evaluate(() => window.corvanta.analysis.result), native);
    // The graph has a point for every turn; the lists are the native mistakes.
    const points = await page.locator('#analysis svg polyline').getAttribute('points');
    assert.equal(points.split(' ').length, native.turns.length);
    for (const side of ['lime', 'aqua']) {
      const shown = await page.locator(`#mistakes ol[data-side=${side}] button`).evaluateAll((bs) => bs.map((b) => Number(b.dataset.turn)));
      assert.deepEqual(shown, native.mistakes[side], side);
    }

    // Choosing lime's worst turn shows the picture before it, untouched, with the better line over it.
    const worst = native.turns[native.mistakes.lime[0]];
    await page.evaluate((n) => window.corvanta.viewer.seek(n), worst.event - 1);
    const before = await page.evaluate(pictureHash);
    await page.locator('#mistakes ol[data-side=lime] button').first().click();
    assert.equal(await page.evaluate(() => window.corvanta.viewer.position), worst.event - 1);
    assert.equal(await page.evaluate(pictureHash), before);
    assert.equal(await page.locator('#analysis-line').isVisible(), true);
    const drawn = await page.locator('#analysis-line polyline').getAttribute('points');
    assert.equal(drawn.split(' ')[0], `${worst.ball[0] * 16},${worst.ball[1] * 16}`);
    assert.equal(drawn.split(' ').length, worst.best.dirs.length + 1);
    // Stepping on leaves the line behind.
    await page.keyboard.press('ArrowRight');
    await until(page, () => getComputedStyle(document.getElementById('analysis-line')).display === 'none');
    assert.deepEqual(problems, []);
    assert.deepEqual(refused, []);
  } finally {
    await context.close();
    site.server.close();
  }
});

// The analysis replays the match as the native driver does, the tune check of a replay that turns
// the music on included (the worker loads the synthesiser for it). Served without the policy: the
// page's own synthesiser loader is an inline script, which the policy refuses.
test('every kind of match analyses in the page as natively', async () => {
  for (const name of ['novice_kicks_and_music_7.txt', 'level_1_match.txt']) {
    const path = join(repo, 'tests/replays', name);
    const native = JSON.parse(execFileSync(replayBin, [path, '--analyse', '--assets', join(repo, 'assets')], { encoding: 'utf8' }));
    const maker = await env.openPage(env.site.url, { serviceWorkers: 'block' });
    const link = await maker.page.evaluate((s) => window.corvanta.replayLink(s), readFileSync(path, 'utf8'));
    await maker.context.close();
    const { page, context, problems } = await env.openPage(link, { serviceWorkers: 'block' });
    try {
      await until(page, () => window.corvanta.viewer !== null);
      await page.getByRole('button', { name: 'Analyse' }).click();
      await until(page, () => window.corvanta.analysis.result !== null || window.corvanta.analysis.error !== null);
      assert.equal(await page.evaluate(() => window.corvanta.analysis.error), null, name);
      assert.deepEqual(await page.evaluate(() => window.corvanta.analysis.result), native, name);
      assert.deepEqual(problems, [], name);
    } finally {
      await context.close();
    }
  }
});
