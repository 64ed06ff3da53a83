// The store: one query layer (Kysely) over either an SQLite file or a PostgreSQL server, with the
// schema brought up to date by the numbered migrations before anything else runs.
//   DATABASE_URL   when set, the PostgreSQL server to use (postgres://user@host:port/db)
//   CORVANTA_DATA  else the SQLite file (default data/corvanta.sqlite under the working folder;
//                  its folder is made when missing)
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { Kysely, PostgresDialect, SqliteDialect } from 'kysely';
import { Migrator } from 'kysely/migration';
import { startCheckpointer } from './checkpointer.mjs';
import { migrations } from './migrations/index.mjs';

export const DEFAULT_DATA = 'data/corvanta.sqlite';

async function sqlite(file) {
  const { default: Database } = await import('better-sqlite3');
  mkdirSync(dirname(file), { recursive: true });
  const database = new Database(file);
  // WAL: readers never wait for the writer; NORMAL syncs at checkpoints only, which keeps every
  // committed row across a killed process (not across a lost machine) at a fraction of the cost.
  database.pragma('journal_mode = WAL');
  database.pragma('synchronous = NORMAL');
  database.pragma('foreign_keys = ON');
  database.pragma('busy_timeout = 5000');
  // The checkpoints run on a thread of their own (checkpointer.mjs), never inside a commit.
  database.pragma('wal_autocheckpoint = 0');
  const checkpointer = startCheckpointer(file);
  return {
    dialect: new SqliteDialect({ database }),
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
  // A commit returns once the server has it, before its disk does: a killed game server still
  // loses nothing, and only a crash of the database's machine can lose the last fraction of a
  // second, as with SQLite's file. Waiting for the disk on every kept input costs several
  // milliseconds each and caps the inputs a second the server can keep.
  const pool = new pg.Pool({ connectionString: url, types, max: 10, options: '-c synchronous_commit=off' });
  // An idle connection that the database ends (a restart, a shutdown) is dropped from the pool and
  // made anew when needed; unheard, the pool's report of it would end the process.
  pool.on('error', (e) => console.error(`store: a database connection ended: ${e.message}`));
  return { dialect: new PostgresDialect({ pool }), close: async () => {} };
}

// Opens the store named by `env` (DATABASE_URL or CORVANTA_DATA) and migrates it. The answer's
// `db` is the Kysely instance; `kind` is 'sqlite' or 'postgres'.
export async function openStore(env = process.env) {
  const kind = env.DATABASE_URL ? 'postgres' : 'sqlite';
  const where = env.DATABASE_URL || resolve(env.CORVANTA_DATA || DEFAULT_DATA);
  const opened = kind === 'postgres' ? await postgres(where) : await sqlite(where);
  const db = new Kysely({ dialect: opened.dialect });
  const close = async () => {
    await opened.close();
    await db.destroy();
  };
  const migrator = new Migrator({ db, provider: { getMigrations: async () => migrations(kind) } });
  const { error, results } = await migrator.migrateToLatest();
  if (error) {
    await close();
    const failed = results?.find((r) => r.status === 'Error');
    throw new Error(`the store at ${kind === 'sqlite' ? where : 'DATABASE_URL'} cannot be migrated` +
                    `${failed ? ` (${failed.migrationName})` : ''}: ${error.message}`);
  }
  return { db, kind, close };
}
