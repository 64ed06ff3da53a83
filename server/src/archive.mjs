// The matches' records: who played, every accepted input as it happened, how it ended, and the
// ratings it moved. The room calls startMatch, appendInput for each input before anyone sees it,
// and endMatch; the rest answers the archive pages.
import { createHash, randomBytes } from 'node:crypto';
import { sql } from 'kysely';
import { Refused } from './accounts.mjs';
import { rateMatch as rateBoth } from './ratings.mjs';
import { groupCommit } from './store/group-commit.mjs';
import { atOnce, statement } from './store/prepared.mjs';

export const SIDES = ['lime', 'aqua'];
const seatHash = (key) => createHash('sha256').update(key).digest('hex');

// A write of a room that no longer holds its match: the match was opened again elsewhere (its
// holder number went past the room's). The room stops at once and its players go to the other.
export class Superseded extends Refused {
  constructor(code) {
    super(409, `Match ${code} is held by another room now.`);
    this.superseded = true;
  }
}
// The number a match's first room holds it by (migration 006-holder).
export const FIRST_HOLDER = 1;

// `latency(ms)` hears how long each appendInput took (the store's latency metric): timed here, on
// the input's path, rather than by a wrapper around the call.
export function archive(db, kind, { now = Date.now, latency = () => {} } = {}) {
  const forUpdate = (q) => (kind === 'postgres' ? q.forUpdate() : q);  // SQLite writes one at a time

  // Every end runs these (compiled once, kept prepared: store/prepared.mjs).
  const endOne = statement(db, (v) => db.updateTable('matches').set({
    state: 'ended', winner: v.winner, reason: v.reason, lime_goals: v.limeGoals, aqua_goals: v.aquaGoals,
    ended_at: v.at, result: v.result, rated: sql`CASE WHEN ${v.counts} = 1 THEN rated ELSE 0 END`,
  }).where('code', '=', v.code).where('state', '=', 'playing').where('holder', '=', v.holder)
    .returning(['rated', 'lime_id', 'aqua_id']));
  const claimRating = statement(db, (v) => db.updateTable('matches').set({ state: 'rated' })
    .where('code', '=', v.code).where('state', '=', 'ended').where('rated', '=', 1)
    .where('lime_id', 'is not', null).where('aqua_id', 'is not', null)
    .returning(['id', 'lime_id', 'aqua_id', 'winner', 'ended_at']));
  const ratingsNow = statement(db, (v) => forUpdate(db.selectFrom('players')
    .select(['id', 'rating', 'deviation', 'volatility', 'last_rated_at']).where('id', 'in', [v.lime, v.aqua])));
  const rePlayer = statement(db, (v) => db.updateTable('players')
    .set({ rating: v.rating, deviation: v.deviation, volatility: v.volatility, last_rated_at: v.at })
    .where('id', '=', v.id));
  const historyRow = statement(db, (v) => db.insertInto('rating_history').values({
    player_id: v.id, match_id: v.match, rating: v.rating, deviation: v.deviation, at: v.at }));
  const ratedMatch = statement(db, (v) => db.updateTable('matches').set({
    lime_rating_before: v.limeBefore, lime_rating_after: v.limeAfter,
    aqua_rating_before: v.aquaBefore, aqua_rating_after: v.aquaAfter,
  }).where('id', '=', v.match));

  // Rates an ended, rated match between two players, once, in transaction `tx`: the state moves
  // from ended to rated with the ratings it writes, so a second call finds nothing to do.
  async function rateIn(tx, code) {
      const [claimed] = (await claimRating(tx, { code })).rows;
      if (!claimed) throw new Refused(409, 'This match is not waiting for its rating.');
      const ids = [claimed.lime_id, claimed.aqua_id];
      const { rows } = await ratingsNow(tx, { lime: ids[0], aqua: ids[1] });
      const [lime, aqua] = ids.map((id) => rows.find((r) => r.id === id))
        .map((r) => ({ rating: r.rating, deviation: r.deviation, volatility: r.volatility, lastRatedAt: r.last_rated_at }));
      const at = claimed.ended_at;
      const score = claimed.winner === 'lime' ? 1 : claimed.winner === 'aqua' ? 0 : 0.5;
      const after = rateBoth(lime, aqua, score, at);
      for (const [i, id] of ids.entries()) {
        const { rating, deviation, volatility } = after[i];
        await rePlayer(tx, { id, rating, deviation, volatility, at });
        await historyRow(tx, { id, match: claimed.id, rating, deviation, at });
      }
      await ratedMatch(tx, { match: claimed.id, limeBefore: lime.rating, limeAfter: after[0].rating,
                             aquaBefore: aqua.rating, aquaAfter: after[1].rating });
      return { lime: { ...after[0], before: lime.rating }, aqua: { ...after[1], before: aqua.rating } };
  }
  const rate = (code) => db.transaction().execute((tx) => rateIn(tx, code));

  // One input, only when it is the next of a match in play held by the writer: its seq is one past
  // the last kept (the key (match, seq) and this check refuse a repeat or a gap, also from two
  // processes at once). Never an error for a refused line, which would undo the other inputs of
  // its commit. Every input runs it: compiled once, kept prepared (store/prepared.mjs).
  const insertInput = statement(db, (v) => db.insertInto('match_inputs')
    .columns(['match_id', 'seq', 'line', 'lime_ms', 'aqua_ms'])
    .expression((eb) => eb.selectFrom('matches')
      .select(['id', eb.cast(eb.val(v.seq), 'integer').as('seq'), eb.cast(eb.val(v.line), 'text').as('line'),
               eb.cast(eb.val(v.limeMs), 'bigint').as('lime_ms'), eb.cast(eb.val(v.aquaMs), 'bigint').as('aqua_ms')])
      .where('code', '=', v.code).where('state', '=', 'playing').where('holder', '=', v.holder)
      .where(sql`coalesce((SELECT max(seq) FROM match_inputs WHERE match_id = matches.id), -1) + 1 = ${v.seq}`))
    .onConflict((oc) => oc.columns(['match_id', 'seq']).doNothing()));
  const inputValues = ({ code, seq, line, clocks, holder }) => ({
    code, seq, line, holder, limeMs: clocks ? clocks.lime : null, aquaMs: clocks ? clocks.aqua : null });
  const appendOne = async (q, input) => Number((await insertInput(q, inputValues(input))).numAffectedRows) === 1;
  // SQLite runs a round's inserts at once, without Kysely's steps between them.
  const appendNow = insertInput.now && ((inputs) => atOnce(db, () => inputs.map((input) =>
    Number(insertInput.now(inputValues(input)).numAffectedRows) === 1), inputs.length > 1));

  const append = groupCommit(db, appendOne, { immediate: kind === 'sqlite', now: appendNow });

  // After a refused write: a Superseded when the match's holder is past `holder` (holders only
  // grow, so this reading cannot be out of date the other way), else `otherwise`.
  const refusal = async (code, holder, otherwise) => {
    const row = await db.selectFrom('matches').select('holder').where('code', '=', code).executeTakeFirst();
    return row && row.holder !== holder ? new Superseded(code) : otherwise;
  };

  // The match's room data as inPlay answers it, read in `q` (the store or a transaction).
  async function inPlayIn(q, code) {
      const m = await q.selectFrom('matches')
        .leftJoin('players as l', 'l.id', 'matches.lime_id').leftJoin('players as a', 'a.id', 'matches.aqua_id')
        .select(['matches.id', 'code', 'kind', 'listed', 'rated', 'time_control', 'goals_to_win', 'lime_id', 'aqua_id',
                 'lime_guest', 'aqua_guest', 'l.name as lime_name', 'a.name as aqua_name', 'l.rating as lime_rating',
                 'a.rating as aqua_rating', 'holder'])
        .where('code', '=', code).where('state', '=', 'playing').executeTakeFirst();
      if (!m) return null;
      const inputs = await q.selectFrom('match_inputs').select(['line', 'lime_ms', 'aqua_ms'])
        .where('match_id', '=', m.id).orderBy('seq').execute();
      const side = (s) => (m[`${s}_id`] != null
        ? { playerId: m[`${s}_id`], name: m[`${s}_name`], rating: m[`${s}_rating`] }
        : { guest: m[`${s}_guest`] });
      return {
        code, kind: m.kind, listed: !!m.listed, rated: !!m.rated, timeControl: m.time_control, goalsToWin: m.goals_to_win,
        lime: side('lime'), aqua: side('aqua'), log: inputs.map((i) => i.line), holder: m.holder,
        clocks: inputs.map((i) => (i.lime_ms == null ? null : { lime: i.lime_ms, aqua: i.aqua_ms })),
      };
  }

  return {
    // A match starts: `lime` and `aqua` are each {playerId} or {guest: name}. Answers the seat
    // keys (kept here only as hashes) that let each side prove its seat later.
    // `kind` and `listed` are the room's, for opening it again.
    async startMatch(code, { lime, aqua, rated = false, timeControl = null, goalsToWin = null, kind = null,
                             listed = false }) {
      const keys = { lime: randomBytes(24).toString('base64url'), aqua: randomBytes(24).toString('base64url') };
      const bothPlayers = lime.playerId != null && aqua.playerId != null;
      if (rated && (!bothPlayers || lime.playerId === aqua.playerId)) {
        throw new Refused(400, 'A rated match is between two different players.');
      }
      const inserted = await db.insertInto('matches').values({
        code, state: 'playing', rated: rated ? 1 : 0, time_control: timeControl, goals_to_win: goalsToWin,
        lime_id: lime.playerId ?? null, aqua_id: aqua.playerId ?? null,
        lime_guest: lime.playerId == null ? String(lime.guest ?? '') : null,
        aqua_guest: aqua.playerId == null ? String(aqua.guest ?? '') : null,
        lime_seat_hash: seatHash(keys.lime), aqua_seat_hash: seatHash(keys.aqua), started_at: now(),
        kind, listed: listed ? 1 : 0, holder: FIRST_HOLDER,
      }).onConflict((oc) => oc.column('code').doNothing()).returning('id').executeTakeFirst();
      if (!inserted) throw new Refused(409, `A match ${code} is already kept.`);
      return keys;
    },

    // Keeps one accepted input (seq counts from 0) with each side's clock in ms after it, or
    // none when untimed; resolves once it is committed, with the inputs that came with it. A
    // seq that is not the match's next, or a match that is not in play, is refused; so is any
    // write of a room whose `holder` is not the match's (Superseded).
    async appendInput(code, seq, line, clocks = null, holder = FIRST_HOLDER) {
      const t = performance.now();
      try {
        if (!(await append({ code, seq, line, clocks, holder }))) {
          throw await refusal(code, holder,
                              new Refused(409, `Input ${seq} is not the next of match ${code}, or the match is not in play.`));
        }
      } finally {
        latency(performance.now() - t);
      }
    },

    async checkSeat(code, side, key) {
      if (!SIDES.includes(side) || typeof key !== 'string') return false;
      const row = await db.selectFrom('matches').select(`${side}_seat_hash as hash`).where('code', '=', code)
        .executeTakeFirst();
      return !!row && row.hash === seatHash(key);
    },

    // A match ends: {winner: 'lime' | 'aqua' | null for a draw, reason, limeGoals, aquaGoals,
    // result: the text its players are told, rate: false for a match that should not count
    // (aborted before it began)}. A rated match between two players is rated in the same
    // transaction; the answer then holds both sides' new ratings.
    async endMatch(code, { winner = null, reason = null, limeGoals = null, aquaGoals = null, result = null,
                           rate: counts = true, holder = FIRST_HOLDER }) {
      if (winner !== null && !SIDES.includes(winner)) throw new Refused(400, `No side ${winner}.`);
      const answer = await db.transaction().execute(async (tx) => {
        const [ended] = (await endOne(tx, { code, holder, winner, reason, limeGoals, aquaGoals, at: now(), result,
                                            counts: counts ? 1 : 0 })).rows;
        if (!ended) return null;
        const ratings = ended.rated && ended.lime_id != null && ended.aqua_id != null ? await rateIn(tx, code) : null;
        return { ratings };
      });
      if (!answer) throw await refusal(code, holder, new Refused(409, `Match ${code} is not in play.`));
      return answer;
    },

    // How a match that is not in play ended, as endMatch answered it: {result, winner, reason,
    // ratings (null unless rated)}; null for a match in play or none.
    async ending(code) {
      if (typeof code !== 'string' || code.length > 64) return null;
      const m = await db.selectFrom('matches')
        .select(['state', 'result', 'winner', 'reason', 'lime_rating_before', 'lime_rating_after', 'aqua_rating_before',
                 'aqua_rating_after'])
        .where('code', '=', code).executeTakeFirst();
      if (!m || m.state === 'playing') return null;
      const ratings = m.state === 'rated' ? Object.fromEntries(SIDES.map((s) => [s, {
        before: m[`${s}_rating_before`], after: m[`${s}_rating_after`] }])) : null;
      return { result: m.result, winner: m.winner, reason: m.reason, ratings };
    },

    // The codes of the matches in play, oldest first, after code `after` (a sweep's pages).
    async playing({ after = '', limit = 500 } = {}) {
      const rows = await db.selectFrom('matches').select('code').where('state', '=', 'playing')
        .where('code', '>', after).orderBy('code').limit(limit).execute();
      return rows.map((r) => r.code);
    },

    // Rates every match left ended and unrated (one a store of an older server could hold);
    // answers how many it rated.
    async rateLeftovers() {
      const rows = await db.selectFrom('matches').select('code').where('state', '=', 'ended').where('rated', '=', 1)
        .where('lime_id', 'is not', null).where('aqua_id', 'is not', null).limit(500).execute();
      let n = 0;
      for (const { code } of rows) n += await rate(code).then(() => 1, () => 0);
      return n;
    },

    rateMatch: rate,

    // A side of a match in play that nobody had taken when it started (an invite whose opener
    // moved before anyone opened the link) gets its player or guest.
    async takeSide(code, side, who, holder = FIRST_HOLDER) {
      if (!SIDES.includes(side)) throw new Refused(400, `No side ${side}.`);
      const r = await db.updateTable('matches').set({
        [`${side}_id`]: who.playerId ?? null, [`${side}_guest`]: who.playerId == null ? String(who.guest ?? '') : null,
      }).where('code', '=', code).where('state', '=', 'playing').where(`${side}_id`, 'is', null)
        .where(`${side}_guest`, '=', '').where('holder', '=', holder).executeTakeFirst();
      if (Number(r.numUpdatedRows) === 0) {
        const refused = await refusal(code, holder, null);
        if (refused) throw refused;
      }
    },

    // Match `code` opened again by a room of its own: in one transaction, the match's holder
    // number goes up (every write of an earlier room is refused from then on) and the room
    // gets what inPlay answers, with `holder` its own number; null for a match not in play.
    async reopen(code) {
      if (typeof code !== 'string' || code.length > 64) return null;
      return db.transaction().execute(async (tx) => {
        const held = await tx.updateTable('matches').set((eb) => ({ holder: eb('holder', '+', 1) }))
          .where('code', '=', code).where('state', '=', 'playing').returning('holder').executeTakeFirst();
        return held ? inPlayIn(tx, code) : null;
      });
    },

    // The number match `code` is held by now (null for none): a room that lost touch with the
    // others asks before it lists itself again.
    async holderOf(code) {
      if (typeof code !== 'string' || code.length > 64) return null;
      const row = await db.selectFrom('matches').select('holder').where('code', '=', code).executeTakeFirst();
      return row ? row.holder : null;
    },

    // The side whose seat `key` opens in match `code`, or null.
    async sideOfKey(code, key) {
      if (typeof code !== 'string' || typeof key !== 'string' || key.length > 64) return null;
      const row = await db.selectFrom('matches').select(['lime_seat_hash', 'aqua_seat_hash']).where('code', '=', code)
        .executeTakeFirst();
      const hash = seatHash(key);
      return !row ? null : row.lime_seat_hash === hash ? 'lime' : row.aqua_seat_hash === hash ? 'aqua' : null;
    },

    // Players' ratings as they stand, by id.
    async ratingsOf(ids) {
      const wanted = ids.filter((id) => id != null);
      if (!wanted.length) return new Map();
      const rows = await db.selectFrom('players').select(['id', 'rating']).where('id', 'in', wanted).execute();
      return new Map(rows.map((r) => [r.id, r.rating]));
    },

    // A match in play as a room needs it to go on: who plays, how, and its log with the clocks
    // after each input; null when there is no such match or it has ended.
    async inPlay(code) {
      if (typeof code !== 'string' || code.length > 64) return null;
      return inPlayIn(db, code);
    },

    // The record of a match with its log, or null.
    async match(code) {
      if (typeof code !== 'string' || code.length > 64) return null;
      const m = await db.selectFrom('matches')
        .leftJoin('players as l', 'l.id', 'matches.lime_id').leftJoin('players as a', 'a.id', 'matches.aqua_id')
        .select(['matches.id', 'code', 'state', 'rated', 'time_control', 'goals_to_win', 'started_at', 'ended_at', 'winner',
                 'reason', 'result', 'lime_goals', 'aqua_goals', 'lime_guest', 'aqua_guest', 'l.name as lime_name',
                 'a.name as aqua_name', 'lime_rating_before', 'lime_rating_after', 'aqua_rating_before',
                 'aqua_rating_after', 'l.is_computer as lime_computer', 'a.is_computer as aqua_computer'])
        .where('code', '=', code).executeTakeFirst();
      if (!m) return null;
      const inputs = await db.selectFrom('match_inputs').select(['seq', 'line', 'lime_ms', 'aqua_ms'])
        .where('match_id', '=', m.id).orderBy('seq').execute();
      const side = (s) => ({
        name: m[`${s}_name`] ?? m[`${s}_guest`], player: m[`${s}_name`] != null, computer: !!m[`${s}_computer`],
        ratingBefore: m[`${s}_rating_before`], ratingAfter: m[`${s}_rating_after`], goals: m[`${s}_goals`],
      });
      return {
        code: m.code, state: m.state, rated: !!m.rated, timeControl: m.time_control, goalsToWin: m.goals_to_win,
        startedAt: m.started_at, endedAt: m.ended_at, winner: m.winner, reason: m.reason, result: m.result ?? null,
        lime: side('lime'), aqua: side('aqua'),
        log: inputs.map((i) => i.line),
        clocks: inputs.map((i) => (i.lime_ms == null ? null : { lime: i.lime_ms, aqua: i.aqua_ms })),
      };
    },
  };
}
