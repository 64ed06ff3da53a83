// Names that look like another: invisible and format characters, blank fillers and piles of
// marks refused, inner spaces folded, lookalikes one name, for accounts (both stores, and the
// accounts made before the lookalike key) and for guests' names alike.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Kysely, SqliteDialect, PostgresDialect } from 'kysely';
import { Migrator } from 'kysely/migration';
import { accounts } from '../src/accounts.mjs';
import { cleanName as guestName } from '../src/identity.mjs';
import { cleanName, nameSkeleton } from '../src/names.mjs';
import { migrations } from '../src/store/migrations/index.mjs';
import { openStore } from '../src/store/db.mjs';
import { kinds } from './stores.mjs';

const INVISIBLE = [
  'admin\uFE0F', 'admin\u034F', 'admin\u{E0100}', 'ad\u200Bmin', 'admin\u200D', 'adm\u00ADin', 'admin\u2060',
  '\u202Eadmin', 'admin\u{E0061}', 'ad\u180Bmin', '\u3164\u3164', '\uFFA0\uFFA0', 'A\u3164B', '\u115F\u1160',
];

test('names: invisible, format and filler characters, bare marks and piles of marks are refused; spaces fold', () => {
  for (const name of INVISIBLE) {
    assert.equal(cleanName(name), null, JSON.stringify(name));
    assert.equal(guestName(name), null, `guest ${JSON.stringify(name)}`);
  }
  for (const [value, kept] of [
    ['\u0301\u0301\u0301', null], ['\u0301ab', null], ['a\u0301', null], ['e\u0301\u0301\u0301\u0301x', null], ['e\u0302\u0303x', 'ễx'],
    ['bob  smith', 'bob smith'], ['  Ana   María ', 'Ana María'], ['e\u0301tienne', '\u00e9tienne'],
    ['Zoë-Ω 9', 'Zoë-Ω 9'], ['नमस्ते', 'नमस्ते'], ['Nguyễn', 'Nguyễn'], ['x'.repeat(201), null],
  ]) {
    assert.equal(cleanName(value), kept, JSON.stringify(value));
  }
});

test('names: the lookalike key is one for names that look the same, and apart for names that do not', () => {
  const same = [['admin', 'ADMIN', '\u0430dmin', 'adrnin', 'ＡＤＭＩＮ', 'admin'.normalize('NFD')],
                ['bob', 'b0b', 'B\u043ebb'.slice(0, 3)], ['paypal', 'p\u0430yp\u0430l', 'PAYPAL']];
  for (const group of same) {
    for (const n of group) assert.equal(nameSkeleton(n), nameSkeleton(group[0]), `${n} ~ ${group[0]}`);
  }
  for (const [a, b] of [['admin', 'admins'], ['Ana', 'Ane'], ['bob smith', 'bobsmith'], ['Дмитрий', 'Dmitri']]) {
    assert.notEqual(nameSkeleton(a), nameSkeleton(b), `${a} / ${b}`);
  }
});

// A store at the schema before the lookalike key, with accounts in it, then opened as the
// server opens it.
async function storeBefore(env, names) {
  const kind = env.DATABASE_URL ? 'postgres' : 'sqlite';
  const dialect = kind === 'sqlite'
    ? new SqliteDialect({ database: new (await import('better-sqlite3')).default(env.CORVANTA_DATA) })
    : new PostgresDialect({ pool: new (await import('pg')).default.Pool({ connectionString: env.DATABASE_URL }) });
  const db = new Kysely({ dialect });
  const migrator = new Migrator({ db, provider: { getMigrations: async () => migrations(kind) } });
  assert.equal((await migrator.migrateTo('002-room-kind')).error, undefined);
  const hash = 'scrypt$1$8$1$AAAA$AAAA';
  for (const [i, name] of names.entries()) {
    await db.insertInto('players').values({ name, name_key: name.toLowerCase(), password_hash: hash, rating: 1500,
                                            deviation: 500, volatility: 0.09, created_at: i }).execute();
  }
  await db.destroy();
  return openStore(env);
}

for (const kind of Object.keys(kinds)) {
  describe(kind, () => {
    test('accounts: a lookalike of a name is taken; accounts from before that collide are both kept, the older keeps the look', async () => {
      const { mkdirSync } = await import('node:fs');
      const { dirname } = await import('node:path');
      const env = await kinds[kind]();
      if (env.CORVANTA_DATA) mkdirSync(dirname(env.CORVANTA_DATA), { recursive: true });
      const store = await storeBefore(env, ['admin', '\u0430dmin', 'bob  smith']);
      try {
        const keys = await store.db.selectFrom('players').select(['name', 'name_skeleton']).orderBy('id').execute();
        const admin = nameSkeleton('admin');
        assert.deepEqual(keys.map((k) => k.name_skeleton.replace(/#\d+$/, '#')), [admin, `${admin}#`, nameSkeleton('bob smith')]);
        const a = accounts(store.db, { triesPerMinute: 100 });
        for (const taken of ['ADMIN', 'adrnin', '\u0430dmin', 'bob smith', 'b0b  smith']) {
          await assert.rejects(a.signUp(taken, 'long enough', `10.0.0.${taken.length}`), (e) => e.status === 409, taken);
        }
        for (const invisible of INVISIBLE.slice(0, 4)) {
          await assert.rejects(a.signUp(invisible, 'long enough', '10.0.1.1'), (e) => e.status === 400, JSON.stringify(invisible));
        }
        const made = await a.signUp('Dana  Ray', 'long enough', '10.0.2.1');
        assert.equal(made.player.name, 'Dana Ray');
        assert.equal((await a.signIn('dana   ray', 'long enough', '10.0.2.1')).player.name, 'Dana Ray');
      } finally {
        await store.close();
      }
    });
  });
}
