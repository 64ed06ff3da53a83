import { statement } from './prepared.mjs';

// Group commit: what arrives while a commit is under way waits for the next one, and every item
// of one round is written in one transaction. A synchronous commit costs one disk sync however
// many items it carries, so the syncs a second stay few however many rooms keep inputs at once.
// Each item's promise settles after the commit that holds it: resolved with what `write`
// answered for it, or rejected with the transaction's error (then nothing of that round is kept).
// `immediate` (SQLite): each round takes the file's write lock as it begins, waiting for another
// process's commit rather than failing on a snapshot that went stale meanwhile.
// `now(values)` (SQLite), when given, writes a whole round at once and answers each item's
// answer, or null when it cannot now (prepared.mjs's atOnce); the round then goes by `write`.
export function groupCommit(db, write, { immediate = false, now = null } = {}) {
  let waiting = [];
  let running = false;
  const [begin, commit, rollback] = immediate
    ? ['BEGIN IMMEDIATE', 'COMMIT', 'ROLLBACK'].map((text) => statement(db, () => text)) : [];
  const transaction = immediate
    ? (work) => db.connection().execute(async (conn) => {
      await begin(conn);
      try {
        const out = await work(conn);
        await commit(conn);
        return out;
      } catch (e) {
        await rollback(conn).catch(() => {});
        throw e;
      }
    })
    : (work) => db.transaction().execute(work);

  async function drain() {
    running = true;
    // The items of this turn of the event loop come together; a commit then takes the rest.
    await new Promise((r) => setImmediate(r));
    while (waiting.length) {
      const round = waiting;
      waiting = [];
      try {
        // At once where the store can (SQLite); else one item alone is one statement, committed
        // on its own (no transaction's round trips), and more share a transaction.
        const answers = now?.(round.map((item) => item.value))
          ?? (round.length === 1 ? [await write(db, round[0].value)] : await transaction(async (tx) => {
            const out = [];
            for (const item of round) out.push(await write(tx, item.value));
            return out;
          }));
        round.forEach((item, i) => item.ok(answers[i]));
      } catch (e) {
        for (const item of round) item.fail(e);
      }
    }
    running = false;
  }

  return (value) => new Promise((ok, fail) => {
    waiting.push({ value, ok, fail });
    if (!running) drain();
  });
}
