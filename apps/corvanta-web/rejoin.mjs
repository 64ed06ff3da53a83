// Back into a match whose room went away without an `ended` message (its server process was
// stopped or killed): the page keeps its seat key from the room's `log` message and calls
// rejoin(). A player joins the match by its code with the key; when no process holds the match,
// the player opens it again from the store (`create('match', { resume, key })`), on whichever
// process the server picks. A watcher only joins by code, until a player has opened it again.
// Every refusal but the final ones (a key of no seat, a match that ended) is tried again.
//
//   const room = await rejoin(new Colyseus.Client(location.origin), code, { key, options: { name, player } });

const FINAL = /opens no seat|not in play any more/;
// The room of a killed process is still listed until someone finds its process gone: such a
// join fails, and the list is clean for the next try.
const GONE = /not found|not available|is locked|no longer available|disposed|expired/;

export const REJOIN_DEFAULTS = Object.freeze({ tries: 60, pauseMs: 1000 });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves to the room (Colyseus SDK Room) once back in match `code`; rejects with the last
// refusal after `tries` rounds `pauseMs` apart, or at once on a final one. `key` null: watch.
// `onTry(n, error)` hears of each failed round (a page shows "reconnecting...").
export async function rejoin(client, code, { key = null, options = {}, tries = REJOIN_DEFAULTS.tries,
                                             pauseMs = REJOIN_DEFAULTS.pauseMs, onTry = () => {} } = {}) {
  const joinOptions = key ? { ...options, key } : { ...options, watch: true };
  let last = null;
  for (let n = 1; n <= tries; ++n) {
    try {
      return await client.joinById(code, joinOptions);
    } catch (e) {
      last = e;
      if (FINAL.test(e.message)) throw e;
    }
    if (key && GONE.test(last.message)) {
      try {
        return await client.create('match', { ...options, resume: code, key });
      } catch (e) {
        last = e;
        if (FINAL.test(e.message)) throw e;
      }
    }
    onTry(n, last);
    if (n < tries) await sleep(pauseMs);
  }
  throw last;
}
