// A match whose server goes silent without closing the connection (its process stopped): the
// players' and a watcher's pages notice within the page's configured times, say Reconnecting, and are back in the same
// match once the process goes on, playing. Run by ./test.sh (node --test), as online.test.mjs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, reads } from './browser.mjs';
import { match, openPage, webDir } from './online.mjs';
import { startServer, until } from '../../../server/tests/helpers.mjs';

const SILENT_SECONDS = 0.5, ANSWER_SECONDS = 0.5;
let browser, server;

before(async () => {
  [server, browser] = await Promise.all([
    startServer({ CORVANTA_WEB_DIR: webDir, CORVANTA_SILENT_SECONDS: String(SILENT_SECONDS),
                  CORVANTA_ANSWER_SECONDS: String(ANSWER_SECONDS) }),
    launchBrowser()]);
});
after(async () => {
  server?.process.kill('SIGCONT');
  await browser?.close();
  await server?.stop();
});

const status = (p) => p.page.textContent('#online-status');
const stats = (p) => p.page.evaluate(() => ({ ...window.corvanta.heartbeatStats }));
// The side to move presses `key`; both pages get the line.
async function press(sides, key) {
  const { toMove, lines } = await match(sides.lime);
  await sides[toMove].page.keyboard.press(key);
  for (const p of Object.values(sides)) await until(async () => (await match(p)).lines.length === lines.length + 1, `${key} on both pages`);
}

test('a server stopped mid-match: the pages say Reconnecting within the silent and answer times, and play on once it goes on', async () => {
  const lime = await openPage(browser, `${server.url}/`), aqua = await openPage(browser, `${server.url}/`);
  const sides = { lime, aqua };
  let watcher = null;
  try {
    await lime.page.getByText('Invite a friend').click();
    await lime.page.getByRole('button', { name: 'Play online' }).click();
    await aqua.page.goto(await until(() => lime.page.inputValue('#invite-link'), 'the invite link'));
    await until(async () => (await match(aqua)).seat === 'aqua', 'aqua\'s seat');
    watcher = await openPage(browser, await lime.page.inputValue('#invite-link'));
    await until(async () => (await match(watcher)).seat === 'watcher', 'the watcher');
    await press(sides, 'ArrowRight');
    await press(sides, 'Enter');
    for (const p of [lime, aqua]) await until(() => p.page.evaluate(() => Object.keys(sessionStorage).some((k) => k.startsWith('corvanta-seat-'))), 'the seat key');

    // A quiet match on a live server: pings are answered, and nothing is taken for lost.
    const all = [lime, aqua, watcher];
    for (const p of all) await until(async () => (await stats(p)).pongs >= 3, 'three pongs');
    for (const p of all) {
      assert.equal((await stats(p)).silent, 0);
      assert.doesNotMatch(await status(p), /Reconnecting/);
    }

    const { lines } = await match(lime);
    server.process.kill('SIGSTOP');
    // A tick of the heartbeat and of the test's own polling on top of the two times.
    const bound = (SILENT_SECONDS + ANSWER_SECONDS) * 1000 + 1500;
    for (const p of all) await until(async () => /Reconnecting/.test(await status(p)), 'Reconnecting', bound);
    for (const p of all) assert.equal((await stats(p)).silent, 1);

    server.process.kill('SIGCONT');
    for (const p of all) {
      await until(async () => !/Reconnecting/.test(await status(p)), 'back in the match');
      await reads(async () => (await match(p)).lines.join(), lines.join(), 'the same log');
    }
    assert.equal((await match(lime)).seat, 'lime');
    assert.equal((await match(aqua)).seat, 'aqua');
    assert.equal((await match(watcher)).seat, 'watcher');
    await press(sides, 'ArrowUp');
    await press(sides, 'Enter');
    await reads(async () => (await match(watcher)).lines.length, lines.length + 2, 'the watcher following');
    for (const p of all) assert.deepEqual(p.problems, []);
  } finally {
    server.process.kill('SIGCONT');
    for (const p of [lime, aqua, watcher]) await p?.context.close();
  }
});
