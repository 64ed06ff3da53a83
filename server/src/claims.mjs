// One of a kind per player across every process (through the Colyseus presence, which is
// Redis when processes share one): one place in a queue, one open challenge. A claim lives
// CLAIM_SECONDS unless its holder renews it, so a process that dies leaves nothing behind
// for longer than that.
export const CLAIM_SECONDS = 300;
export const RENEW_MS = 60000;

const key = (what, player) => `corvanta:${what}:${player}`;

// Resolves true when `player` had no claim of this kind and now holds it.
export async function claim(presence, what, player, seconds = CLAIM_SECONDS) {
  // Atomic in Redis: of two claims at once, exactly one counts 1. A refused claim is not
  // taken back; the holder's release clears the count.
  return (await presence.hincrbyex(key(what, player), 'n', 1, seconds)) === 1;
}

// Renewing and releasing never fail: a lost Redis connection leaves the claim to expire.
export async function renew(presence, what, player, seconds = CLAIM_SECONDS) {
  // Adding nothing sets the expiry again, the same way on Redis and in one process's memory.
  try {
    await presence.hincrbyex(key(what, player), 'n', 0, seconds);
  } catch {}
}

export async function release(presence, what, player) {
  try {
    await presence.del(key(what, player));
  } catch {}
}
