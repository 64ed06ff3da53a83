// The records layer as the server uses it: the store opened from the environment and the
// modules over it. Rooms reach matches through `archive`, sessions through `accounts`.
import { accounts } from './accounts.mjs';
import { archive } from './archive.mjs';
import { chatStore } from './chat-store.mjs';
import { computerPlayers } from './computer-players.mjs';
import { players } from './players.mjs';
import { sql } from 'kysely';
import { storeLatency, timed, timedCall } from './metrics.mjs';
import { openStore } from './store/db.mjs';

// Every call of a module's functions timed into the store's latency (metrics.mjs), except those
// that time themselves (`own`: the input's, whose path takes no step more for it).
const timedCalls = (module, own = []) => Object.fromEntries(Object.entries(module).map(([name, f]) => [
  name, typeof f === 'function' && !own.includes(name) ? timedCall(f) : f]));

export async function openRecords(env = process.env) {
  const triesPerMinute = env.CORVANTA_SIGNIN_TRIES ? Number(env.CORVANTA_SIGNIN_TRIES) : undefined;
  if (triesPerMinute !== undefined && !(Number.isInteger(triesPerMinute) && triesPerMinute > 0)) {
    throw new Error(`CORVANTA_SIGNIN_TRIES must be a whole number above 0: ${env.CORVANTA_SIGNIN_TRIES}`);
  }
  const backoffMs = env.CORVANTA_SIGNIN_BACKOFF_MS ? Number(env.CORVANTA_SIGNIN_BACKOFF_MS) : undefined;
  if (backoffMs !== undefined && !(Number.isFinite(backoffMs) && backoffMs >= 0)) {
    throw new Error(`CORVANTA_SIGNIN_BACKOFF_MS must be a number of milliseconds: ${env.CORVANTA_SIGNIN_BACKOFF_MS}`);
  }
  const store = await openStore(env);
  return {
    kind: store.kind,
    accounts: timedCalls(accounts(store.db, { triesPerMinute, backoffMs })),
    archive: timedCalls(archive(store.db, store.kind, { latency: storeLatency }), ['appendInput']),
    players: timedCalls(players(store.db)),
    chat: timedCalls(chatStore(store.db)),
    // The store answers (for /healthz).
    ping: () => timed(sql`select 1`.execute(store.db)),
    computers: await computerPlayers(store.db),
    close: store.close,
    where: store.where,
    reachable: store.reachable,
  };
}
