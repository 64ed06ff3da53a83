// After a match's end its room stays open for the rematch window: both players pressing Rematch
// opens the next match, sides swapped, with the same time control, goals to win and rated-ness.
// Each player gets the seat key of its new side (the new room reserves both seats for them).
import { randomBytes } from 'node:crypto';
import { give } from './room-options.mjs';

export const DEFAULT_REMATCH_SECONDS = 60;

export const RematchRefusal = Object.freeze({
  InPlay: 'the match is in play: a rematch is offered after its end',
  Gone: 'a rematch needs both players: the other one has left',
  Failed: 'the rematch could not be opened: try again',
});

const other = (side) => (side === 'lime' ? 'aqua' : 'lime');

// Opens a match room for two known players, `names` by side; answers its code and the seat keys.
export async function openMatchFor(matchMaker, roomName, names, { kind, listed, timeControl, goalsToWin, rated }) {
  const keys = { lime: randomBytes(12).toString('hex'), aqua: randomBytes(12).toString('hex') };
  // A carried match swaps the names it is given (it is the match before, played the other way).
  const carry = { kind, listed, timeControl, goalsToWin, limeName: names.aqua, aquaName: names.lime, rated: rated === true };
  // The server's own options, apart from anything a client sends (room-options.mjs).
  const next = await matchMaker.createRoom(roomName, await give(matchMaker.presence, { seatKeys: keys, carry }));
  return { roomId: next.roomId, keys };
}

// `room` is the match room, `seat` the asking player's side. Answers a refusal, or null.
export async function offerRematch(room, matchMaker, roomName, seat) {
  const s = room.state;
  if (!s.ended) return RematchRefusal.InPlay;
  if (room.rematching) return null;
  if (!s.limeConnected || !s.aquaConnected) return RematchRefusal.Gone;
  s[`${seat}Rematch`] = true;
  if (!s.limeRematch || !s.aquaRematch) return null;
  room.rematching = true;
  let next;
  try {
    next = await openMatchFor(matchMaker, roomName, { lime: s.aquaName, aqua: s.limeName },
                              { kind: s.kind === 'invite' ? 'invite' : 'match', listed: s.listed, timeControl: s.timeControl,
                                goalsToWin: s.goalsToWin, rated: s.rated });
  } catch {
    room.rematching = false;
    s.limeRematch = s.aquaRematch = false;
    return RematchRefusal.Failed;
  }
  for (const c of room.clients) {
    const mine = room.seatOf(c);
    c.send('rematch', mine ? { room: next.roomId, key: next.keys[other(mine)], seat: other(mine) } : { room: next.roomId });
  }
  return null;
}
