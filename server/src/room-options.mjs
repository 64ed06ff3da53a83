// Options only the server gives a room it opens (a pairing of the queue, a rematch's seat keys
// and what it carries over): they never travel in the options Colyseus hands the room, which
// carry a client's body when a client opens it. The server keeps them in the presence (Redis
// when processes share rooms, so the room may open on any process) under an id nobody can
// guess, and the room's options carry only that id: the room takes them once.
import { randomBytes } from 'node:crypto';

// The one option a server-opened room gets; no client option has this name.
export const GIVEN = 'given';
// Long enough for any process to open the room; a room never opened leaves nothing for longer.
const KEEP_SECONDS = 120;
const key = (id) => `corvanta:given:${id}`;

// Keeps `options` for the room about to open: answers the options to open it with.
export async function give(presence, options) {
  const id = randomBytes(16).toString('hex');
  await presence.setex(key(id), JSON.stringify(options), KEEP_SECONDS);
  return { [GIVEN]: id };
}

// The options the server gave a room opened with `options`, once; null when it gave none.
// Throws when the id names nothing the server kept (a forged id, or one taken already).
export async function take(presence, options) {
  if (!Object.hasOwn(options ?? {}, GIVEN)) return null;
  const id = options[GIVEN];
  if (typeof id !== 'string' || !/^[0-9a-f]{32}$/.test(id)) throw new Error('no such room options');
  const text = await presence.get(key(id));
  await presence.del(key(id));
  if (typeof text !== 'string') throw new Error('no such room options');
  return JSON.parse(text);
}
