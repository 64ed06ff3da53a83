// Glicko-2 ratings: each match is a rating period of its own, and a player's deviation grows
// with the time since their last rated match, so that an absent player's rating is trusted less.
import { createRequire } from 'node:module';

const rate = createRequire(import.meta.url)('glicko2-lite');

export const START = { rating: 1500, deviation: 500, volatility: 0.09 };
export const TAU = 0.75;
export const MIN_DEVIATION = 45;
export const MAX_DEVIATION = 500;
// At or above this deviation a rating is provisional: shown, but kept off the leaderboard.
export const PROVISIONAL_DEVIATION = 110;
export const DAY_MS = 86_400_000;
// Growth per day: a settled deviation of 60 reaches 110 after a year away.
//   sqrt(60^2 + c^2 * 365) = 110
export const GROWTH_PER_DAY = Math.sqrt((110 ** 2 - 60 ** 2) / 365);

const clampDeviation = (d) => Math.min(MAX_DEVIATION, Math.max(MIN_DEVIATION, d));

// The deviation after `days` without a rated match.
export function grownDeviation(deviation, days) {
  return clampDeviation(Math.sqrt(deviation ** 2 + GROWTH_PER_DAY ** 2 * Math.max(0, days)));
}

// A player as the next match sees them at `now` (ms): deviation grown since `lastRatedAt`.
export function current({ rating, deviation, volatility, lastRatedAt }, now) {
  const days = lastRatedAt == null ? 0 : (now - lastRatedAt) / DAY_MS;
  return { rating, deviation: grownDeviation(deviation, days), volatility };
}

export const isProvisional = (deviation) => deviation >= PROVISIONAL_DEVIATION;

// One match between `a` and `b` (each {rating, deviation, volatility, lastRatedAt}) at `now`;
// `scoreA` is 1 when a won, 0 when b won, 0.5 for a draw. Answers both players' new values.
export function rateMatch(a, b, scoreA, now) {
  const ca = current(a, now);
  const cb = current(b, now);
  return [step(ca, [[cb, scoreA]]), step(cb, [[ca, 1 - scoreA]])];
}

// One Glicko-2 rating period for `p` against `results`: [opponent {rating, deviation}, score] pairs.
export function step(p, results, tau = TAU) {
  const r = rate(p.rating, p.deviation, p.volatility,
                 results.map(([o, score]) => [o.rating, o.deviation, score]), { tau });
  return { rating: r.rating, deviation: clampDeviation(r.rd), volatility: r.vol };
}
