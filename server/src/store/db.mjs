// The store: one query layer (Kysely) over either an SQLite file or a PostgreSQL server, with the
// schema brought up to date by the numbered migrations before anything else runs.
//   DATABASE_URL   when set, the PostgreSQL server to use (postgres://user@host:port/db)
//   CORVANTA_DATA  else the SQLite file (default data/corvanta.sqlite under the working folder;
//                  its folder is made when missing)
// A commit returns once the store has it on disk: what a player was told was kept survives a
// crash of the store's process or machine (docs/hosting.md).
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { Kysely, PostgresDialect, SqliteDialect, sql } from 'kysely';
import { Migrator } from 'kysely/migration';
import { startCheckpointer } from './checkpointer.mjs';
import { migrations } from './migrations/index.mjs';
import { keepPreparedFor, keptStatements, namedStatements } from './prepared.mjs';

export const DEFAULT_DATA = 'data/corvanta.sqlite';
// Any number, the same in every process: the PostgreSQL advisory lock that one migrator holds.
const MIGRATION_LOCK = 0x636f7276;
// How long a reachability check waits for the store.
const PING_MS = 2000;

// A DATABASE_URL as messages may show it: without its password.
export function shownUrl(url) {
  try {
    const u = new URL(url);
    if (u.password) u.password = '';
    return u.toString().replace(/:@/, '@');
  } catch {
    return 'DATABASE_URL (not a URL)';
  }
}

async function sqlite(file) {
  const { default: Database } = await import('better-sqlite3');
  let database;
  try {
    mkdirSync(dirname(file), { recursive: true });
    database = new Database(file);
    // First, so that a second process opening a new file at the same moment waits for the first.
    database.pragma('busy_timeout = 5000');
    // WAL: readers never wait for the writer. FULL syncs the log at every commit, so a commit
    // survives a lost machine, not only a killed process; inputs that arrive together share one
    // commit (archive.mjs), which keeps the syncs few.
    // Turning a new file to WAL needs it alone, and SQLite does not wait for that: a process
    // migrating it at the same moment is waited for here, for a bounded time.
    for (const until = Date.now() + 30000; ;) {
      try {
        database.pragma('journal_mode = WAL');
        break;
      } catch (e) {
        if (e.code !== 'SQLITE_BUSY' || Date.now() > until) throw e;
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    database.pragma('synchronous = FULL');
    database.pragma('foreign_keys = ON');
    // The checkpoints run on a thread of their own (checkpointer.mjs), never inside a commit.
    database.pragma('wal_autocheckpoint = 0');
  } catch (e) {
    database?.close();
    throw new Error(`the SQLite store ${file} cannot be opened: ${e.message}`);
  }
  // Without its thread, SQLite's own checkpoints inside a commit: slower commits, a bounded log.
  const checkpointer = startCheckpointer(file, console.error, () => database.pragma('wal_autocheckpoint = 1000'));
  const statements = keptStatements(database);
  return {
    dialect: new SqliteDialect({ database: statements.database }),
    statements,
    // One migrator at a time across processes: the write lock of the file itself, taken before
    // the migrator reads which steps ran, and held until they are committed.
    async migrate(migrator) {
      database.exec('BEGIN IMMEDIATE');
      try {
        const outcome = await migrator.migrateToLatest();
        database.exec(outcome.error ? 'ROLLBACK' : 'COMMIT');
        return outcome;
      } catch (e) {
        if (database.inTransaction) database.exec('ROLLBACK');
        throw e;
      }
    },
    async close() {
      await checkpointer.stop();
      database.pragma('wal_checkpoint(TRUNCATE)');
    },
  };
}

async function postgres(url) {
  const { default: pg } = await import('pg');
  // Counts and timestamps are bigints, which pg hands over as strings; every one of ours fits a
  // double exactly.
  const types = { getTypeParser: (oid, format) => (oid === 20 ? Number : pg.types.getTypeParser(oid, format)) };
  // Commits are synchronous (the server's default): a commit returns once it is on the
  // database's disk.
  const statements = namedStatements(pg.Client);
  const pool = new pg.Pool({ connectionString: url, types, max: 10, connectionTimeoutMillis: 10000,
                             Client: statements.Client });
  // An idle connection that the database ends (a restart, a shutdown) is dropped from the pool and
  // made anew when needed; unheard, the pool's report of it would end the process.
  pool.on('error', (e) => console.error(`store: a database connection ended: ${e.message}`));
  return {
    dialect: new PostgresDialect({ pool }),
    statements,
    // One migrator at a time across processes: an advisory lock on a connection of its own,
    // taken before the migrator makes its own tables.
    async migrate(migrator) {
      const lock = await pool.connect();
      try {
        await lock.query('SELECT pg_advisory_lock($1)', [MIGRATION_LOCK]);
        return await migrator.migrateToLatest();
      } finally {
        await lock.query('SELECT pg_advisory_unlock($1)', [MIGRATION_LOCK]).catch(() => {});
        lock.release();
      }
    },
    close: async () => {},
  };
}

// Opens the store named by `env` (DATABASE_URL or CORVANTA_DATA) and migrates it. The answer's
// `db` is the Kysely instance; `kind` is 'sqlite' or 'postgres'; `where` names it (a
// PostgreSQL address without its password); `reachable()` answers whether it answers now.
export async function openStore(env = process.env) {
  const kind = env.DATABASE_URL ? 'postgres' : 'sqlite';
  const where = kind === 'postgres' ? shownUrl(env.DATABASE_URL) : resolve(env.CORVANTA_DATA || DEFAULT_DATA);
  const opened = kind === 'postgres' ? await postgres(env.DATABASE_URL) : await sqlite(where);
  const db = new Kysely({ dialect: opened.dialect });
  keepPreparedFor(db, opened.statements);
  const close = async () => {
    await opened.close();
    await db.destroy();
  };
  const migrator = new Migrator({ db, disableTransactions: kind === 'sqlite',
                                  provider: { getMigrations: async () => migrations(kind) } });
  let outcome;
  try {
    outcome = await opened.migrate(migrator);
  } catch (e) {
    outcome = { error: e };
  }
  const { error, results } = outcome;
  if (error) {
    await close().catch(() => {});
    const failed = results?.find((r) => r.status === 'Error');
    throw new Error(`the ${kind === 'sqlite' ? 'SQLite' : 'PostgreSQL'} store ${where} cannot be opened or migrated` +
                    `${failed ? ` (${failed.migrationName})` : ''}: ${error.message || error.code || error}`);
  }
  async function reachable() {
    let timer;
    const late = new Promise((_, fail) => { timer = setTimeout(() => fail(new Error('no answer')), PING_MS); });
    try {
      await Promise.race([sql`SELECT 1`.execute(db), late]);
      return true;
    } catch {
      return false;
    } finally {
      clearTimeout(timer);
    }
  }
  return { db, kind, where, close, reachable };
}
