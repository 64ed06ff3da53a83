// Who a client says it is: the name shown to everyone and the id the page made once. Both
// come from the client, so both are checked here before any room keeps them.
export const NAME_RULE = 'Names are 2 to 20 letters, digits, spaces, - or _.';
export const PLAYER_RULE = 'The player id is 8 to 64 letters, digits, - or _.';
const NAME = /^[\p{L}\p{M}\p{N} _-]+$/u;
const PLAYER = /^[A-Za-z0-9_-]{8,64}$/;

// The name as rooms keep it (surrounding spaces trimmed), or null.
export function cleanName(value) {
  if (typeof value !== 'string') return null;
  const name = value.replace(/^ +| +$/g, '');
  const length = [...name].length;
  return length >= 2 && length <= 20 && NAME.test(name) ? name : null;
}

export const validPlayer = (value) => typeof value === 'string' && PLAYER.test(value);
