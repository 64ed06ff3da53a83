import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DAY_MS, START, current, grownDeviation, isProvisional, rateMatch, step } from '../src/ratings.mjs';

const near = (actual, expected, within, what) =>
  assert.ok(Math.abs(actual - expected) <= within, `${what}: ${actual}, expected ${expected}`);

test('the rating step reproduces the worked example of Glicko-2', () => {
  const p = { rating: 1500, deviation: 200, volatility: 0.06 };
  const r = step(p, [[{ rating: 1400, deviation: 30 }, 1], [{ rating: 1550, deviation: 100 }, 0],
                     [{ rating: 1700, deviation: 300 }, 0]], 0.5);
  near(r.rating, 1464.06, 0.01, 'rating');
  near(r.deviation, 151.52, 0.01, 'deviation');
  near(r.volatility, 0.05999, 0.00001, 'volatility');
});

test('a deviation of 60 grows to 110 in a year away, never past 500, and not backwards in time', () => {
  near(grownDeviation(60, 365), 110, 1e-9, 'a year');
  assert.ok(grownDeviation(60, 30) > 60 && grownDeviation(60, 30) < 70);
  assert.equal(grownDeviation(300, 100_000), 500);
  assert.equal(grownDeviation(60, -5), 60);
  const now = Date.UTC(2026, 0, 1);
  assert.equal(current({ ...START, lastRatedAt: null }, now).deviation, 500);
  near(current({ rating: 1800, deviation: 60, volatility: 0.06, lastRatedAt: now - 365 * DAY_MS }, now).deviation,
       110, 1e-9, 'from last rated');
});

test('a match moves both ratings by the result, keeps the deviation within 45 and 500', () => {
  const now = Date.UTC(2026, 0, 1);
  const fresh = { ...START, lastRatedAt: null };
  const [w, l] = rateMatch(fresh, fresh, 1, now);
  assert.ok(w.rating > 1500 && l.rating < 1500);
  near(w.rating - 1500, 1500 - l.rating, 1e-6, 'symmetric');
  assert.ok(w.deviation < 500 && isProvisional(w.deviation));
  const [d1, d2] = rateMatch(fresh, fresh, 0.5, now);
  near(d1.rating, 1500, 1e-6, 'draw between equals');
  near(d2.rating, 1500, 1e-6, 'draw between equals');
  // A long-settled player at the floor stays there.
  const settled = { rating: 2000, deviation: 45, volatility: 0.03, lastRatedAt: now };
  let s = settled;
  for (let i = 0; i < 50; ++i) [s] = rateMatch({ ...s, lastRatedAt: now }, settled, 0.5, now);
  assert.equal(s.deviation, 45);
  assert.ok(!isProvisional(s.deviation));
  // The deviation that grew in time is the one the step starts from: a year away moves more.
  const [away] = rateMatch({ ...settled, deviation: 60, lastRatedAt: now - 365 * DAY_MS }, settled, 1, now);
  const [here] = rateMatch({ ...settled, deviation: 60, lastRatedAt: now }, settled, 1, now);
  assert.ok(away.rating - 2000 > here.rating - 2000);
});
