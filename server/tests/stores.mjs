// The two kinds of store every store test runs against: an SQLite file in a temporary folder and a
// database of its own on a PostgreSQL server that the test file starts.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { startPostgres } from './postgres.mjs';

let postgres;
const folders = [];
before(async () => { postgres = await startPostgres(); });
after(async () => {
  await postgres?.stop();
  for (const f of folders) rmSync(f, { recursive: true, force: true });
});

let count = 0;
// The environment that names a new, empty store of each kind.
export const kinds = {
  sqlite: async () => {
    const dir = mkdtempSync(join(tmpdir(), 'corvanta-store-'));
    folders.push(dir);
    return { CORVANTA_DATA: join(dir, 'sub', 'corvanta.sqlite') };
  },
  postgres: async () => ({ DATABASE_URL: await postgres.createDatabase(`t${++count}`) }),
};
