// Group commit: what arrives while a commit is under way waits for the next one, and every item
// of one round is written in one transaction. A synchronous commit costs one disk sync however
// many items it carries, so the syncs a second stay few however many rooms keep inputs at once.
// Each item's promise settles after the commit that holds it: resolved with what `write`
// answered for it, or rejected with the transaction's error (then nothing of that round is kept).
export function groupCommit(db, write) {
  let waiting = [];
  let running = false;

  async function drain() {
    running = true;
    // The items of this turn of the event loop come together; a commit then takes the rest.
    await new Promise((r) => setImmediate(r));
    while (waiting.length) {
      const round = waiting;
      waiting = [];
      try {
        const answers = await db.transaction().execute(async (tx) => {
          const out = [];
          for (const item of round) out.push(await write(tx, item.value));
          return out;
        });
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
