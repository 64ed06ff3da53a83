// Accounts, the archive and the players' pages against both stores: one table of cases, run
// on SQLite and on PostgreSQL.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { describe, test } from 'node:test';
import { NAME_RULE, accounts } from '../src/accounts.mjs';
import { archive } from '../src/archive.mjs';
import { chatStore } from '../src/chat-store.mjs';
import { players } from '../src/players.mjs';
import { openStore } from '../src/store/db.mjs';
import { kinds } from './stores.mjs';

const T0 = Date.UTC(2026, 5, 1);
const PASSWORD = 'correct horse';

async function setUp(kind, env) {
  const store = await openStore(env ?? await kinds[kind]());
  const clock = { t: T0 };
  const now = () => clock.t;
  return { ...store, clock, accounts: accounts(store.db, { now }), archive: archive(store.db, store.kind, { now }),
           players: players(store.db, { now }) };
}

const refused = (status, message) => (e) => {
  assert.equal(e.status, status, e.stack);
  if (message) assert.match(e.message, message);
  return true;
};
const rows = async (db, table) => (await db.selectFrom(table).selectAll().execute());

for (const kind of Object.keys(kinds)) {
  describe(kind, () => {
    test('sign-up, sign-in by any case of the name, sessions, sign-out', async () => {
      const s = await setUp(kind);
      try {
        const up = await s.accounts.signUp('  Zoë Ångström ', PASSWORD, 'a1');
        assert.equal(up.player.name, 'Zoë Ångström');
        assert.deepEqual(await s.accounts.playerOf(up.session.token), up.player);
        const inn = await s.accounts.signIn('ZOË ÅNGSTRÖM', PASSWORD, 'a1');
        assert.equal(inn.player.id, up.player.id);
        // Composed or decomposed, a name is the same name.
        await assert.rejects(s.accounts.signUp('zoe\u0308 a\u030angstro\u0308m', PASSWORD, 'a1'), refused(409));
        // Kept: a hash that names its parameters, never the password; session hashes, never tokens.
        const [p] = await rows(s.db, 'players');
        assert.match(p.password_hash, /^scrypt\$15\$8\$1\$[A-Za-z0-9+/=]{24}\$[A-Za-z0-9+/=]{88}$/);
        const kept = JSON.stringify(await rows(s.db, 'sessions'));
        assert.ok(!kept.includes(up.session.token) && !kept.includes(inn.session.token));
        assert.equal(up.session.expiresAt, T0 + 30 * 86_400_000);
        await s.accounts.signOut(up.session.token);
        assert.equal(await s.accounts.playerOf(up.session.token), null);
        assert.deepEqual(await s.accounts.playerOf(inn.session.token), up.player);
        s.clock.t = inn.session.expiresAt;
        assert.equal(await s.accounts.playerOf(inn.session.token), null);
      } finally { await s.close(); }
    });

    test('a match opened again: every write of the room that held it before is refused as superseded, in a commit with others too, and changes nothing', async () => {
      const s = await setUp(kind);
      try {
        const chat = chatStore(s.db);
        await s.archive.startMatch('FENCE1', { lime: { guest: 'L' }, aqua: { guest: '' } });
        await s.archive.appendInput('FENCE1', 0, 'a1');
        const reopened = await s.archive.reopen('FENCE1');
        assert.deepEqual([reopened.holder, reopened.log], [2, ['a1']]);
        assert.equal(await s.archive.holderOf('FENCE1'), 2);
        const superseded = (e) => e.superseded === true && e.status === 409;
        const message = { from: 'lime', name: 'L', text: 'hi', at: T0 };
        // The old room's next input goes in the same commit as the new room's: only its own is refused.
        const [stale, live] = await Promise.allSettled([s.archive.appendInput('FENCE1', 1, 'b2', null, 1),
                                                        s.archive.appendInput('FENCE1', 1, 'c3', null, 2)]);
        assert.ok(superseded(stale.reason), stale.reason?.stack);
        assert.equal(live.status, 'fulfilled');
        for (const write of [() => s.archive.endMatch('FENCE1', { reason: 'abort', result: 'called off', holder: 1 }),
                             () => s.archive.takeSide('FENCE1', 'aqua', { guest: 'A' }, 1),
                             () => chat.add('FENCE1', 0, message, 1)]) {
          await assert.rejects(write(), superseded);
        }
        const m = await s.archive.match('FENCE1');
        assert.deepEqual([m.state, m.log, m.aqua.name], ['playing', ['a1', 'c3'], '']);
        assert.deepEqual((await rows(s.db, 'match_chat')).length, 0);
        // The holder's own writes go on; a match that ended is reopened by nobody.
        await chat.add('FENCE1', 0, message, 2);
        await s.archive.endMatch('FENCE1', { reason: 'abort', result: 'called off', rate: false, holder: 2 });
        assert.equal(await s.archive.reopen('FENCE1'), null);
        await assert.rejects(s.archive.appendInput('FENCE1', 2, 'd4', null, 2), (e) => e.status === 409 && !e.superseded);
      } finally { await s.close(); }
    });

    test('names and passwords that break the rules, forged tokens, SQL in every field', async () => {
      const s = await setUp(kind);
      try {
        for (const name of ['Ab', 'ab-_ 9', '李小龍', '١٢٣', 'e\u0301e', 'x'.repeat(20), 'ÉLODIE']) {
          await s.accounts.signUp(name, PASSWORD, `ok ${name}`);
        }
        for (const name of ['', 'a', '  a  ', 'x'.repeat(21), 'a@b', 'tab\there', "x'; DROP TABLE players;--",
                            'a\u200bb', '😀😀', 123, null, ['ab'], { name: 'ab' }]) {
          await assert.rejects(s.accounts.signUp(name, PASSWORD, 'bad'), refused(400, new RegExp(NAME_RULE.replace('.', '\\.'))),
                               JSON.stringify(name));
        }
        for (const password of ['', 'seven77', '1234567', 'é'.repeat(129), null, 12345678, ['12345678']]) {
          await assert.rejects(s.accounts.signUp('Passer', password, 'bad'), refused(400), JSON.stringify(password));
        }
        await assert.rejects(s.accounts.signUp('élodie', PASSWORD, 'dup'), refused(409));
        const before = JSON.stringify(await rows(s.db, 'players'));
        for (const [name, password] of [["' OR '1'='1", "' OR '1'='1"], ['Ab', "x' OR 1=1 --"], ['Ab', 'wrong one'],
                                         ['Nobody', PASSWORD], [{}, PASSWORD], ['Ab', { $ne: 1 }]]) {
          await assert.rejects(s.accounts.signIn(name, password, 'sql'), refused(401, /^Wrong name or password\.$/));
        }
        for (const token of [undefined, '', 'x', 'A'.repeat(43), "' OR 1=1 --", 'A'.repeat(44), 42]) {
          assert.equal(await s.accounts.playerOf(token), null);
          await s.accounts.signOut(token);
        }
        assert.equal(await s.players.profile("' OR 1=1 --"), null);
        assert.equal(await s.players.matches("Ab' --"), null);
        assert.equal(await s.archive.match("x' OR '1'='1"), null);
        assert.equal(JSON.stringify(await rows(s.db, 'players')), before);
        assert.equal((await rows(s.db, 'sessions')).length, 7);
      } finally { await s.close(); }
    });

    test('sign-in tries: per address; per name and address with a back-off; per name only for addresses that failed on it', async () => {
      const s = await setUp(kind);  // ten tries a minute, a back-off from 1 s
      const wrong = (address, name = 'target') => assert.rejects(s.accounts.signIn(name, 'not the password', address), refused(401));
      const limited = (address, password = 'not the password') => assert.rejects(s.accounts.signIn('Target', password, address), refused(429));
      try {
        await s.accounts.signUp('Target', PASSWORD, 'setup');
        // One address: three failures, then each next try waits twice as long as the last; what
        // it is refused counts for nobody, and the owner's address is not held back at all.
        for (let i = 0; i < 3; ++i) await wrong('mallory');
        for (let i = 0; i < 12; ++i) await limited('mallory');
        await s.accounts.signIn('TARGET', PASSWORD, 'owner');
        s.clock.t += 1000;
        await wrong('mallory');
        await limited('mallory');
        s.clock.t += 1999;
        await limited('mallory');
        s.clock.t += 1;
        await wrong('mallory');

        // Many addresses: past thirty failures a minute on the name, an address that has failed on
        // it waits for the minute; one that has not still gets in.
        s.clock.t += 60_001;
        for (let i = 0; i < 30; ++i) await wrong(`addr ${i}`);
        await limited('addr 0', PASSWORD);
        await s.accounts.signIn('Target', PASSWORD, 'owner');
        await s.accounts.signIn('Target', PASSWORD, 'brand new');
        s.clock.t += 60_001;
        await s.accounts.signIn('Target', PASSWORD, 'addr 0');

        // One address over many names: ten tries a minute, then 429, even with the right password.
        for (let i = 0; i < 10; ++i) await wrong('busy', `other${i}`);
        await limited('busy', PASSWORD);
        await s.accounts.signIn('Target', PASSWORD, 'elsewhere');
      } finally { await s.close(); }
    });

    test('a rated match: inputs kept in order, ended once, rated once, its record and both profiles', async () => {
      const s = await setUp(kind);
      try {
        const a = (await s.accounts.signUp('Alice', PASSWORD, 'x')).player;
        const b = (await s.accounts.signUp('Bob', PASSWORD, 'y')).player;
        const keys = await s.archive.startMatch('ABCDE', { lime: { playerId: a.id }, aqua: { playerId: b.id }, rated: true,
                                                          timeControl: '5+3', goalsToWin: 3 });
        await assert.rejects(s.archive.startMatch('ABCDE', { lime: { guest: 'x' }, aqua: { guest: 'y' } }), refused(409));
        const lines = ['key F2', 'key Right', "down left 352 240'; DROP TABLE matches; --", 'key Space'];
        for (const [seq, line] of lines.entries()) await s.archive.appendInput('ABCDE', seq, line, { lime: 300000 - seq, aqua: 300000 });
        await assert.rejects(s.archive.appendInput('ABCDE', 2, 'key Left'), refused(409));
        await assert.rejects(s.archive.appendInput('NOPE', 0, 'key Left'), refused(409));
        assert.ok(await s.archive.checkSeat('ABCDE', 'lime', keys.lime));
        for (const [side, key] of [['lime', keys.aqua], ['aqua', keys.lime], ['nobody', keys.lime], ['lime', undefined]]) {
          assert.equal(await s.archive.checkSeat('ABCDE', side, key), false);
        }
        s.clock.t += 600_000;
        const ended = await s.archive.endMatch('ABCDE', { winner: 'lime', reason: 'goals', limeGoals: 3, aquaGoals: 1 });
        assert.ok(ended.ratings.lime.rating > 1500 && ended.ratings.aqua.rating < 1500);
        // Twice, and at once: nothing moves again.
        await assert.rejects(s.archive.endMatch('ABCDE', { winner: 'aqua' }), refused(409));
        const again = await Promise.allSettled([s.archive.rateMatch('ABCDE'), s.archive.rateMatch('ABCDE')]);
        assert.deepEqual(again.map((r) => r.reason?.status), [409, 409]);
        await assert.rejects(s.archive.appendInput('ABCDE', 4, 'key Left'), refused(409));
        assert.equal((await rows(s.db, 'rating_history')).length, 2);

        const m = await s.archive.match('ABCDE');
        assert.equal(m.state, 'rated');
        assert.deepEqual(m.log, lines);
        assert.deepEqual(m.clocks[1], { lime: 299999, aqua: 300000 });
        assert.deepEqual([m.lime.name, m.lime.ratingBefore, m.aqua.ratingAfter, m.winner, m.timeControl],
                         ['Alice', 1500, ended.ratings.aqua.rating, 'lime', '5+3']);
        assert.ok(!/hash|seat/i.test(JSON.stringify(m)));

        const alice = await s.players.profile('alice');
        assert.deepEqual([alice.played, alice.won, alice.lost, alice.drawn, alice.provisional], [1, 1, 0, 0, true]);
        assert.deepEqual(alice.history, [{ rating: ended.ratings.lime.rating, deviation: ended.ratings.lime.deviation,
                                           at: T0 + 600_000, code: 'ABCDE' }]);
        const bob = await s.players.profile('BOB');
        assert.deepEqual([bob.played, bob.won, bob.lost], [1, 0, 1]);
        const page = await s.players.matches('Bob');
        assert.deepEqual(page.matches.map((x) => [x.code, x.opponent, x.result, x.reason, x.goals, x.opponentGoals]),
                         [['ABCDE', 'Alice', 'lost', 'goals', 1, 3]]);
        assert.ok(!/scrypt|password/.test(JSON.stringify([alice, bob, page])));
      } finally { await s.close(); }
    });

    test('a server killed right after appendInput has kept every input', async () => {
      const env = await kinds[kind]();
      const script = `
        import { openRecords } from '../src/records.mjs';
        const { archive } = await openRecords();
        await archive.startMatch('KILL', { lime: { guest: 'a' }, aqua: { guest: 'b' } });
        for (let seq = 0; seq < 200; ++seq) await archive.appendInput('KILL', seq, 'key ' + seq);
        console.log('kept');
        setInterval(() => {}, 1000);`;
      const child = spawn(process.execPath, ['--input-type=module', '-e', script],
                          { cwd: import.meta.dirname, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
      const exited = new Promise((r) => child.once('exit', r));
      await new Promise((ok, fail) => {
        child.stdout.on('data', (d) => d.includes('kept') && ok());
        exited.then(() => fail(new Error('the child ended before it kept the inputs')));
      });
      child.kill('SIGKILL');
      await exited;
      const s = await setUp(kind, env);
      try {
        const m = await s.archive.match('KILL');
        assert.equal(m.log.length, 200);
        assert.equal(m.log[199], 'key 199');
        await s.archive.appendInput('KILL', 200, 'key 200');
      } finally { await s.close(); }
    });

    test('inputs kept while another transaction is open are not part of it: undone, it takes none of them', async () => {
      const s = await setUp(kind);
      try {
        for (const code of ['HELD', 'ONE', 'TWO']) await s.archive.startMatch(code, { lime: { guest: 'a' }, aqua: { guest: 'b' } });
        let opened, undo;
        const open = new Promise((r) => { opened = r; });
        const held = s.db.transaction().execute(async (tx) => {
          await tx.updateTable('matches').set({ listed: 1 }).where('code', '=', 'HELD').execute();
          opened();
          await new Promise((r) => { undo = r; });
          throw new Error('undone');
        });
        await open;
        // One input alone, then two that share a commit, while the transaction waits.
        const alone = s.archive.appendInput('ONE', 0, 'key Left');
        await new Promise((r) => setImmediate(r));
        const together = [s.archive.appendInput('ONE', 1, 'key Up'), s.archive.appendInput('TWO', 0, 'key Down')];
        await new Promise((r) => setImmediate(r));
        undo();
        await assert.rejects(held, /undone/);
        await Promise.all([alone, ...together]);
        assert.deepEqual((await s.archive.match('ONE')).log, ['key Left', 'key Up']);
        assert.deepEqual((await s.archive.match('TWO')).log, ['key Down']);
        assert.equal((await rows(s.db, 'matches')).find((m) => m.code === 'HELD').listed, 0);
      } finally { await s.close(); }
    });

    test('inputs that come together share a commit; a repeat, a gap or a match not in play is refused alone', async () => {
      const s = await setUp(kind);
      try {
        for (const code of ['C1', 'C2', 'C3']) await s.archive.startMatch(code, { lime: { guest: 'a' }, aqua: { guest: 'b' } });
        await s.archive.endMatch('C3', { winner: null, reason: 'abort' });
        const cases = [['C1', 0, 'key Left', true], ['C2', 0, 'key Up', true], ['C1', 0, 'key Right', false],
                       ['C2', 2, 'key Down', false], ['C3', 0, 'key Up', false], ['NOSUCH', 0, 'key Up', false],
                       ['C1', 1, 'key Enter', true]];
        const outcomes = await Promise.allSettled(cases.map(([code, seq, line]) => s.archive.appendInput(code, seq, line)));
        assert.deepEqual(outcomes.map((o) => (o.status === 'fulfilled' ? true : o.reason.status)),
                         cases.map(([, , , kept]) => (kept ? true : 409)));
        assert.deepEqual((await s.archive.match('C1')).log, ['key Left', 'key Enter']);
        assert.deepEqual((await s.archive.match('C2')).log, ['key Up']);
        // The end's text is kept with it for a page that comes back later.
        await s.archive.endMatch('C1', { winner: 'lime', reason: 'goals', limeGoals: 1, aquaGoals: 0, result: 'Lime wins 1:0.' });
        assert.deepEqual(await s.archive.ending('C1'), { result: 'Lime wins 1:0.', winner: 'lime', reason: 'goals', ratings: null });
        assert.equal(await s.archive.ending('C2'), null);
        assert.deepEqual(await s.archive.playing(), ['C2']);
      } finally { await s.close(); }
    });

    test('a rated match an older server left ended and unrated is rated once by the leftovers sweep', async () => {
      const s = await setUp(kind);
      try {
        const [a, b] = [await s.accounts.signUp('Lefty', PASSWORD, 'x'), await s.accounts.signUp('Righty', PASSWORD, 'x')];
        await s.archive.startMatch('OLD', { lime: { playerId: a.player.id }, aqua: { playerId: b.player.id }, rated: true });
        // What the end alone, without its rating, left behind.
        await s.db.updateTable('matches').set({ state: 'ended', winner: 'lime', reason: 'goals', ended_at: T0 })
          .where('code', '=', 'OLD').execute();
        assert.deepEqual([await s.archive.rateLeftovers(), await s.archive.rateLeftovers()], [1, 0]);
        const m = await s.archive.match('OLD');
        assert.equal(m.state, 'rated');
        assert.ok(m.lime.ratingAfter > 1500 && m.aqua.ratingAfter < 1500);
        assert.equal((await s.players.profile('Lefty')).history.length, 1);
      } finally { await s.close(); }
    });

    test('guest matches are never rated; ending twice at once ends once', async () => {
      const s = await setUp(kind);
      try {
        const a = (await s.accounts.signUp('Alice', PASSWORD, 'x')).player;
        await assert.rejects(s.archive.startMatch('G1', { lime: { playerId: a.id }, aqua: { guest: 'Guest' }, rated: true }),
                             refused(400));
        await assert.rejects(s.archive.startMatch('G1', { lime: { playerId: a.id }, aqua: { playerId: a.id }, rated: true }),
                             refused(400));
        await s.archive.startMatch('G1', { lime: { playerId: a.id }, aqua: { guest: 'Guest' } });
        const ends = await Promise.allSettled([s.archive.endMatch('G1', { winner: 'aqua', reason: 'time' }),
                                               s.archive.endMatch('G1', { winner: 'lime', reason: 'time' })]);
        assert.deepEqual(ends.map((e) => e.status).sort(), ['fulfilled', 'rejected']);
        assert.equal(ends.find((e) => e.value).value.ratings, null);
        await assert.rejects(s.archive.rateMatch('G1'), refused(409));
        const p = await s.players.profile('Alice');
        assert.deepEqual([p.played, p.rating, p.deviation, p.history], [1, 1500, 500, []]);
        assert.equal((await s.players.matches('Alice')).matches[0].opponentIsPlayer, false);
      } finally { await s.close(); }
    });

    test('match pages of 50, newest first; the leaderboard keeps settled players only', async () => {
      const s = await setUp(kind);
      try {
        const ids = {};
        for (const n of ['Pat', 'Top', 'Second', 'Stale', 'Newcomer']) ids[n] = (await s.accounts.signUp(n, PASSWORD, n)).player.id;
        for (let i = 0; i < 55; ++i) {
          await s.archive.startMatch(`P${i}`, { lime: { playerId: ids.Pat }, aqua: { guest: `g${i}` } });
          await s.archive.endMatch(`P${i}`, { winner: i % 2 ? 'lime' : 'aqua', reason: 'goals' });
        }
        const first = await s.players.matches('pat');
        assert.equal(first.matches.length, 50);
        assert.equal(first.matches[0].code, 'P54');
        const second = await s.players.matches('pat', first.next);
        assert.deepEqual(second.matches.map((m) => m.code), ['P4', 'P3', 'P2', 'P1', 'P0']);
        assert.equal(second.next, null);

        const set = (name, rating, deviation, daysAgo) => s.db.updateTable('players')
          .set({ rating, deviation, last_rated_at: T0 - daysAgo * 86_400_000 }).where('id', '=', ids[name]).execute();
        await set('Top', 2100, 60, 1);
        await set('Second', 1900, 100, 0);
        await set('Stale', 2500, 60, 400);    // a year away: provisional again
        await set('Newcomer', 2600, 150, 0);
        const board = await s.players.leaderboard();
        assert.deepEqual(board.map((p) => p.name), ['Top', 'Second']);
        assert.ok(board[0].deviation > 60 && board[0].deviation < 61);
        assert.equal((await s.players.profile('Stale')).provisional, true);
        // The others who have a rating, apart: the stale one and the newcomer, best first.
        assert.deepEqual((await s.players.provisional()).map((p) => p.name), ['Newcomer', 'Stale']);
      } finally { await s.close(); }
    });
  });
}

test('sqlite: processes sharing one file keep every input of theirs at once, none refused', async () => {
  const env = await kinds.sqlite();
  const script = (code) => `
    import { openRecords } from '../src/records.mjs';
    const { archive, close } = await openRecords();
    await archive.startMatch('${code}', { lime: { guest: 'a' }, aqua: { guest: 'b' } });
    console.log('started');
    await new Promise((r) => process.stdin.once('data', r));
    const kept = await Promise.allSettled(Array.from({ length: 300 }, (_, seq) => archive.appendInput('${code}', seq, 'key ' + seq)));
    console.log(JSON.stringify(kept.filter((k) => k.status === 'rejected').map((k) => k.reason.message)));
    await close();`;
  const children = ['S1', 'S2', 'S3'].map((code) => {
    const child = spawn(process.execPath, ['--input-type=module', '-e', script(code)],
                        { cwd: import.meta.dirname, env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    return { child, out: () => out, exited: new Promise((r) => child.once('exit', r)) };
  });
  // The matches start one after another (the file is new); the inputs then come all at once.
  const { until } = await import('./helpers.mjs');
  try {
    await until(() => children.every((c) => c.out().includes('started')), 'the matches started');
  } catch (e) {
    for (const c of children) c.child.kill('SIGKILL');
    throw e;
  }
  for (const c of children) c.child.stdin.end('go');
  await Promise.all(children.map((c) => c.exited));
  for (const c of children) assert.equal(c.out().trim().split('\n').at(-1), '[]');
  const s = await setUp('sqlite', env);
  try {
    for (const code of ['S1', 'S2', 'S3']) assert.equal((await s.archive.match(code)).log.length, 300);
  } finally { await s.close(); }
});

test('postgres: a connection the database ends is replaced, its kept statements prepared again, and nothing else happens', async () => {
  const env = await kinds.postgres();
  const s = await setUp('postgres', env);
  // Inputs on several connections at once, each keeping the input's statement prepared.
  const keep = (from, to) => Promise.all(['PG1', 'PG2', 'PG3'].map(async (code) => {
    for (let seq = from; seq < to; ++seq) await s.archive.appendInput(code, seq, `key ${seq}`);
  }));
  try {
    await s.accounts.signUp('Before', PASSWORD, 'x');
    for (const code of ['PG1', 'PG2', 'PG3']) await s.archive.startMatch(code, { lime: { guest: 'a' }, aqua: { guest: 'b' } });
    await keep(0, 5);
    const { default: pg } = await import('pg');
    const admin = new pg.Client({ connectionString: env.DATABASE_URL });
    await admin.connect();
    const { rows: ended } = await admin.query(
      'SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()');
    await admin.end();
    assert.ok(ended.length >= 1);
    await new Promise((r) => setTimeout(r, 200));
    assert.equal((await s.players.profile('before')).name, 'Before');
    await keep(5, 10);
    for (const code of ['PG1', 'PG2', 'PG3']) {
      assert.deepEqual((await s.archive.match(code)).log, Array.from({ length: 10 }, (_, i) => `key ${i}`));
    }
  } finally { await s.close(); }
});

test('sqlite: a new file another process holds alone for a moment is waited for, not refused as locked', async () => {
  const env = await kinds.sqlite();
  const { default: Database } = await import('better-sqlite3');
  const { mkdirSync } = await import('node:fs');
  const { dirname } = await import('node:path');
  mkdirSync(dirname(env.CORVANTA_DATA), { recursive: true });
  const other = new Database(env.CORVANTA_DATA);
  other.exec('BEGIN EXCLUSIVE');
  setTimeout(() => { other.exec('COMMIT'); other.close(); }, 300);
  const store = await openStore(env);
  await store.close();
});

test('sqlite: a server started with flags of its own (here `-e`) still has its log copied into the file', async () => {
  const env = await kinds.sqlite();
  const script = `
    import { statSync } from 'node:fs';
    import { openRecords } from '../src/records.mjs';
    const { archive } = await openRecords();
    await archive.startMatch('CKPT', { lime: { guest: 'a' }, aqua: { guest: 'b' } });
    for (let seq = 0; seq < 300; ++seq) await archive.appendInput('CKPT', seq, 'key ' + seq);
    const size = () => statSync(process.env.CORVANTA_DATA).size;
    const before = size();
    const poll = setInterval(() => { if (size() > before) { console.log('copied'); process.exit(0); } }, 50);`;
  const child = spawn(process.execPath, ['--input-type=module', '-e', script],
                      { cwd: import.meta.dirname, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  try {
    await new Promise((ok) => child.stdout.on('data', () => out.includes('copied') && ok()));
    assert.doesNotMatch(err, /checkpointer/);
  } finally { child.kill('SIGKILL'); }
});
