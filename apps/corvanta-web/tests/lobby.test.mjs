// Finding an opponent in real headless Chromium against a real game server: quick match pairs two
// pages that then play with real keys, each canvas the native picture of the room's log; a third
// page finds the match under "Live matches" and watches; names are checked and shown as text; a
// challenge is posted, accepted and aborted; a short clock runs out on screen; "your move" is told
// to a page that is not looked at. Run by ./test.sh (node --test), as online.test.mjs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, reads } from './browser.mjs';
import { button, match, nativePng, onlinePages, quickMatch, samePicture, status, webDir } from './online.mjs';
import { startServer, until } from '../../../server/tests/helpers.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'corvanta-lobby-test-'));
// The second server's only time control runs out in 3 s.
const SHORT = '0.05+1';
let browser, server, shortServer;

before(async () => {
  [server, shortServer] = await Promise.all([
    startServer({ CORVANTA_WEB_DIR: webDir }),
    startServer({ CORVANTA_WEB_DIR: webDir, CORVANTA_TIME_CONTROLS: SHORT }),
  ]);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await Promise.all([server?.stop(), shortServer?.stop()]);
  rmSync(scratch, { recursive: true, force: true });
});

const NAME_PROBLEM = 'Names are 2 to 20 letters, digits, spaces, - or _.';

const { person, closeAll } = onlinePages(() => browser);
const list = (p, name) => p.page.getByRole('list', { name });

// The side to move makes a step to the right (the arrow and Enter, pressed faster than the page
// may send them; three steps make a turn); every page sees the same log, and its canvas the
// native picture of it. Answers the side to move next.
async function step(sides, viewers, k) {
  const { toMove, lines } = await match(viewers[0]);
  const p = sides[toMove];
  await p.page.keyboard.press('ArrowRight');
  await p.page.keyboard.press('Enter');
  let now = null;
  for (const v of viewers) {
    await until(async () => (await match(v)).lines.length === lines.length + 2, `step ${k} on every page`);
    const seen = (await match(v)).lines;
    now ??= seen;
    assert.deepEqual(seen, now);
  }
  const want = nativePng(scratch, now.join('\n') + '\n');
  for (const v of viewers) assert.equal(await samePicture(v, want), null, `step ${k}: ${now.slice(-2)}`);
  return (await match(viewers[0])).toMove;
}

test('quick match pairs two pages that play; a third finds the match under Live matches and watches; your move is told', async () => {
  const a = await person(server, 'Zoë-Ω 9'), b = await person(server, 'Bob_2');
  const sides = await quickMatch([a, b]);
  const pages = [sides.lime, sides.aqua];
  for (const p of pages) {
    // Guests, shown as guests.
    await reads(() => p.page.textContent('#lime-name'), `${sides.lime === a ? 'Zoë-Ω 9' : 'Bob_2'} (guest)${p === sides.lime ? ' (you)' : ''}`, 'lime\'s name');
    await reads(() => p.page.getByRole('timer', { name: 'Lime clock' }).textContent(), /^[23]:\d\d$/, 'lime\'s clock');
    await reads(() => p.page.getByRole('timer', { name: 'Aqua clock' }).textContent(), /^3:00$/, 'aqua\'s clock');
  }
  await reads(() => status(sides.lime), /your move.*Make your first move within \d+ s/, 'lime\'s status');
  await reads(() => button(sides.lime, 'Abort').isVisible(), true, 'Abort');

  // Aqua looks elsewhere: once the move comes to it, the title says so and one sound plays.
  await sides.aqua.page.evaluate(() => { document.hasFocus = () => false; });
  let k = 0;
  while ((await step(sides, pages, k)) === 'lime') assert.ok(++k < 3, 'lime\'s turn ends');
  await until(async () => /^Your move/.test(await sides.aqua.page.title()), 'aqua\'s title');
  await reads(() => sides.aqua.page.evaluate(() => window.corvanta.stats.beeps), 1, 'one beep');
  assert.equal(await sides.lime.page.title(), 'Corvanta');
  await sides.aqua.page.evaluate(() => { document.hasFocus = () => true; dispatchEvent(new Event('focus')); });
  await reads(() => sides.aqua.page.title(), 'Corvanta', 'aqua\'s title back');

  // A third page finds the match by its names and watches it.
  const c = await person(server, 'Watcher');
  const row = list(c, 'Live matches').getByRole('listitem').filter({ hasText: 'Zoë-Ω 9' });
  await until(async () => (await row.count()) === 1, 'the match in the list');
  const text = await row.textContent();
  assert.ok(text.includes('Zoë-Ω 9') && text.includes('Bob_2') && text.includes('0:0') && text.includes('3 min + 5 s'), text);
  await row.getByRole('button', { name: 'Watch' }).click();
  await until(async () => (await match(c)).seat === 'watcher', 'the watcher\'s seat');
  await until(async () => (await match(c)).lines.length === (await match(a)).lines.length, 'the watcher\'s log');
  const want = nativePng(scratch, (await match(a)).lines.join('\n') + '\n');
  assert.equal(await samePicture(c, want), null, 'the watcher\'s picture');
  // Lime turns the sound off and looks elsewhere: its title alone tells it, once aqua's turn
  // (watched) is over. Both have moved: no abort any more.
  await button(sides.lime, 'Sound').click();
  await reads(() => button(sides.lime, 'Sound').getAttribute('aria-pressed'), 'false', 'the sound off');
  await sides.lime.page.evaluate(() => { document.hasFocus = () => false; });
  while ((await step(sides, [...pages, c], ++k)) === 'aqua') assert.ok(k < 8, 'aqua\'s turn ends');
  await until(async () => /^Your move/.test(await sides.lime.page.title()), 'lime\'s title');
  assert.equal(await sides.lime.page.evaluate(() => [window.corvanta.stats.beeps, localStorage.getItem('corvanta-sound')]) + '', '0,off');
  await until(async () => !(await button(sides.lime, 'Abort').isVisible()), 'no Abort once both moved');
  await closeAll();
});

test('names: markup is refused with the message; an unusual name shows as text in the lists; a challenge is accepted, then aborted', async () => {
  const a = await person(server, '<b>x</b>');
  await reads(() => a.page.getByRole('alert').textContent(), NAME_PROBLEM, 'the name\'s problem');
  await button(a, 'Post a challenge').click();
  await button(a, 'Quick match').click();
  assert.equal(await a.page.evaluate(() => window.corvanta.onlineMatch.seat()), null);
  assert.equal(await a.page.isVisible('#waiting'), false);
  await a.page.getByLabel('Your name').fill('Zoë-Ω 9');
  await reads(() => a.page.getByRole('alert').textContent(), '', 'no problem');
  await reads(() => a.page.evaluate(() => localStorage.getItem('corvanta-name')), 'Zoë-Ω 9', 'the name kept');

  await button(a, 'Post a challenge').click();
  const b = await person(server, 'Bea');
  const rowOf = (p) => list(p, 'Open challenges').getByRole('listitem').filter({ hasText: 'Zoë-Ω 9' });
  await until(async () => (await rowOf(b).count()) === 1 && (await rowOf(a).count()) === 1, 'the challenge in both lists');
  await reads(() => rowOf(b).locator('span').textContent(), 'Zoë-Ω 9 (guest) \u00b7 3 min + 5 s', 'the challenge\'s row');
  await reads(() => rowOf(a).getByRole('button').textContent(), 'Withdraw', 'Withdraw');
  await reads(() => status(a), /waiting for someone to accept/, 'the poster\'s status');
  await rowOf(b).getByRole('button', { name: 'Accept' }).click();
  const seats = await until(async () => {
    const [sa, sb] = [(await match(a)).seat, (await match(b)).seat];
    return sa && sb && sa !== sb && sa !== 'watcher' && sb !== 'watcher' && { a: sa, b: sb };
  }, 'both seated');
  // The seat comes before the names: each page shows its side's default name until they do.
  await reads(() => a.page.textContent(`#${seats.a}-name`), 'Zoë-Ω 9 (guest) (you)', 'the name on its own page');
  await reads(() => b.page.textContent(`#${seats.a}-name`), 'Zoë-Ω 9 (guest)', 'the name on the other page');
  await until(async () => button(a, 'Abort').isVisible(), 'Abort');
  await button(a, 'Abort').click();
  for (const p of [a, b]) await until(async () => /aborted/.test(await status(p)), 'the abort on both pages');
  await closeAll();
});

test('a short clock runs out on screen, counted down between the room\'s updates', async () => {
  const a = await person(shortServer, 'Ann'), b = await person(shortServer, 'Ben');
  assert.deepEqual(await a.page.$$eval('#time-control option', (o) => o.map((x) => x.value)), [SHORT]);
  const sides = await quickMatch([a, b]);
  const clock = (p) => p.page.getByRole('timer', { name: 'Lime clock' }).textContent();
  await reads(() => clock(sides.lime), '0:03.0', 'lime\'s full clock');
  await sides.lime.page.keyboard.press('ArrowRight');  // lime's first input starts lime's clock
  await until(async () => /^0:0[0-2]\.\d$/.test(await clock(sides.lime)), 'the clock in tenths');
  const first = await clock(sides.lime);
  await until(async () => (await clock(sides.lime)) < first, 'the clock counting down');
  for (const p of [a, b]) {
    await until(async () => new RegExp(`^You ${p === sides.lime ? 'lost' : 'won'} on time\\.`).test(await status(p)), 'the end on both pages', 8000);
    await until(async () => (await clock(p)) === '0:00.0', 'lime\'s clock at zero');
  }
  await reads(() => sides.aqua.page.getByRole('timer', { name: 'Aqua clock' }).textContent(), '0:03.0', 'aqua\'s clock untouched');
  await closeAll();
});

test('Play the computer opens a match against the chosen level, apart from the page\'s own Computer button', async () => {
  const p = await person(server, 'Human');
  await p.page.click('#computer-options summary');
  await p.page.selectOption('#online-level', '2');
  await p.page.click('#play-level-online');
  await reads(() => p.page.evaluate(() => window.corvanta.onlineMatch.seat()), 'lime', 'the seat against the computer');
  await reads(() => p.page.textContent('#aqua-name'), /Level 2 \(computer\)/, 'the computer\'s name');
  assert.equal(await p.page.isVisible('#invite'), false);
  assert.equal(await p.page.isVisible('#rematch'), false);
  await closeAll();
});

test('with nobody found for 30 s, quick match offers a level of the computer, which leaves the queue', async () => {
  // The page's clock, run ahead by the test.
  const p = await person(server, 'Lonely', { prepare: (context) => context.clock.install() });
  await button(p, 'Quick match').click();
  await until(async () => /Looking for an opponent: 0 s/.test(await p.page.textContent('#waited')), 'the wait');
  assert.equal(await p.page.isVisible('#play-level'), false);
  await p.page.clock.runFor(31000);
  await reads(() => p.page.textContent('#waited'), /Looking for an opponent: 3[01] s/, 'the wait after 31 s');
  // A guest counts as 1500: nearest are levels 4 and 5 while their ratings are not settled.
  await button(p, 'Play Level 4 (computer)').click();
  await reads(() => p.page.evaluate(() => window.corvanta.onlineMatch.seat()), 'lime', 'the seat against the computer');
  await reads(() => p.page.isVisible('#waiting'), false, 'the wait closed');
  await reads(() => p.page.textContent('#aqua-name'), /Level 4 \(computer\)/, 'the computer\'s name');
  // Out of the queue: another page waits alone rather than being paired with it.
  const q = await person(server, 'Other');
  await button(q, 'Quick match').click();
  await p.page.clock.runFor(2000);
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(await q.page.evaluate(() => window.corvanta.onlineMatch.seat()), null);
  await button(q, 'Cancel').click();
  await closeAll();
});
