// Who a client says it is: the name shown to everyone and the id the page made once. Both
// come from the client, so both are checked here before any room keeps them; a name follows the
// rule accounts' names do (names.mjs).
export { NAME_RULE, cleanName } from './names.mjs';
export const PLAYER_RULE = 'The player id is 8 to 64 letters, digits, - or _.';
const PLAYER = /^[A-Za-z0-9_-]{8,64}$/;

export const validPlayer = (value) => typeof value === 'string' && PLAYER.test(value);
