// Matches left in play by a process that went away and that nobody opened again: every process
// looks for them when it starts and then every little while. A match in play that no live room
// holds for the whole of the hold is ended by the first process to see it so, under the same
// claim that opening a match again takes, so it is ended once and never while someone opens it:
// called off when not both sides had moved, else ended with no winner (nobody came back); a log
// that already reached its goals ends as it would have. Matches an older server left ended but
// unrated are rated.
import { matchMaker } from '@colyseus/core';
import { release } from './claims.mjs';
import { claimResume, liveRoom, replay } from './resume.mjs';

const title = (side) => side[0].toUpperCase() + side.slice(1);

// How an orphaned match ends, from its log.
export function orphanEnd(core, match) {
  const { game, moved } = replay(core, match.log);
  const limeGoals = game.limeGoals, aquaGoals = game.aquaGoals;
  game.free();
  const goals = { limeGoals, aquaGoals };
  if (match.goalsToWin > 0 && Math.max(limeGoals, aquaGoals) >= match.goalsToWin) {
    const winner = limeGoals > aquaGoals ? 'lime' : 'aqua';
    return { winner, how: 'goals', ...goals, result: `${title(winner)} wins ${limeGoals}:${aquaGoals}.` };
  }
  if (!(moved.lime && moved.aqua)) {
    return { winner: null, how: 'abort', ...goals, result: 'The match was called off: nobody came back.' };
  }
  return { winner: null, how: 'abandonment', ...goals, result: 'Nobody came back: the match ends with no winner.' };
}

// Starts the sweeps; `stop()` ends them. `everyMs` defaults to a quarter of the hold, within 1 to
// 30 s.
export function startSweeper({ core, archive, holdSeconds, log = console.log,
                               everyMs = Math.max(1000, Math.min(30000, holdSeconds * 250)) }) {
  const orphanSince = new Map();  // code -> when this process first saw no room holding it
  let running = false;

  async function endOrphan(code) {
    if (!(await claimResume(matchMaker.presence, code))) return;
    try {
      if (await liveRoom(code)) return;
      // Held by the sweep from here: a room left behind somewhere ends nothing after it.
      const match = await archive.reopen(code);
      if (!match) return;
      const end = orphanEnd(core, match);
      await archive.endMatch(code, { winner: end.winner, reason: end.how, limeGoals: end.limeGoals,
                                     aquaGoals: end.aquaGoals, result: end.result, rate: end.how === 'goals',
                                     holder: match.holder });
      log(`match ${code}: nobody held it for ${holdSeconds} s: ${end.result}`);
    } finally {
      await release(matchMaker.presence, 'resume', code);
    }
  }

  async function sweep() {
    if (running) return;
    running = true;
    try {
      await archive.rateLeftovers();
      const now = Date.now();
      const seen = new Set();
      for (let after = ''; ;) {
        const codes = await archive.playing({ after });
        if (!codes.length) break;
        // SQLite answers at once: without a turn of the event loop between pages, a sweep over
        // thousands of matches would hold every room up until it is done.
        await new Promise((r) => setImmediate(r));
        after = codes.at(-1);
        for (const code of codes) {
          seen.add(code);
          if (await liveRoom(code)) {
            orphanSince.delete(code);
            continue;
          }
          if (!orphanSince.has(code)) orphanSince.set(code, now);
          if (now - orphanSince.get(code) >= holdSeconds * 1000) {
            await endOrphan(code).catch((e) => log(`match ${code}: not ended yet: ${e.message}`));
          }
        }
      }
      for (const code of orphanSince.keys()) if (!seen.has(code)) orphanSince.delete(code);
    } catch (e) {
      // The store or Redis is away: nothing is judged orphaned on what could not be seen.
      log(`sweep of matches left in play not done: ${e.message}`);
    } finally {
      running = false;
    }
  }

  const timer = setInterval(sweep, everyMs);
  timer.unref();
  sweep();
  return { sweep, stop: () => clearInterval(timer) };
}
