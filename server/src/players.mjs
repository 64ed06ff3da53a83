// What anyone may see of the players: profiles with their rating history, the matches each
// played, and the leaderboard. Never a password hash or a session.
import { sql } from 'kysely';
import { nameKey } from './accounts.mjs';
import { DAY_MS, GROWTH_PER_DAY, PROVISIONAL_DEVIATION, current, isProvisional } from './ratings.mjs';

export const PAGE = 50;
export const LEADERS = 100;

export function players(db, { now = Date.now } = {}) {
  const find = (name) => (typeof name === 'string' && name.length <= 80
    ? db.selectFrom('players').select(['id', 'name', 'rating', 'deviation', 'volatility', 'last_rated_at', 'created_at', 'is_computer'])
      .where('name_key', '=', nameKey(name)).executeTakeFirst()
    : undefined);
  const finished = (q, id) => q.where((eb) => eb.or([eb('lime_id', '=', id), eb('aqua_id', '=', id)]))
    .where('state', '!=', 'playing');

  return {
    // A player's profile, or null: the deviation as it stands today.
    async profile(name) {
      const p = await find(name);
      if (!p) return null;
      const deviation = current({ ...p, lastRatedAt: p.last_rated_at }, now()).deviation;
      const counts = await finished(db.selectFrom('matches'), p.id).select((eb) => [
        eb.fn.countAll().as('played'),
        eb.fn.sum(eb.case().when(eb.or([eb.and([eb('winner', '=', 'lime'), eb('lime_id', '=', p.id)]),
                                        eb.and([eb('winner', '=', 'aqua'), eb('aqua_id', '=', p.id)])]))
          .then(1).else(0).end()).as('won'),
        eb.fn.sum(eb.case().when('winner', 'is', null).then(1).else(0).end()).as('drawn'),
      ]).executeTakeFirst();
      const history = await db.selectFrom('rating_history').innerJoin('matches', 'matches.id', 'rating_history.match_id')
        .select(['rating_history.rating', 'rating_history.deviation', 'rating_history.at', 'matches.code'])
        .where('player_id', '=', p.id).orderBy('rating_history.id').execute();
      const played = Number(counts.played);
      const won = Number(counts.won ?? 0);
      const drawn = Number(counts.drawn ?? 0);
      return {
        name: p.name, computer: !!p.is_computer, rating: p.rating, deviation, provisional: isProvisional(deviation), createdAt: p.created_at,
        played, won, lost: played - won - drawn, drawn, history,
      };
    },

    // A page of a player's finished matches, newest first, before the match id `before` (none:
    // from the newest); `next` is the `before` of the following page, null after the last.
    async matches(name, before = null) {
      const p = await find(name);
      if (!p) return null;
      let q = finished(db.selectFrom('matches')
        .leftJoin('players as l', 'l.id', 'matches.lime_id').leftJoin('players as a', 'a.id', 'matches.aqua_id')
        .select(['matches.id', 'code', 'lime_id', 'winner', 'reason', 'rated', 'ended_at', 'lime_goals', 'aqua_goals',
                 'lime_guest', 'aqua_guest', 'l.name as lime_name', 'a.name as aqua_name',
                 'l.is_computer as lime_computer', 'a.is_computer as aqua_computer']), p.id);
      if (before != null) q = q.where('matches.id', '<', before);
      const rows = await q.orderBy('matches.id', 'desc').limit(PAGE + 1).execute();
      const page = rows.slice(0, PAGE).map((m) => {
        const side = m.lime_id === p.id ? 'lime' : 'aqua';
        const other = side === 'lime' ? 'aqua' : 'lime';
        return {
          id: m.id, code: m.code, side, opponent: m[`${other}_name`] ?? m[`${other}_guest`],
          opponentIsPlayer: m[`${other}_name`] != null, opponentIsComputer: !!m[`${other}_computer`],
          result: m.winner === null ? 'drawn' : m.winner === side ? 'won' : 'lost', reason: m.reason,
          goals: m[`${side}_goals`], opponentGoals: m[`${other}_goals`], rated: !!m.rated, date: m.ended_at,
        };
      });
      return { matches: page, next: rows.length > PAGE ? page[PAGE - 1].id : null };
    },

    // The best non-provisional players, as their deviations stand today.
    leaderboard: () => rated(true),
    // The best of the players who have played a rated match but whose rating is not settled yet
    // (or no longer): listed apart, marked as provisional.
    provisional: () => rated(false),
  };

  function rated(settledOnes) {
    const t = now();
    // grown deviation below the line: deviation^2 + c^2 * days < line^2
    const double = (v) => sql`CAST(${v} AS double precision)`;
    const grown = sql`deviation * deviation + ${double(GROWTH_PER_DAY ** 2)} * (${double(t)} - last_rated_at)
                      / ${double(DAY_MS)}`;
    const line = double(PROVISIONAL_DEVIATION ** 2);
    return db.selectFrom('players').select(['name', 'rating', 'deviation', 'volatility', 'last_rated_at', 'is_computer'])
      .where('last_rated_at', 'is not', null).where(settledOnes ? sql`${grown} < ${line}` : sql`${grown} >= ${line}`)
      .orderBy('rating', 'desc').orderBy('id').limit(LEADERS).execute()
      .then((rows) => rows.map((p) => ({ name: p.name, computer: !!p.is_computer, rating: p.rating,
                                         deviation: current({ ...p, lastRatedAt: p.last_rated_at }, t).deviation })));
  }
}
