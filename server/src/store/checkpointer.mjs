// Copies the SQLite write-ahead log into the database file on a thread of its own, once a
// second. SQLite would do it inside a commit, on the server's only thread: the copy and its
// disk sync then stall every room for as long as the disk takes (half a second here).
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

export const CHECKPOINT_MS = 1000;

if (!isMainThread && workerData?.checkpoint) {
  const { default: Database } = await import('better-sqlite3');
  const db = new Database(workerData.checkpoint);
  db.pragma('busy_timeout = 5000');
  const timer = setInterval(() => {
    try {
      db.pragma('wal_checkpoint(PASSIVE)');
    } catch (e) {
      parentPort.postMessage(`checkpoint failed: ${e.message}`);
    }
  }, CHECKPOINT_MS);
  parentPort.on('message', () => {
    clearInterval(timer);
    db.close();
    parentPort.close();
  });
}

// Starts the thread for `file`; `stop()` ends it once its checkpoint in progress is done. When
// the thread cannot run, `failed()` is called: the log must then be checkpointed some other way,
// or it grows for ever.
export function startCheckpointer(file, report = console.error, failed = () => {}) {
  // Not the process's own flags: a server started with `--input-type` or `-e` would give the
  // thread flags it refuses, and the log would then never be checkpointed.
  const worker = new Worker(new URL(import.meta.url), { workerData: { checkpoint: file }, execArgv: [] });
  worker.on('message', report);
  worker.on('error', (e) => {
    report(`checkpointer: ${e.message}`);
    failed();
  });
  worker.unref();
  const exited = new Promise((r) => worker.once('exit', r));
  return {
    async stop() {
      worker.ref();  // held until it has stopped: an unheld thread may never get the word
      worker.postMessage('stop');
      await exited;
    },
  };
}
