// The records layer as the server uses it: the store opened from the environment and the
// modules over it. Rooms reach matches through `archive`, sessions through `accounts`.
import { accounts } from './accounts.mjs';
import { archive } from './archive.mjs';
import { players } from './players.mjs';
import { openStore } from './store/db.mjs';

export async function openRecords(env = process.env) {
  const store = await openStore(env);
  const triesPerMinute = env.CORVANTA_SIGNIN_TRIES ? Number(env.CORVANTA_SIGNIN_TRIES) : undefined;
  return {
    kind: store.kind,
    accounts: accounts(store.db, { triesPerMinute }),
    archive: archive(store.db, store.kind),
    players: players(store.db),
    close: store.close,
  };
}
