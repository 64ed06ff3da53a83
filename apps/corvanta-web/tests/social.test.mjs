// The end of a match and the people around it, in real headless Chromium against a real game
// server: a match ended by time, the result told to each page, names and ratings kept on screen,
// the header's new rating, Rematch on both pages (sides swapped), the chat (markup shown as text,
// a guest's quick messages), Resign, New opponent paired with a third page, a challenge from a
// profile declined and accepted (told by a notification while the tab is hidden), and who is online. Run by ./test.sh (node --test).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, pageReady } from './browser.mjs';
import { button, match, onlinePages, quickMatch, seated, status, statusIs, unique, webDir } from './online.mjs';
import { startServer, until } from '../../../server/tests/helpers.mjs';

// The only time control runs out in 3 s.
const SHORT = '0.05+1';
let browser, server;
before(async () => {
  server = await startServer({ CORVANTA_WEB_DIR: webDir, CORVANTA_TIME_CONTROLS: `${SHORT},3+5`, CORVANTA_SIGNIN_TRIES: '1000',
                               CORVANTA_REMATCH_SECONDS: '60' });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const pages = onlinePages(() => browser);
const { closeAll } = pages;
// A page with the lobby joined: signed up as `name`, or a guest of that name.
const person = (name, { account = true } = {}) => pages.person(server, name, { account });

const chatLines = (p) => p.page.$$eval('#chat-log li', (li) => li.map((x) => x.textContent));

test('a match ended by time: each page told its result, names and ratings kept, the header\'s new rating; Rematch on both pages swaps the sides; chat as text; Resign; New opponent', async () => {
  const a = await person(unique('Ann')), b = await person(unique('Bo'));
  const sides = await quickMatch([a, b], SHORT);
  await until(async () => (await sides.lime.page.textContent('#match-kind')).startsWith('Rated'), 'a rated match');
  // Rematch is not offered during play; Resign is.
  assert.equal(await button(sides.lime, 'Rematch').isVisible(), false);
  assert.equal(await button(sides.lime, 'Resign').isVisible(), true);
  // A guest watches from the live list.
  const c = await person('Cy Guest', { account: false });
  const row = c.page.getByRole('list', { name: 'Live matches' }).getByRole('listitem').filter({ hasText: sides.lime.name });
  await until(async () => (await row.count()) === 1, 'the match listed');
  await row.getByRole('button', { name: 'Watch' }).click();
  await until(async () => (await match(c)).seat === 'watcher', 'watching');
  await sides.lime.page.keyboard.press('ArrowRight');  // lime's clock runs out
  await statusIs(sides.lime, /^You lost on time\./, 'lime\'s result');
  await statusIs(sides.aqua, /^You won on time\./, 'aqua\'s result');
  await statusIs(c, /^Aqua wins on time\./, 'the watcher\'s result');
  for (const p of [a, b]) {
    assert.match(await p.page.textContent('#match-kind'), /^Rated\b/);
    assert.equal(await p.page.textContent('#lime-name'), `${sides.lime.name}${p === sides.lime ? ' (you)' : ''}`);
    assert.match(await p.page.textContent('#aqua-rating'), /^\d+ \(\+\d+\)$/);
    assert.match(await p.page.textContent('#lime-rating'), /^\d+ \(\u2212\d+\)$/);
    assert.equal(await p.page.getByRole('timer', { name: 'Lime clock' }).textContent(), '0:00.0');
  }
  // The header has the new rating at once.
  const after = (await sides.aqua.page.textContent('#aqua-rating')).split(' ')[0];
  await until(async () => (await sides.aqua.page.textContent('#signed-in')).endsWith(`\u00b7 ${after}?`), 'the header\'s rating');
  // A reload while the room waits comes back to the ended match, in its seat.
  await sides.aqua.page.reload();
  await pageReady(sides.aqua.page);
  await statusIs(sides.aqua, /^You won on time\./, 'the result after a reload');
  assert.match(await sides.aqua.page.textContent('#aqua-rating'), new RegExp(`^${after} \\(\\+\\d+\\)$`));

  // Rematch: one page's offer is shown to the other, both presses start the next match swapped.
  await button(sides.lime, 'Rematch').click();
  await statusIs(sides.aqua, /Lime offers a rematch\./, 'the offer shown');
  await button(sides.aqua, 'Rematch').click();
  const next = await seated([a, b], sides);
  assert.equal(next.lime, sides.aqua);
  await until(async () => /your move/.test(await status(next.lime)), 'the next match on');
  assert.match(await next.lime.page.textContent('#match-kind'), /^Rated\b/);
  assert.equal(await next.lime.page.getByRole('timer', { name: 'Aqua clock' }).textContent(), '0:03.0');

  // Chat: markup is shown as the text it is.
  const markup = '<img src=x onerror="window.hacked=1"> <b>hi</b>';
  await next.lime.page.getByRole('textbox', { name: 'Message', exact: true }).fill(markup);
  await button(next.lime, 'Send').click();
  await until(async () => (await chatLines(next.aqua)).some((t) => t.endsWith(markup)), 'the message on the other page');
  assert.equal(await next.aqua.page.locator('#chat-log img, #chat-log li b b').count(), 0);
  assert.equal(await next.aqua.page.evaluate(() => window.hacked), undefined);
  // The watcher followed into the rematch, and does not hear the players.
  await until(async () => (await match(c)).seat === 'watcher' && (await c.page.textContent('#lime-name')) === next.lime.name, 'the watcher in the rematch');
  assert.deepEqual(await chatLines(c), []);

  // Resign, with a question first.
  await button(next.aqua, 'Resign').click();
  await next.aqua.page.locator('#resign-question').getByRole('button', { name: 'Resign' }).click();
  await statusIs(next.aqua, /^You lost by resignation\./, 'the resigner\'s result');
  await statusIs(next.lime, /^You won: Aqua resigned\./, 'the winner\'s result');
  assert.equal(await button(next.lime, 'Resign').isVisible(), false);

  // New opponent: the queue of the same time control at once, paired with a third page (a guest,
  // who has only the quick messages and is shown as one).
  await button(next.lime, 'New opponent').click();
  await until(async () => /Looking for an opponent/.test(await next.lime.page.textContent('#waited')), 'in the queue');
  await button(c, 'Leave').click();
  await until(async () => c.page.isVisible('#quick-match'), 'the watcher back in the lobby');
  await button(c, 'Quick match').click();
  const third = await seated([next.lime, c]);
  assert.deepEqual(new Set([third.lime, third.aqua]), new Set([next.lime, c]));
  assert.equal(await c.page.getByRole('textbox', { name: 'Message', exact: true }).isVisible(), false);
  await button(c, 'Well played').click();
  await until(async () => (await chatLines(next.lime)).some((t) => t === 'Cy Guest (guest): Well played'), 'the guest\'s quick message');
  // Leave after the end goes back to the lobby.
  await button(next.aqua, 'Leave').click();
  await until(async () => next.aqua.page.isVisible('#quick-match'), 'the lobby again');
  await closeAll();
});

test('a match that ended while its page was away: back on its link, the page shows the result, the rating change and the way to the record and a new match', async () => {
  // Its room closes a second after the end, with nobody left in it.
  const quick = await startServer({ CORVANTA_WEB_DIR: webDir, CORVANTA_TIME_CONTROLS: SHORT, CORVANTA_SIGNIN_TRIES: '1000',
                                    CORVANTA_REMATCH_SECONDS: '1' });
  try {
    const a = await pages.person(quick, unique('Ida'), { account: true }), b = await pages.person(quick, unique('Jo'), { account: true });
    const sides = await quickMatch([a, b], SHORT);
    const link = await sides.lime.page.evaluate(() => location.href);
    const code = new URL(link).hash.slice('#match='.length);
    await sides.lime.page.keyboard.press('ArrowRight');  // lime's clock runs, and runs out while lime is away
    await until(async () => (await match(sides.lime)).lines.length === 2, 'lime\'s first input kept');
    await sides.lime.page.goto('about:blank');
    await statusIs(sides.aqua, /^You won on time\./, 'aqua\'s result');
    await until(() => sides.aqua.page.evaluate(() => !window.corvanta.online.inMatch()), 'the room closed');
    // Lime comes back in the same tab; a page that never saw the match opens its link.
    await sides.lime.page.goto(link);
    await pageReady(sides.lime.page);
    const other = await pages.person(quick, 'Kit Guest');
    await other.page.goto(link);
    await pageReady(other.page);
    for (const [p, result] of [[sides.lime, /^You lost on time\.$/], [other, /^Aqua wins on time\.$/]]) {
      await statusIs(p, result, 'the result');
      assert.match(await p.page.textContent('#lime-rating'), /^\d+ \(\u2212\d+\)$/);
      assert.match(await p.page.textContent('#aqua-rating'), /^\d+ \(\+\d+\)$/);
      assert.equal(await p.page.textContent('#lime-name'), `${sides.lime.name}${p === other ? '' : ' (you)'}`);
      assert.match(await p.page.textContent('#match-kind'), /^Rated\b/);
      assert.equal(await p.page.getByRole('timer', { name: 'Lime clock' }).textContent(), '0:00.0');
      assert.equal(await button(p, 'New opponent').isVisible(), p !== other);
      assert.equal(await button(p, 'Leave').isVisible(), true);
    }
    // The record, with its replay.
    await sides.lime.page.getByRole('link', { name: 'Record and replay' }).click();
    const record = sides.lime.page.getByRole('dialog', { name: `Match ${code}` });
    await until(async () => (await record.getByRole('link', { name: 'Replay' }).count()) === 1, 'the record');
    await sides.lime.page.keyboard.press('Escape');
    await until(async () => !(await record.isVisible()), 'the record closed');
    // New opponent: the queue at once.
    await button(sides.lime, 'New opponent').click();
    await until(async () => /Looking for an opponent/.test(await sides.lime.page.textContent('#waited')), 'in the queue');
    await closeAll();
  } finally {
    await quick.stop();
  }
});

test('a challenge from a profile, declined then accepted; the lobby shows who is online', async () => {
  const carla = await person(unique('Carla')), dan = await person(unique('Dan'));
  for (const p of [carla, dan]) {
    const names = p.page.getByRole('list', { name: 'Players online' });
    await until(async () => (await names.getByRole('link', { name: carla.name, exact: true }).count()) === 1 &&
                            (await names.getByRole('link', { name: dan.name, exact: true }).count()) === 1, 'both named online');
    assert.match(await p.page.textContent('#online-count'), /^\d+ people online, signed in:/);
  }
  assert.equal(await carla.page.getByRole('list', { name: 'Players online' }).getByRole('link', { name: dan.name })
    .getAttribute('href'), `#player=${encodeURIComponent(dan.name)}`);
  // Dan allows notifications and looks at another tab: the challenge is told to him.
  await dan.context.grantPermissions(['notifications']);
  await dan.page.getByRole('checkbox', { name: 'Notify me' }).check();
  await dan.page.evaluate(() => Object.defineProperty(document, 'hidden', { get: () => true, configurable: true }));
  await carla.page.getByRole('list', { name: 'Players online' }).getByRole('link', { name: dan.name }).click();
  const form = carla.page.getByRole('group', { name: `Challenge ${dan.name}` });
  await form.getByRole('combobox', { name: 'Time control' }).selectOption('3+5');
  await form.getByRole('button', { name: `Challenge ${dan.name}` }).click();
  const offer = dan.page.getByRole('list', { name: 'Challenges to you' }).getByRole('listitem');
  await until(async () => (await offer.count()) === 1, 'the challenge shown');
  assert.equal(await offer.locator('span').textContent(), `${carla.name} challenges you: 3 min + 5 s, 3 goals to win`);
  assert.deepEqual(await dan.page.evaluate(() => window.corvanta.stats.notified), [`${carla.name} challenges you: 3 min + 5 s, 3 goals to win`]);
  await dan.page.evaluate(() => delete document.hidden);
  await offer.getByRole('button', { name: 'Decline' }).click();
  await until(async () => /declined your challenge/.test(await form.getByRole('status').textContent()), 'declined');
  await form.getByRole('button', { name: `Challenge ${dan.name}` }).click();
  await until(async () => (await offer.count()) === 1, 'the second challenge');
  await offer.getByRole('button', { name: 'Accept' }).click();
  const sides = await seated([carla, dan]);
  await until(async () => /3:00/.test(await sides.aqua.page.getByRole('timer', { name: 'Aqua clock' }).textContent()), 'the clocks of 3+5');
  assert.equal(await carla.page.locator('#records').evaluate((d) => d.open), false);
  // The players' chat is kept with the match, and its players read it in the archive.
  await button(carla, 'Good luck').click();
  await until(async () => (await chatLines(dan)).includes(`${carla.name}: Good luck`), 'the greeting');
  // Both pages' address is the match's (a reload comes back to it).
  const code = await carla.page.evaluate(() => location.hash.slice('#match='.length));
  assert.equal(await dan.page.evaluate(() => location.hash), `#match=${code}`);
  assert.match(code, /^[A-Z0-9]{6}$/);
  await dan.page.evaluate((c) => { location.hash = `#archive=${c}`; }, code);
  const kept = dan.page.getByRole('dialog', { name: `Match ${code}` }).getByRole('list', { name: 'Chat' });
  await until(async () => (await kept.count()) === 1, 'the chat in the archive');
  assert.equal(await kept.textContent(), `${carla.name}: Good luck`);
  await closeAll();
});
