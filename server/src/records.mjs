// The records layer as the server uses it: the store opened from the environment and the
// modules over it. Rooms reach matches through `archive`, sessions through `accounts`.
import { accounts } from './accounts.mjs';
import { archive } from './archive.mjs';
import { computerPlayers } from './computer-players.mjs';
import { players } from './players.mjs';
import { openStore } from './store/db.mjs';

export async function openRecords(env = process.env) {
  const triesPerMinute = env.CORVANTA_SIGNIN_TRIES ? Number(env.CORVANTA_SIGNIN_TRIES) : undefined;
  if (triesPerMinute !== undefined && !(Number.isInteger(triesPerMinute) && triesPerMinute > 0)) {
    throw new Error(`CORVANTA_SIGNIN_TRIES must be a whole number above 0: ${env.CORVANTA_SIGNIN_TRIES}`);
  }
  const store = await openStore(env);
  return {
    kind: store.kind,
    accounts: accounts(store.db, { triesPerMinute }),
    archive: archive(store.db, store.kind),
    players: players(store.db),
    computers: await computerPlayers(store.db),
    close: store.close,
  };
}
