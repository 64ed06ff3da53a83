// Online play in real headless Chromium against a real game server (server/src/main.mjs): two
// pages on two browser contexts play a match with real keys and clicks, a third watches, one
// reloads mid-match, and the saved game replays natively to the picture they saw. Run by
// ./test.sh (node --test) with CORVANTA_WEB_DIR and CORVANTA_REPLAY, as browser.test.mjs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, pageReady, reads } from './browser.mjs';
import { match, nativePng as png, openPage as open, samePicture, webDir } from './online.mjs';
import { startServer, until } from '../../../server/tests/helpers.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'corvanta-online-test-'));
let browser, server;

before(async () => {
  server = await startServer({ CORVANTA_WEB_DIR: webDir });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const nativePng = (script) => png(scratch, script);
const openPage = (url) => open(browser, url);

test('two pages play a match through the invite link; a watcher, a reload and the saved game agree', async () => {
  const lime = await openPage(server.url + '/');
  await lime.page.getByText('Invite a friend').click();
  await lime.page.getByLabel('Clock', { exact: true }).selectOption('10+10');
  await lime.page.getByLabel('Goals to win').selectOption('1');
  await lime.page.getByRole('button', { name: 'Play online' }).click();
  const link = await until(() => lime.page.inputValue('#invite-link'), 'the invite link');
  assert.match(link, /#match=[2-9A-HJKMNP-Z]{6}$/);
  // The link pasted into a tab that shows the page already: only the fragment changes.
  const aqua = await openPage(server.url + '/');
  await aqua.page.goto(link);
  await until(async () => (await match(aqua)).seat === 'aqua', 'aqua\'s seat');
  assert.equal((await match(lime)).seat, 'lime');
  const pages = { lime, aqua };
  // The match as chosen: a clock of 10 minutes, one goal wins, not listed.
  await reads(() => aqua.page.getByRole('timer', { name: 'Aqua clock' }).textContent(), '10:00', 'aqua\'s clock');
  await reads(() => lime.page.evaluate(() => window.corvanta.onlineMatch.settings()),
                   { timeControl: '10+10', goalsToWin: 1, listed: false, kind: 'invite' });

  // Real keys and clicks, each by the page whose side is to move.
  const box = async (p) => p.page.locator('#picture').boundingBox();
  const press = (...keys) => async (p) => {
    for (const key of keys) await p.page.keyboard.press(key);
    return keys.length;
  };
  const click = (x, y) => async (p) => {
    const b = await box(p);
    await p.page.mouse.click(b.x + x + 0.5, b.y + y + 0.5);
  };
  const actions = [press('ArrowRight', 'Enter'), press('ArrowRight'), press('Enter'), press('ArrowUp'),
                   press('Enter'), click(400, 208), press('ArrowDown'), press('Enter'), click(384, 256),
                   press('Space'), press('ArrowLeft'), press('Enter')];
  let watcher = null;
  let lines = (await match(lime)).lines;
  for (const [i, act] of actions.entries()) {
    const { toMove } = await match(lime);
    if (i === 2) {
      // The side not to move sends nothing: its key is not even sent.
      await pages[toMove === 'lime' ? 'aqua' : 'lime'].page.keyboard.press('ArrowDown');
    }
    // Keys pressed faster than the page may send them (a step's Right and Enter) all arrive.
    const sent = (await act(pages[toMove])) ?? 1;
    const n = lines.length;
    await until(async () => (await match(lime)).lines.length === n + sent && (await match(aqua)).lines.length === n + sent,
                `the answer to action ${i}`);
    lines = (await match(lime)).lines;
    assert.deepEqual((await match(aqua)).lines, lines);
    const want = nativePng(lines.join('\n') + '\n');
    const viewers = [lime, aqua, ...(watcher ? [watcher] : [])];
    if (watcher) await until(async () => (await match(watcher)).lines.length === lines.length, 'the watcher');
    for (const p of viewers) assert.equal(await samePicture(p, want), null, `after action ${i}: ${lines.at(-1)}`);
    if (i === 3) {
      // A watcher joins mid-match and sees the picture at once.
      watcher = await openPage(link);
      await until(async () => (await match(watcher)).lines.length === lines.length, 'the watcher\'s log');
      assert.equal((await match(watcher)).seat, 'watcher');
      assert.equal(await samePicture(watcher, want), null, 'the watcher\'s picture');
    }
    if (i === 7) {
      // Aqua reloads: the same seat, the same picture.
      await aqua.page.reload();
      await pageReady(aqua.page);
      await until(async () => (await match(aqua)).lines.length === lines.length, 'aqua back in the match');
      assert.equal((await match(aqua)).seat, 'aqua');
      assert.equal(await samePicture(aqua, want), null, 'aqua\'s picture after the reload');
    }
  }
  assert.ok(lines.length > actions.length);

  // "Save game": the script replays natively to the picture on the canvas.
  const [download] = await Promise.all([lime.page.waitForEvent('download'), lime.page.click('#save-game')]);
  const saved = readFileSync(await download.path(), 'utf8');
  assert.equal(saved, lines.join('\n') + '\n');
  assert.equal(await samePicture(lime, nativePng(saved)), null);

  // Leaving asks first, then ends the match for everyone.
  await aqua.page.click('#leave');
  await aqua.page.click('#leave-question button[value=yes]');
  await until(async () => /^You won: Aqua left the match\./.test(await lime.page.textContent('#online-status')),
              'the end of the match on lime\'s page');
  await reads(() => watcher.page.textContent('#online-status'), /Aqua left the match/, 'the end on the watcher\'s page');
  for (const p of [lime, aqua, watcher]) {
    assert.deepEqual(p.problems, []);
    await p.context.close();
  }
});

test('a link to a match that does not exist says so', async () => {
  const p = await openPage(`${server.url}/#match=ZZZZZZ`);
  await until(async () => /There is no match ZZZZZZ/.test(await p.page.textContent('#online-status')), 'the message');
  // The page's own game still plays.
  assert.equal(await p.page.evaluate(() => window.corvanta.onlineMatch.seat()), null);
  await p.context.close();
});
