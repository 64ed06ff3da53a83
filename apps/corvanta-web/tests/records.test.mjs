// Accounts and records on the page in real headless Chromium against real game servers: signing
// up, in and out through the page's form with the server's refusals shown; a rated quick match
// played to its goal by two signed-up players, their ratings moved and the match in their
// profiles with a replay link that plays to the native driver's picture; the leaderboard and a
// match of the archive, opened by their links, names as text; a match that goes on after its
// server process was killed. Run by ./test.sh (node --test), as online.test.mjs.
// CORVANTA_SHOTS=<folder> saves screenshots of the views, wide and on a phone.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, reads } from './browser.mjs';
import { match, nativePng, openPage, samePicture, webDir } from './online.mjs';
import { freePort, matchLines, nativeTrace, sleep, startServer, until } from '../../../server/tests/helpers.mjs';
import { openRecords } from '../../../server/src/records.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'corvanta-records-test-'));
const store = { CORVANTA_DATA: join(scratch, 'corvanta.sqlite') };
const SHOTS = process.env.CORVANTA_SHOTS;
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const NAME_PROBLEM = 'Names are 2 to 20 letters, digits, spaces, - or _.';
// A whole rally to the first goal, as the sides send it after the opening key F2; a room keeps
// these lines, and plays them after that key.
const RALLY = matchLines('two_player_rally_16.txt');
const script = (lines) => ['key F2', ...lines].join('\n') + '\n';
let browser, server, records;
const opened = [];

before(async () => {
  records = await openRecords(store);
  [server, browser] = await Promise.all([startServer({ CORVANTA_WEB_DIR: webDir, CORVANTA_GOALS_TO_WIN: '1', ...store }),
                                         launchBrowser()]);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  await records?.close();
  rmSync(scratch, { recursive: true, force: true });
});

async function page(hash = '', options = {}, at = server) {
  const p = await openPage(browser, `${at.url}/${hash}`, options);
  opened.push(p);
  return p;
}
async function closeAll() {
  for (const p of opened.splice(0)) {
    assert.deepEqual(p.problems, []);
    await p.context.close();
  }
}
const shot = async (p, name) => SHOTS && p.page.screenshot({ path: join(SHOTS, `${name}.png`) });
const button = (p, name) => p.page.getByRole('button', { name, exact: true });
const signedIn = (p) => p.page.evaluate(() => window.corvanta.signedIn);
const problem = (p) => p.page.locator('#account-problem').textContent();

// Fills the form opened by `which` (Sign in or Sign up) and sends it.
async function account(p, which, name, password) {
  await button(p, which).click();
  const form = p.page.getByRole('dialog', { name: which });
  await form.getByLabel('Name').fill(name);
  await form.getByLabel('Password').fill(password);
  await form.getByRole('button', { name: which }).click();
}

test('sign up, out and in through the page; refusals shown in words; the name is the account\'s while signed in', async () => {
  if (SHOTS) mkdirSync(SHOTS, { recursive: true });
  const p = await page();
  await reads(() => signedIn(p), null, 'a guest');
  const guest = await p.page.getByLabel('Your name').inputValue();

  // Refused before or by the server, the form stays with the reason.
  const refusals = [
    ['Sign up', '<b>x</b>', 'long enough', NAME_PROBLEM],
    ['Sign up', 'Ana María', 'short', 'Passwords are at least 8 characters.'],
    ['Sign in', 'Nobody', 'long enough', 'Wrong name or password.'],
  ];
  for (const [which, name, password, why] of refusals) {
    await account(p, which, name, password);
    await until(async () => (await problem(p)) === why, `${which} ${name}: ${why}`);
    if (which === 'Sign in') await shot(p, 'sign-in-refused-wide');
    await p.page.keyboard.press('Escape');
  }

  await account(p, 'Sign up', 'Ana María', 'correct horse');
  await until(async () => (await p.page.textContent('#signed-in')) === 'Signed in as Ana María \u00b7 1500?', 'signed in');
  const name = p.page.getByLabel('Your name');
  await reads(() => name.inputValue(), 'Ana María', 'the account\'s name');
  await reads(() => name.getAttribute('readonly'), '', 'the name read-only');
  await reads(() => p.page.getByLabel('Rated').isEnabled(), true, 'Rated offered');
  await shot(p, 'signed-in-wide');
  // The session is a cookie the page cannot read, and it outlives the page.
  assert.equal(await p.page.evaluate(() => document.cookie), '');
  await p.page.reload();
  await reads(() => signedIn(p), 'Ana María', 'still signed in after the reload');

  // Another page: the name is taken whatever its case; a wrong password is refused, the right one signs in.
  const q = await page('', PHONE);
  await account(q, 'Sign up', 'ana maría', 'another one');
  await until(async () => (await problem(q)) === 'That name is taken.', 'taken');
  await q.page.keyboard.press('Escape');
  await account(q, 'Sign in', 'Ana María', 'wrong horse');
  await until(async () => (await problem(q)) === 'Wrong name or password.', 'wrong password');
  await shot(q, 'sign-in-refused-phone');
  await q.page.getByRole('dialog', { name: 'Sign in' }).getByLabel('Password').fill('correct horse');
  await q.page.getByRole('dialog', { name: 'Sign in' }).getByRole('button', { name: 'Sign in' }).click();
  await until(async () => (await q.page.textContent('#signed-in')).startsWith('Signed in as Ana María'), 'signed in on the phone');
  await shot(q, 'signed-in-phone');

  // Signed out, the guest name is back and can be edited.
  await button(p, 'Sign out').click();
  await until(async () => (await name.getAttribute('readonly')) === null, 'signed out');
  await reads(() => name.inputValue(), guest, 'the guest name back');
  await reads(() => p.page.getByLabel('Rated').isEnabled(), false, 'Rated not offered');
  assert.equal(await p.page.evaluate(() => fetch('api/me').then((r) => r.status)), 401);
  await closeAll();
});

// A match kept as a room keeps it: started, its lines, ended.
let codes = 0;
async function keep(lime, aqua, { rated = true, winner = 'lime', lines = RALLY } = {}) {
  const code = `T${String(++codes).padStart(5, '0')}`;
  await records.archive.startMatch(code, { lime, aqua, rated, timeControl: '3+5', goalsToWin: 1 });
  for (const [seq, line] of lines.entries()) await records.archive.appendInput(code, seq, line, null);
  await records.archive.endMatch(code, { winner, reason: 'goals',
                                         limeGoals: winner === 'lime' ? 1 : 0, aquaGoals: winner === 'aqua' ? 1 : 0 });
  return code;
}

test('profile, leaderboard and archive: opened by their links, names as text, the replay link plays to the native picture', async () => {
  const sign = async (name) => ({ playerId: (await records.accounts.signUp(name, 'long enough', '127.0.0.1')).player.id });
  const [zoe, bob] = [await sign('Zoë-Ω 9'), await sign('Bob_2')];
  // Enough rated matches to settle both ratings, Zoë winning most; then one against a guest.
  let n = 0;
  while ((await records.players.profile('Bob_2')).provisional) {
    await keep(zoe, bob, { winner: n % 3 === 2 ? 'aqua' : 'lime' });
    assert.ok(++n < 40, 'ratings settle');
  }
  // One rated match leaves a newcomer's rating provisional: listed apart, with its "?".
  await keep(zoe, await sign('Cai'), { winner: 'lime' });
  await keep(bob, { guest: 'Ana' }, { rated: false, winner: 'aqua', lines: RALLY.slice(0, 20) });
  const zoeNow = await records.players.profile('Zoë-Ω 9');

  const p = await page('#leaderboard');
  const view = p.page.getByRole('dialog', { name: 'Leaderboard' });
  await until(() => view.isVisible(), 'the leaderboard');
  await reads(() => view.getByRole('table', { name: 'Settled ratings' }).locator('tbody tr').allTextContents(),
              [`1Zoë-Ω 9${Math.round(zoeNow.rating)}`, `2Bob_2${Math.round((await records.players.profile('Bob_2')).rating)}`],
              'the leaderboard\'s rows');
  assert.match(await view.textContent(), /listed here once their rating is settled/);
  const cai = await view.getByRole('table', { name: 'Provisional ratings' }).locator('tbody tr').allTextContents();
  const caiRating = Math.round((await records.players.profile('Cai')).rating);
  assert.ok(cai.some((row) => new RegExp(`^\\d+Cai${caiRating}\\?$`).test(row)), cai.join());
  await shot(p, 'leaderboard-wide');

  // A name links to the profile: the rating, the counts, the history's line, the matches.
  await view.getByRole('link', { name: 'Bob_2' }).click();
  const profile = p.page.getByRole('dialog', { name: 'Bob_2' });
  await until(() => profile.isVisible(), 'Bob\'s profile');
  const bobNow = await records.players.profile('Bob_2');
  const facts = `Rating${Math.round(bobNow.rating)}Played${n + 1}Won${bobNow.won}Lost${bobNow.lost}`;
  await reads(async () => (await profile.locator('dl').textContent()).slice(0, facts.length), facts, 'Bob\'s facts');
  assert.equal(bobNow.lost + bobNow.won, n + 1);
  await reads(() => profile.locator('polyline').evaluate((l) => l.points.numberOfItems), bobNow.history.length, 'the history\'s line');
  const matches = profile.getByRole('list', { name: 'Matches' }).getByRole('listitem');
  await reads(() => matches.count(), n + 1, 'Bob\'s matches');
  // Newest first: the guest's match, the guest marked as one and not linked.
  const top = matches.first();
  assert.match(await top.textContent(), /^lost 0:1 against Ana \(guest\)on goals · casual · .+ · Match \w+ · Replay$/);
  assert.equal(await top.getByRole('link').count(), 2);
  assert.match(await matches.nth(1).textContent(), /against Zoë-Ω 9on goals · rated/);
  await shot(p, 'profile-wide');

  // Its replay link plays the kept lines to the native driver's picture.
  await top.getByRole('link', { name: 'Replay' }).click();
  await until(() => p.page.evaluate(() => window.corvanta.viewer?.length > 0), 'the replay');
  await reads(() => profile.isVisible(), false, 'the profile closed');
  const length = await p.page.evaluate(() => window.corvanta.viewer.length);
  await p.page.evaluate((n) => window.corvanta.viewer.seek(n), length);
  assert.equal(await samePicture(p, nativePng(scratch, script(RALLY.slice(0, 20)))), null);
  await p.page.evaluate(() => window.corvanta.viewer.close());

  // A match by its code: its record, and a replay link of the whole rally.
  await p.page.evaluate((code) => { location.hash = `#archive=${code}`; }, 'T00001');
  const archived = p.page.getByRole('dialog', { name: 'Match T00001' });
  await until(() => archived.isVisible(), 'the archived match');
  const record = await archived.locator('dl').textContent();
  assert.match(record, /LimeZoë-Ω 9 1 · 1500 → \d+AquaBob_2 0 · 1500 → \d+Resultlime won on goalsKindRated · 3 min \+ 5 s/);
  const replay = await archived.getByRole('link', { name: 'Replay' }).getAttribute('href');
  await p.page.goto(replay);
  await until(() => p.page.evaluate(() => window.corvanta.viewer?.length > 0), 'the whole rally');
  assert.equal(await p.page.evaluate(() => window.corvanta.viewer.length), RALLY.length + 1);
  await p.page.evaluate(() => window.corvanta.viewer.seek(window.corvanta.viewer.length));
  assert.equal(await samePicture(p, nativePng(scratch, script(RALLY))), null);
  // The viewer names the match and who played, how it ended, the clock and the date.
  await until(async () => /Match T00001/.test(await p.page.textContent('#viewer-info')), 'the match beside its replay');
  assert.match(await p.page.textContent('#viewer-info'),
               /^Match T00001Zoë-Ω 9, attacks ←3:00Bob_2, attacks →3:00Lime won on goals · 3 min \+ 5 s · rated · .+$/);
  await p.page.evaluate(() => window.corvanta.viewer.close());

  // A loss on time plays to its end, where the loser's clock stands at zero.
  await records.archive.startMatch('TIME01', { lime: zoe, aqua: { guest: 'Ana' }, timeControl: '3+5', goalsToWin: 1 });
  for (const [seq, line] of RALLY.slice(0, 4).entries()) {
    await records.archive.appendInput('TIME01', seq, line, { lime: 60000 - seq, aqua: 9400 - 1000 * seq });
  }
  await records.archive.endMatch('TIME01', { winner: 'lime', reason: 'time', limeGoals: 0, aquaGoals: 0 });
  await p.page.evaluate(() => { location.hash = '#archive=TIME01'; });
  const timed = p.page.getByRole('dialog', { name: 'Match TIME01' });
  await until(() => timed.isVisible(), 'the match lost on time');
  await p.page.goto(await timed.getByRole('link', { name: 'Replay' }).getAttribute('href'));
  await until(async () => /Lime won on time/.test(await p.page.textContent('#viewer-info')), 'the record beside the replay');
  await p.page.evaluate(() => window.corvanta.viewer.seek(3));
  assert.deepEqual(await p.page.locator('#viewer-info [role=timer]').allTextContents(), ['0:59', '0:08.4']);
  await p.page.evaluate(() => window.corvanta.viewer.seek(window.corvanta.viewer.length));
  assert.deepEqual(await p.page.locator('#viewer-info [role=timer]').allTextContents(), ['0:59', '0:00.0']);
  await p.page.evaluate(() => window.corvanta.viewer.close());

  // Unknown names and codes, and names that are not even names, are not found; closing goes back to the game.
  for (const hash of ['#player=Nobody', '#archive=NOSUCH', '#player=%E0%A4%A', '#player=%3Cb%3Ex%3C%2Fb%3E']) {
    await p.page.evaluate((h) => { location.hash = h; }, hash);
    // The view of this very fragment (the title may still be the last one's until its hashchange comes).
    await until(async () => (await p.page.evaluate(() => window.corvanta.records.shown())) === hash &&
                            (await p.page.locator('#records-title').textContent()) === 'Not found', hash);
  }
  await button(p, 'Close').click();
  // The dialog's close event, which puts the address back, comes as a task of its own after the click.
  await until(async () => (await p.page.evaluate(() => location.hash)) === '', 'the address of the game again');
  assert.equal(await p.page.locator('#records').isVisible(), false);

  // On a phone: the profile and the leaderboard.
  const phone = await page(`#player=${encodeURIComponent('Zoë-Ω 9')}`, PHONE);
  await until(async () => (await phone.page.locator('#records-title').textContent()) === 'Zoë-Ω 9', 'Zoë on a phone');
  await shot(phone, 'profile-phone');
  await phone.page.evaluate(() => { location.hash = '#leaderboard'; });
  await until(async () => (await phone.page.locator('#records-title').textContent()) === 'Leaderboard', 'the leaderboard on a phone');
  await shot(phone, 'leaderboard-phone');
  await closeAll();
});

// The side to move sends `line` from its page: keys as keys, presses through the page's input
// (a kept rally presses outside the picture too). Answers once every page has it.
const KEYS = { 13: 'Enter', 32: 'Space', 37: 'ArrowLeft', 38: 'ArrowUp', 39: 'ArrowRight', 40: 'ArrowDown', 83: 'S',
               112: 'F1', 113: 'F2', 114: 'F3' };
async function send(sides, line) {
  const { toMove, lines } = await match(sides.lime);
  const p = sides[toMove];
  const [what, a, x, y] = line.split(' ');
  if (what === 'key') await p.page.keyboard.press(KEYS[a]);
  else await p.page.evaluate(([b, x, y]) => window.corvanta.page.down(b, x, y), [['left', 'middle'].indexOf(a), Number(x), Number(y)]);
  for (const q of Object.values(sides)) await until(async () => (await match(q)).lines.length === lines.length + 1, `${line} on both pages`);
}

test('a rated quick match of two signed-up players: played to its goal, the ratings moved, in both profiles with its replay', async () => {
  const a = await page(), b = await page();
  await account(a, 'Sign up', 'Lia', 'password one');
  await account(b, 'Sign up', 'Max', 'password two');
  for (const p of [a, b]) await until(async () => (await p.page.textContent('#signed-in')).endsWith('1500?'), 'signed up');
  await button(a, 'Quick match').click();
  await until(async () => /Looking for an opponent/.test(await a.page.textContent('#waited')), 'the wait');
  await button(b, 'Quick match').click();
  await until(async () => (await match(a)).seat && (await match(b)).seat, 'the seats');
  const sides = { [(await match(a)).seat]: a, [(await match(b)).seat]: b };
  const names = { lime: sides.lime === a ? 'Lia' : 'Max', aqua: sides.aqua === a ? 'Lia' : 'Max' };
  for (const p of [a, b]) {
    await until(async () => (await p.page.textContent('#match-kind')).startsWith('Rated \u00b7 '), 'Rated');
    for (const side of ['lime', 'aqua']) {
      // Players' names, not guests', each a link to the profile, with a provisional rating.
      const you = sides[side] === p ? ' (you)' : '';
      await reads(() => p.page.textContent(`#${side}-name`), `${names[side]}${you}`, `${side}'s name`);
      await reads(() => p.page.locator(`#${side}-name a`).getAttribute('href'), `#player=${names[side]}`, `${side}'s link`);
      await until(async () => (await p.page.textContent(`#${side}-rating`)) === '1500?', `${side}'s rating`);
    }
  }

  // In the live list of a guest's page: the players' names link to their profiles, and it says rated.
  const c = await page();
  const listed = c.page.getByRole('list', { name: 'Live matches' }).getByRole('listitem');
  await until(async () => (await listed.count()) === 1, 'the match in the live list');
  await reads(() => listed.locator('span').textContent(), `${names.lime} \u2013 ${names.aqua} 0:0 \u00b7 3 min + 5 s \u00b7 rated \u00b7 0 watching`, 'the live row');
  await reads(() => listed.getByRole('link').allTextContents(), [names.lime, names.aqua], 'the live row\'s links');

  // The rally up to its goal, which ends the match (trace line n is the picture after script line n).
  const goal = nativeTrace(script(RALLY)).findIndex((t) => t.LimeGoals + t.AquaGoals > 0);
  assert.ok(goal > 0, 'the rally scores');
  for (const line of RALLY.slice(0, goal - 1)) await send(sides, line);
  for (const p of [a, b]) await until(async () => /^You (won|lost) /.test(await p.page.textContent('#online-status')), 'the end');
  const { lines } = await match(a);
  assert.equal(lines.length, goal);
  const aSide = sides.lime === a ? 'lime' : 'aqua', bSide = aSide === 'lime' ? 'aqua' : 'lime';
  const winner = /^You won/.test(await a.page.textContent('#online-status')) ? aSide : bSide;
  const loser = winner === 'lime' ? 'aqua' : 'lime';
  const after = {};
  for (const p of [a, b]) {
    await until(async () => /^\d+ \(\+\d+\)$/.test(await p.page.textContent(`#${winner}-rating`)), 'the winner\'s new rating');
    await reads(() => p.page.textContent(`#${loser}-rating`), /^\d+ \(\u2212\d+\)$/, 'the loser\'s new rating');
    for (const side of ['lime', 'aqua']) after[side] = Number((await p.page.textContent(`#${side}-rating`)).split(' ')[0]);
  }
  assert.ok(after[winner] > 1500 && after[loser] < 1500, JSON.stringify(after));
  await shot(sides[winner], 'rated-match-ended-wide');

  // The winner's profile: the new rating, the match with its replay, which plays to the native picture.
  await a.page.evaluate((n) => { location.hash = `#player=${n}`; }, names[winner]);
  const profile = a.page.getByRole('dialog', { name: names[winner] });
  await until(() => profile.isVisible(), 'the profile');
  const row = profile.getByRole('list', { name: 'Matches' }).getByRole('listitem');
  await until(async () => (await row.count()) === 1, 'the match in the profile');
  await reads(async () => (await profile.locator('dl').textContent()).startsWith(`Rating${after[winner]}?Played1Won1Lost0`), true, 'the winner\'s facts');
  assert.match(await row.textContent(), new RegExp(`^won 1:0 against ${names[loser]}on goals · rated`));
  assert.equal(await profile.locator('polyline').evaluate((l) => l.points.numberOfItems), 1);
  await profile.getByRole('link', { name: 'Replay' }).click();
  await until(() => a.page.evaluate(() => window.corvanta.viewer?.length > 0), 'the replay');
  await a.page.evaluate(() => window.corvanta.viewer.seek(window.corvanta.viewer.length));
  assert.equal(await samePicture(a, nativePng(scratch, lines.join('\n') + '\n')), null);
  await closeAll();
});

test('a rated invite with clocks; its server process killed mid-match: the pages say Reconnecting, their clocks standing still, and come back to the same match, which goes on', async () => {
  const env = { CORVANTA_WEB_DIR: webDir, PORT: String(await freePort()), CORVANTA_DATA: join(scratch, 'killed.sqlite') };
  let first = await startServer(env);
  try {
    // Both signed in and asking for it: the invite is rated.
    const [lime, aqua] = [await page('', {}, first), await page('', {}, first)];
    for (const [p, name] of [[lime, 'Ola'], [aqua, 'Per']]) {
      await account(p, 'Sign up', name, 'long enough');
      await until(async () => (await p.page.textContent('#signed-in')).includes(name), 'signed up');
      await p.page.getByText('Invite a friend').click();
      await p.page.getByLabel('Rated').check();
    }
    await until(async () => (await lime.page.locator('#invite-time-control option').count()) > 1, 'the time controls');
    await lime.page.selectOption('#invite-time-control', '3+5');
    await button(lime, 'Play online').click();
    const link = await until(() => lime.page.inputValue('#invite-link'), 'the invite link');
    await aqua.page.goto(link);
    await until(async () => (await match(aqua)).seat === 'aqua', 'aqua\'s seat');
    const sides = { lime, aqua };
    for (const p of [lime, aqua]) await until(async () => (await p.page.textContent('#match-kind')).startsWith('Rated \u00b7 '), 'Rated');
    for (const line of RALLY.slice(0, 6)) await send(sides, line);
    // The seat keys came with the log once the store had the match.
    for (const p of [lime, aqua]) await until(() => p.page.evaluate(() => Object.keys(sessionStorage).some((k) => k.startsWith('corvanta-seat-'))), 'the seat key');
    const { lines } = await match(lime);
    const clocks = (p) => p.page.evaluate(() => ['lime', 'aqua'].map((s) => document.getElementById(`${s}-clock`).textContent).join(' '));
    const running = await clocks(lime);
    await until(async () => (await clocks(lime)) !== running, 'a clock running');

    first.process.kill('SIGKILL');
    await first.exited;
    for (const p of [lime, aqua]) await until(async () => /Reconnecting/.test(await p.page.textContent('#online-status')), 'Reconnecting');
    // A running clock shows a change within a second: while the page reconnects, none comes.
    const held = await Promise.all([lime, aqua].map(clocks));
    await sleep(1500);
    assert.deepEqual(await Promise.all([lime, aqua].map(clocks)), held);
    first = await startServer(env);
    for (const p of [lime, aqua]) {
      await until(async () => !/Reconnecting/.test(await p.page.textContent('#online-status')), 'back in the match', 20000);
      await until(async () => (await match(p)).lines.join() === lines.join(), 'the same log');
    }
    assert.equal((await match(lime)).seat, 'lime');
    assert.equal((await match(aqua)).seat, 'aqua');
    for (const p of [lime, aqua]) {
      await reads(() => p.page.textContent('#match-kind'), /^Rated \u00b7 /, 'Rated again');
      await reads(() => p.page.textContent('#aqua-name'), `Per${p === aqua ? ' (you)' : ''}`, 'aqua\'s name again');
    }
    const want = nativePng(scratch, lines.join('\n') + '\n');
    for (const p of [lime, aqua]) assert.equal(await samePicture(p, want), null);
    for (const line of RALLY.slice(6, 9)) await send(sides, line);
    await reads(async () => (await match(aqua)).lines.length, 10, 'the lines after the restart');
    assert.equal(await samePicture(aqua, nativePng(scratch, script(RALLY.slice(0, 9)))), null);
    await closeAll();
  } finally {
    await first.stop();
  }
});
