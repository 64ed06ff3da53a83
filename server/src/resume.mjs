// A match goes on after its server process went away: a room created with { resume: CODE, key }
// on any process loads the match from the store, replays its log into a fresh game, takes the
// code as its room id and seats the players again by their seat keys. The clocks stand as they
// were after the last input and start again only once both players are back.
import { ErrorCode, ServerError, matchMaker } from '@colyseus/core';
import { claim, holderOf, release, renew, takeOver } from './claims.mjs';

export const ResumeRefusal = Object.freeze({
  Key: 'This key opens no seat of this match.',
  Ended: 'This match is not in play any more.',
  Live: 'This match is in play: join it.',
});
// Only one process opens a match again, however many of its clients ask at once. A process that
// dies holding the claim holds it up to this long.
export const CLAIM_SECONDS = 10;
const RENEW_MS = 3000;

const refuse = (message) => { throw new ServerError(ErrorCode.APPLICATION_ERROR, message); };
const title = (side) => side[0].toUpperCase() + side.slice(1);

// A match that ended is refused with how it ended, as its players were told it.
async function refuseEnded(archive, code) {
  const end = await archive.ending(code).catch(() => null);
  refuse(end?.result ? `${ResumeRefusal.Ended.replace(/\.$/, ':')} ${end.result}` : ResumeRefusal.Ended);
}

// True when a room `code` lives in a process that answers. A room left behind in the shared
// list by a process that was killed is removed from it here (Colyseus's health check).
// A room of this process is found in its own map: the process's own list (no Redis) finds a
// room by walking every room, and the sweep asks for every match in play.
export async function liveRoom(code) {
  if (matchMaker.getLocalRoomById(code)) return true;
  const room = await matchMaker.driver.findOne({ roomId: code });
  if (!room) return false;
  if (room.processId === matchMaker.processId) return true;
  return matchMaker.healthCheckProcessId(room.processId);
}

// The match's game rebuilt from its log, and which sides have moved (the side to move before a
// line is the side that sent it). Line by line only until both have moved: the rest at once.
export function replay(core, log) {
  const game = core.newGame();
  const moved = { lime: false, aqua: false };
  let i = 0;
  for (; i < log.length && !(moved.lime && moved.aqua); ++i) {
    moved[game.toMove] = true;
    game.replay(log[i]);
  }
  if (i < log.length) game.replay(log.slice(i).join('\n'));
  return { game, moved };
}

// The claim to open match `code` again, for this process: also when the process that held it
// was killed (it answers no health check), rather than after its claim runs out.
export async function claimResume(presence, code) {
  const me = matchMaker.processId;
  if (await claim(presence, 'resume', code, CLAIM_SECONDS, me)) return true;
  const holder = await holderOf(presence, 'resume', code);
  if (!holder || holder.owner === me || !holder.owner || (await matchMaker.healthCheckProcessId(holder.owner))) return false;
  return takeOver(presence, 'resume', code, holder.token, CLAIM_SECONDS, me);
}

// Loads match `code` into `room` (a MatchRoom in its onCreate) for the holder of `key`.
// Refuses a key of no seat of it, a match that ended, and one whose room still lives.
export async function resumeMatch(room, { code, key }, { core, archive, holdSeconds }) {
  if (typeof code !== 'string' || typeof key !== 'string' || !(await archive.sideOfKey(code, key))) refuse(ResumeRefusal.Key);
  if (await liveRoom(code)) refuse(ResumeRefusal.Live);
  if (!(await claimResume(room.presence, code))) refuse(ResumeRefusal.Live);
  room.resumeClaim = room.clock.setInterval(() => renew(room.presence, 'resume', code, CLAIM_SECONDS), RENEW_MS);
  room.releaseResume = () => {
    room.resumeClaim.clear();
    release(room.presence, 'resume', code);
  };
  // The room holds the match from here: the room it was in before writes nothing more.
  const match = await archive.reopen(code);
  if (!match) {
    room.releaseResume();
    await refuseEnded(archive, code);
  }
  room.roomId = code;
  const { game, moved } = replay(core, match.log);
  // The log reached the end before the process went away (the winning goal kept, its end not):
  // the match ends now as it would have then, and is opened by nobody.
  const goals = { limeGoals: game.limeGoals, aquaGoals: game.aquaGoals };
  if (match.goalsToWin > 0 && Math.max(goals.limeGoals, goals.aquaGoals) >= match.goalsToWin) {
    game.free();
    const winner = goals.limeGoals > goals.aquaGoals ? 'lime' : 'aqua';
    room.records.resumed(code, match);
    await room.records.finish({ winner, how: 'goals', ...goals,
                                result: `${title(winner)} wins ${goals.limeGoals}:${goals.aquaGoals}.` });
    room.releaseResume();
    await refuseEnded(archive, code);
  }
  room.game.free();
  room.game = game;
  room.lines = ['key F2', ...match.log];
  room.records.resumed(code, match);
  room.setUp({ carry: { kind: match.kind || 'invite', listed: match.listed, timeControl: match.timeControl || '',
                        goalsToWin: match.goalsToWin ?? 0, limeName: '', aquaName: '' } });
  const last = match.clocks.at(-1);
  room.timer.carryOn({ left: last ? { lime: last.lime, aqua: last.aqua } : null, moved });
  // Nobody sits down without a key; the match starts again once both are back.
  room.paired = { lime: null, aqua: null };
  room.started = false;
  room.resumedFrom = true;
  for (const side of ['lime', 'aqua']) room.showSeat(side, match[side]);
  room.state.rated = match.rated;
  room.updateClockState();
  room.scheduleDeadline();
  // A player who does not come back within the hold loses by abandonment.
  for (const side of ['lime', 'aqua']) room.state[`${side}Held`] = holdSeconds;
  room.startCountdown();
  room.resumeHold = room.clock.setTimeout(() => room.notBack(), holdSeconds * 1000);
}
