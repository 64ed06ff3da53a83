// A PostgreSQL server of the test's own (Debian's binaries) on a free port of 127.0.0.1, in a
// temporary folder removed when it stops. PostgreSQL refuses to run as root: as root, the
// server runs as `nobody`, which then owns the folder.
import { execFileSync, spawn } from 'node:child_process';
import { chownSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, until } from './helpers.mjs';

const bin = process.env.CORVANTA_PG_BIN || '/usr/lib/postgresql/15/bin';

// The process options and the folder's owner for the server's user.
function serverUser() {
  if (process.getuid() !== 0) return { options: {}, chown() {} };
  const uid = Number(execFileSync('id', ['-u', 'nobody'], { encoding: 'utf8' }));
  const gid = Number(execFileSync('id', ['-g', 'nobody'], { encoding: 'utf8' }));
  return { options: { uid, gid, cwd: '/' }, chown: (path) => chownSync(path, uid, gid) };
}

// `durable`: as a real server runs, syncing every commit to disk (the tests skip the syncs).
export async function startPostgres({ durable = false } = {}) {
  const user = serverUser();
  const dir = mkdtempSync(join(tmpdir(), 'corvanta-pg-'));
  user.chown(dir);
  const data = join(dir, 'data');
  execFileSync(`${bin}/initdb`, ['-D', data, '-U', 'corvanta', '--auth=trust', '-E', 'UTF8', '--locale=C.UTF-8',
                                 '--no-sync'], { ...user.options, stdio: 'pipe' });
  const port = await freePort();
  let p, output = '', exited;
  // The server on its folder and port: started again after a stop, it finds what it had.
  async function boot() {
    p = spawn(`${bin}/postgres`, ['-D', data, '-p', String(port), '-k', dir, '-c', 'listen_addresses=127.0.0.1',
                                  ...(durable ? [] : ['-c', 'fsync=off', '-c', 'full_page_writes=off'])],
              { ...user.options, stdio: ['ignore', 'pipe', 'pipe'] });
    const mine = p;
    output = '';
    p.stdout.on('data', (d) => { output += d; });
    p.stderr.on('data', (d) => { output += d; });
    exited = new Promise((r) => mine.once('exit', r));
    await until(() => /ready to accept connections/.test(output) ||
                      (mine.exitCode !== null && Promise.reject(new Error(`postgres ended: ${output}`))), 'postgres to start');
  }
  await boot();
  const url = `postgres://corvanta@127.0.0.1:${port}/postgres`;
  return {
    url,
    output: () => output,
    // A database of its own for each test that wants a clean slate.
    async createDatabase(name) {
      const { default: pg } = await import('pg');
      const c = new pg.Client({ connectionString: url });
      await c.connect();
      try { await c.query(`CREATE DATABASE ${name}`); } finally { await c.end(); }
      return `postgres://corvanta@127.0.0.1:${port}/${name}`;
    },
    // Stopped as `pg_ctl stop -m immediate` does: no checkpoint, every connection cut; what
    // was committed is recovered from the log at the next start.
    async crash() {
      p.kill('SIGQUIT');
      await exited;
    },
    start: boot,
    async stop() {
      if (p.exitCode === null) p.kill('SIGINT');  // fast shutdown
      const t = setTimeout(() => p.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(t);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
