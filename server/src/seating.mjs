// Who a joiner of a match room is: which seat it takes, or whether it watches, accepts an open
// challenge or is refused. A plain join (no `watch`, `accept`, seat key or queue reservation)
// into a room the lobby lists makes a watcher, except into an open challenge, which only
// `accept` or `watch` enters.
export const SeatRefusal = Object.freeze({
  OwnChallenge: 'You cannot accept your own challenge.',
  Taken: 'This challenge was taken.',
  Withdrawn: 'This challenge was withdrawn.',
  NotOpen: 'This challenge is not open yet.',
  NotChallenge: 'This match is no open challenge.',
  OpenChallenge: 'This is an open challenge: accept it or watch it.',
});

// `room`: { kind, seats: { lime, aqua } (session ids or null), paired ({ lime, aqua } session
// ids) or null, seatKeys or null, challenge ({ player, state: 'waiting' | 'open' | 'taken' |
// 'withdrawn' }) or null, ended }. `options`: the joiner's, already checked for type.
// Answers { seat: 'lime' | 'aqua' | null (watcher), challenger?, accept? } or { refuse }.
export function seatFor(room, sessionId, options) {
  const c = room.challenge;
  if (options.accept === true) {
    if (!c) return { refuse: SeatRefusal.NotChallenge };
    switch (c.state) {
      case 'waiting': return { refuse: SeatRefusal.NotOpen };
      case 'taken': return { refuse: SeatRefusal.Taken };
      case 'withdrawn': return { refuse: SeatRefusal.Withdrawn };
      default: return options.player === c.player ? { refuse: SeatRefusal.OwnChallenge } : { seat: null, accept: true };
    }
  }
  if (c?.state === 'waiting') return options.watch === true ? { refuse: SeatRefusal.NotOpen } : { seat: 'lime', challenger: true };
  if (options.watch === true) return { seat: null };
  if (c?.state === 'open') return { refuse: SeatRefusal.OpenChallenge };
  if (room.paired) return { seat: ['lime', 'aqua'].find((side) => room.paired[side] === sessionId) ?? null };
  if (room.seatKeys) {
    const key = options.key;
    return { seat: ['lime', 'aqua'].find((side) => !room.seats[side] && typeof key === 'string' && key === room.seatKeys[side]) ?? null };
  }
  if (c) return { seat: null };
  if (!room.seats.lime) return { seat: 'lime' };
  if (!room.seats.aqua && !room.ended) return { seat: 'aqua' };
  return { seat: null };
}
