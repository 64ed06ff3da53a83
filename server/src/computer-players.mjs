// The computer's levels as players: one account a level, "Level N (computer)", rated as people
// are. The parentheses keep the names out of reach of sign-ups (names take letters, digits,
// spaces, - and _), and the accounts have no password: nobody signs in as a level.
import { nameKey } from './accounts.mjs';
import { nameSkeleton } from './names.mjs';
import { START } from './ratings.mjs';

export const LEVELS = 8;
export const computerName = (level) => `Level ${level} (computer)`;
export const isLevel = (v) => Number.isInteger(v) && v >= 1 && v <= LEVELS;

// Makes the accounts that are missing (any number of times, from any number of processes) and
// answers { of(level) -> { playerId, name, rating } }.
export async function computerPlayers(db, { now = Date.now } = {}) {
  const levels = Array.from({ length: LEVELS }, (_, i) => i + 1);
  for (const level of levels) {
    const name = computerName(level);
    await db.insertInto('players')
      .values({ name, name_key: nameKey(name), name_skeleton: nameSkeleton(name), password_hash: '', rating: START.rating, deviation: START.deviation,
                volatility: START.volatility, last_rated_at: null, created_at: now(), is_computer: 1 })
      .onConflict((oc) => oc.column('name_key').doNothing()).execute();
  }
  const rows = await db.selectFrom('players').select(['id', 'name', 'name_key'])
    .where('name_key', 'in', levels.map((l) => nameKey(computerName(l)))).where('is_computer', '=', 1).execute();
  const ids = new Map(rows.map((r) => [r.name_key, r]));
  const levels_ = new Map(rows.map((r) => [r.id, Number(/^Level (\d) /.exec(r.name)[1])]));
  return {
    // The level whose account `playerId` is, or 0.
    levelOf: (playerId) => levels_.get(playerId) ?? 0,
    async of(level) {
      const row = ids.get(nameKey(computerName(level)));
      if (!row) throw new Error(`no account for level ${level}`);
      const p = await db.selectFrom('players').select(['rating']).where('id', '=', row.id).executeTakeFirst();
      return { playerId: row.id, name: row.name, rating: p.rating };
    },
  };
}
