// A match room's records: who plays each side (a signed-in player or a guest), whether the match
// is rated, its seat keys, and every accepted input kept in the store before anyone sees it. The
// store answers asynchronously; everything a room asks of it runs in one queue, so inputs are
// kept in the order the room accepted them and the match's end comes after its last input.
import { FIRST_HOLDER } from './archive.mjs';
import { sessionToken } from './session-cookie.mjs';

export const SIDES = ['lime', 'aqua'];

// Who joins, from the Cookie header of the matchmaking request: { playerId, name, rating } of a
// signed-in player, or { guest: true }. A forged or expired cookie is a guest.
export async function identify(records, headers) {
  const cookie = typeof headers?.get === 'function' ? headers.get('cookie') : headers?.cookie;
  const player = await records.accounts.playerOf(sessionToken(cookie));
  if (!player) return { guest: true };
  const ratings = await records.archive.ratingsOf([player.id]);
  return { playerId: player.id, name: player.name, rating: ratings.get(player.id) ?? 0 };
}

// A side's occupant as the records keep it: the auth a join carried and the name it gave.
export function occupant(auth, name) {
  return auth?.playerId != null ? { playerId: auth.playerId, name: auth.name, rating: auth.rating }
                                : { guest: name ?? '' };
}

// Whether two occupants may play a rated match: two different signed-in players.
export const rateable = (a, b) => a?.playerId != null && b?.playerId != null && a.playerId !== b.playerId;

export class MatchRecords {
  constructor(archive, log) {
    this.archive = archive;
    this.log = log;
    this.code = null;
    this.who = { lime: null, aqua: null };
    this.rated = false;
    this.keys = null;      // the seat keys, once the store has the match
    this.kept = false;     // the store has the match (started or resumed)
    this.failed = false;   // the store refused to start it
    this.chain = Promise.resolve();
    this.holder = FIRST_HOLDER;  // the number this room holds the match by (archive.reopen)
    this.superseded = false;     // the store refused a write: another room holds the match now
    this.onSuperseded = () => {};
  }

  // A write the store refused: true when it was for another room holding the match now, and
  // then the room hears of it, once.
  lost(e) {
    if (!e?.superseded) return false;
    if (!this.superseded) {
      this.superseded = true;
      this.log(`room ${this.code}: another room holds the match now: this one stops`);
      this.onSuperseded();
    }
    return true;
  }

  // Runs `task` once every task queued before it is done, whatever became of them.
  inOrder(task) {
    const run = this.chain.then(task);
    this.chain = run.catch(() => {});
    return run;
  }

  // The match begins in the store (once): resolves true when it is kept.
  start(code, how) {
    if (this.starting) return this.starting;
    this.code = code;
    const side = (s) => (this.who[s]?.playerId != null ? { playerId: this.who[s].playerId } : { guest: this.who[s]?.guest ?? '' });
    // Not in the queue: the first input may be what starts the match, and it waits for this.
    this.starting = (async () => {
      try {
        this.keys = await this.archive.startMatch(code, { lime: side('lime'), aqua: side('aqua'), rated: this.rated, ...how });
        this.complete = true;
        this.kept = true;
      } catch (e) {
        this.failed = true;
        this.log(`room ${code}: the match could not be kept: ${e.message}`);
      }
      return this.kept;
    })();
    return this.starting;
  }

  // A match opened again from the store: its seat keys are known only by their hashes there.
  resumed(code, match) {
    this.code = code;
    this.who = { lime: match.lime, aqua: match.aqua };
    this.rated = match.rated;
    this.holder = match.holder;
    this.kept = true;
    this.starting = Promise.resolve(true);
  }

  // A side taken after the match started in the store (an invite's link opened after the opener
  // moved): the store learns who took it.
  took(side, who) {
    this.who[side] = who;
    if (!this.starting) return;
    this.inOrder(async () => (await this.starting) && this.archive.takeSide(this.code, side, who, this.holder))
      .catch((e) => this.lost(e) || this.log(`room ${this.code}: ${side} not recorded: ${e.message}`));
  }

  // The side whose seat `key` opens, or null.
  async sideOfKey(key) {
    if (typeof key !== 'string' || !this.kept) return null;
    const known = SIDES.find((s) => this.keys?.[s] === key);
    if (known || this.complete) return known ?? null;
    // A resumed match learns its keys as their holders come back.
    const side = await this.archive.sideOfKey(this.code, key).catch(() => null);
    if (side) this.keys = { ...this.keys, [side]: key };
    return side;
  }

  // Keeps input `seq` (from 0) with the clocks after it; resolves false when the store refused it.
  async keep(seq, line, clocks) {
    if (!(await this.starting) || this.superseded) return false;
    try {
      await this.archive.appendInput(this.code, seq, line, clocks, this.holder);
      return true;
    } catch (e) {
      if (this.lost(e)) return false;
      this.log(`room ${this.code}: input ${seq} not kept: ${e.message}`);
      return false;
    }
  }

  // The match ended: resolves to both sides' { before, after } ratings when it was rated, else
  // null, once the store has the end. A store that fails is asked again, and again, until it
  // has it (a full disk, a database that restarts): nobody hears of the end before.
  // A room that no longer holds the match ends nothing: it resolves to null at once.
  finish({ winner, how, limeGoals, aquaGoals, result = null }) {
    if (!this.starting) return Promise.resolve(null);
    return this.inOrder(async () => {
      if (!(await this.starting) || this.superseded) return null;
      // Called off, or traded for a rematch: kept, but counting for nobody.
      const rate = how !== 'abort' && how !== 'rematch';
      const end = { winner: winner || null, reason: how, limeGoals, aquaGoals, result, rate, holder: this.holder };
      for (let attempt = 0; ; ++attempt) {
        try {
          const { ratings } = await this.archive.endMatch(this.code, end);
          return shown(ratings);
        } catch (e) {
          if (this.lost(e)) return null;
          // The store was out of reach meanwhile, and the match went on in another room.
          const holder = await this.archive.holderOf(this.code).catch(() => null);
          if (holder != null && holder !== this.holder && this.lost({ superseded: true })) return null;
          // A commit whose answer was lost may have landed: the store then has the end.
          const kept = await this.archive.ending(this.code).catch(() => null);
          if (kept) return kept.ratings;
          if (attempt === 0) this.log(`room ${this.code}: the end of the match not kept yet, trying again: ${e.message}`);
          await new Promise((r) => setTimeout(r, Math.min(RETRY_MAX_MS, RETRY_MS * 2 ** attempt)));
        }
      }
    });
  }
}

// A failed end is tried again after RETRY_MS, doubling up to RETRY_MAX_MS.
const RETRY_MS = 200;
const RETRY_MAX_MS = 5000;
const shown = (ratings) => ratings
  && Object.fromEntries(SIDES.map((s) => [s, { before: ratings[s].before, after: ratings[s].rating }]));
