// The turn list, the score and the phone's aiming: the list of a kept game in the replay viewer is
// the native driver's (corvanta-replay --turns) and a click on a turn shows the picture after
// it; a local match lists its turns as they are played and says whose move it is; on a phone a
// tap only aims (arrow keys move the game's marker) and only Play plays. Run by ./test.sh.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pageTests, pictureHash, repo } from './browser.mjs';
import { match } from './online.mjs';
import { startServer } from '../../../server/tests/helpers.mjs';

const env = pageTests('turns');
const { openPage } = env;
const W = 641, H = 481;
const until = (page, f, arg) => page.waitForFunction(f, arg, { timeout: 20000, polling: 50 });
const replayBin = process.env.CORVANTA_REPLAY || join(repo, 'build-test/corvanta-replay');
const kept = (name) => readFileSync(join(repo, 'tests/replays', name), 'utf8');
// The score as the panel reads it: names and goals.
const scoreText = (page) => page.evaluate(() => Array.from(document.getElementById('scoreboard').children).slice(0, 3)
  .map((e) => e.textContent.replace(/\s+/g, ' ').trim()).join(' '));
// The page's list as "N. side: notation" lines, as corvanta-replay --turns writes it.
const listText = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#turn-list li'), (li) => {
  const [n, side, ...what] = li.textContent.split(' ');
  return `${n} ${side}: ${what.join(' ')}`;
}).join('\n') + '\n');

test('the viewer lists the turns of kept games as the native driver does, and a click on one goes there', async () => {
  const { page, context, problems } = await openPage(env.site.url, { serviceWorkers: 'block' });
  try {
    for (const name of ['advanced_rally_8.txt', 'two_player_rally_16.txt']) {
      const script = kept(name);
      const out = join(env.scratch, 'turns.txt');
      execFileSync(replayBin, ['-', '--assets', join(repo, 'assets'), '--turns', out], { input: script });
      const want = readFileSync(out, 'utf8');
      assert.equal(want, kept(name.replace('.txt', '.turns')));
      const link = await page.evaluate((s) => window.corvanta.replayLink(s), script);
      await page.evaluate((l) => { location.href = l; }, link);
      await until(page, () => window.corvanta.viewer !== null && document.querySelectorAll('#turn-list li').length > 0);
      assert.equal(await listText(page), want, name);
      // The fifth turn: the picture after the input that completed it.
      const event = Number(await page.locator('#turn-list li').nth(4).getAttribute('data-event'));
      await page.locator('#turn-list li').nth(4).click();
      await until(page, (n) => window.corvanta.viewer.position === n, event);
      const native = env.nativeReplay(script);
      assert.equal(await page.evaluate(pictureHash), native.states[event].picture);
      assert.equal(await page.locator('#turn-list li.ahead').count(), want.trim().split('\n').length - 5);
      await page.evaluate(() => window.corvanta.viewer.close());
    }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('a local match lists its turns as they are played, with the score by name and whose move it is', async () => {
  const { page, context, problems } = await openPage(env.site.url, { serviceWorkers: 'block' });
  try {
    for (const key of ['F2', 'ArrowLeft', 'Enter', 'ArrowUp', 'Enter']) await page.keyboard.press(key);
    await until(page, () => document.querySelectorAll('#turn-list li').length === 1);
    assert.equal(await listText(page), '1. lime: \u2190\u2191\n');
    assert.equal(await scoreText(page), 'Lime 0 : 0 Aqua');
    assert.deepEqual(await page.locator('#scoreboard .goal-sides, #to-move').allTextContents().then((t) => t.map((x) => x.replace(/\s+/g, ' '))),
                     ['lime, attacks \u2190 \u00b7 aqua, attacks \u2192', 'Lime to move']);
    // Each step sounded; with the Sound switch off the next does not.
    await until(page, () => window.corvanta.stats.sounds.step === 2);
    await page.getByRole('button', { name: 'Sound' }).click();
    for (const key of ['ArrowLeft', 'Enter']) await page.keyboard.press(key);
    await until(page, () => /Aqua to move/.test(document.getElementById('to-move').textContent));
    assert.equal(await page.evaluate(() => window.corvanta.stats.sounds.step), 2);
    // A new match starts a new list.
    for (const key of ['Escape', 'F2']) await page.keyboard.press(key);
    await until(page, () => document.querySelectorAll('#turn-list li').length === 0);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// Where picture pixel (x, y) lies on the page.
const pagePoint = (page, x, y) => page.evaluate(([x, y]) => {
  const r = document.getElementById('picture').getBoundingClientRect();
  return { x: r.left + (x + 0.5) * r.width / 641, y: r.top + (y + 0.5) * r.height / 481 };
}, [x, y]);

test('on a phone a tap aims the marker and only Play plays it', async () => {
  const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
                  serviceWorkers: 'block' };
  const { page, context, problems } = await openPage(env.site.url, phone);
  try {
    await page.getByRole('button', { name: '2 Player' }).tap();
    await until(page, () => window.corvanta.gameState()?.aiming);
    const state = () => page.evaluate(() => window.corvanta.gameState());
    // 5 px beside the right neighbour of the ball (picture pixel 336, 224), then 4 px off the
    // lower right one: each tap moves the marker there, and the ball stays.
    for (const [x, y, to] of [[336, 224, [16, 0]], [352, 240, [16, 16]]]) {
      const p = await pagePoint(page, x, y);
      await page.touchscreen.tap(p.x + 5, p.y - 4);
      await until(page, (t) => String(window.corvanta.gameState().marker) === String(t), to);
      assert.deepEqual((await state()).ball, [0, 0]);
    }
    // The mode's keys, then the aim's arrows: no press of a button, no Enter.
    const script = await page.evaluate(() => window.corvanta.page.script);
    assert.deepEqual(script, ['key F2', 'key Right', 'key Down']);
    await page.getByRole('button', { name: 'Play', exact: true }).tap();
    await until(page, () => String(window.corvanta.gameState().ball) === '16,16');
    assert.equal(await page.evaluate(() => window.corvanta.page.script.at(-1)), 'key Enter');
    assert.equal(await listText(page), '1. lime: \u2198\n');
    // The picture is the native driver's after the same lines.
    const lines = await page.evaluate(() => window.corvanta.page.script.join('\n') + '\n');
    assert.equal(await page.evaluate(pictureHash), env.nativeReplay(lines).states.at(-1).picture);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('How to play is linked from the panel and its pictures are the game\'s own, drawn from kept scripts', async () => {
  const { page, context, problems } = await openPage(env.site.url, { serviceWorkers: 'block' });
  try {
    await page.getByRole('link', { name: 'How to play' }).click();
    await until(page, () => document.querySelectorAll('canvas[data-drawn]').length === 4);
    assert.equal(await page.locator('#problem').textContent(), '');
    // The goal's picture is the whole field: the native driver's picture of the same script.
    const goal = readFileSync(join(repo, 'docs/howto/howto-goal.txt'), 'utf8');
    await page.evaluate(() => {
      const shown = document.querySelector('canvas[data-script="howto-goal.txt"]');
      const copy = Object.assign(document.createElement('canvas'), { id: 'picture', width: shown.width, height: shown.height });
      copy.getContext('2d').drawImage(shown, 0, 0);
      document.body.append(copy);
    });
    assert.equal(await page.evaluate(pictureHash), env.nativeReplay(goal).states.at(-1).picture);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('online on phones: a tap aims by lines the room takes, Play plays, both pages list the turn, and the bar has nothing for the computer', async () => {
  const server = await startServer({ CORVANTA_WEB_DIR: process.env.CORVANTA_WEB_DIR || join(repo, 'build-web') });
  const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
  const pages = [];
  try {
    const lime = await openPage(server.url + '/', phone);
    pages.push(lime);
    await lime.page.getByText('Invite a friend').tap();
    await lime.page.getByRole('button', { name: 'Play online' }).tap();
    await until(lime.page, () => document.getElementById('invite-link').value !== '');
    const link = await lime.page.inputValue('#invite-link');
    const aqua = await openPage(link, phone);
    pages.push(aqua);
    await until(aqua.page, () => window.corvanta.onlineMatch.seat() === 'aqua');
    for (const p of [lime, aqua]) {
      await until(p.page, () => window.corvanta.gameState()?.aiming);
      // In the match the bar offers what applies: no Computer, no Title.
      assert.deepEqual(await p.page.locator('#game-buttons button:visible').allTextContents(), ['Play', 'Music', 'Share replay']);
      assert.doesNotMatch(await p.page.textContent('#online-status'), /Score/);
    }
    // Aqua's taps aim at nothing: it is lime's move.
    const right = await pagePoint(aqua.page, 336, 224);
    await aqua.page.touchscreen.tap(right.x, right.y);
    assert.equal(await aqua.page.locator('#play-aimed').isDisabled(), true);
    const down = await pagePoint(lime.page, 320, 240);
    await lime.page.touchscreen.tap(down.x + 3, down.y + 4);
    await until(lime.page, () => String(window.corvanta.gameState().marker) === '0,16');
    await lime.page.locator('#play-aimed').tap();
    for (const p of [lime, aqua]) {
      await until(p.page, () => document.querySelectorAll('#turn-list li').length === 1);
      assert.equal(await listText(p.page), '1. lime: \u2193\n');
      assert.equal(await scoreText(p.page), 'Lime 0 : 0 Aqua');
    }
    assert.deepEqual((await match(aqua)).lines, ['key F2', 'key Down', 'key Enter']);
    for (const p of pages) assert.deepEqual(p.problems, []);
  } finally {
    for (const p of pages) await p.context.close();
    await server.stop();
  }
});
