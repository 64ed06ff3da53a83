// One of a kind per player across every process (through the Colyseus presence, which is
// Redis when processes share one): one place in a queue, one open challenge, one process opening
// a match again. A claim lives CLAIM_SECONDS unless its holder renews it, so a process that dies
// leaves nothing behind for longer than that. Each claim carries a token of its holder: a refused
// claim changes nothing (not even the expiry), and only the holder renews or releases it.
import { randomBytes } from 'node:crypto';

export const CLAIM_SECONDS = 300;
export const RENEW_MS = 60000;

const key = (what, player) => `corvanta:claim:${what}:${player}`;
// The tokens of the claims this process holds, by key.
const held = new Map();
// Without Redis the presence is this process's alone: its claims live here.
const local = new Map();

const redisOf = (presence) => (typeof presence?.pub?.eval === 'function' ? presence.pub : null);
// Compare and act in one step in Redis: the key still holds this holder's token.
const RENEW = "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('expire', KEYS[1], ARGV[2]) else return 0 end";
const TAKE_OVER = "if redis.call('get', KEYS[1]) == ARGV[1] then redis.call('set', KEYS[1], ARGV[2], 'EX', ARGV[3]) return 1 else return 0 end";
const RELEASE = "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) else return 0 end";

function localClaim(k, token, seconds) {
  const c = local.get(k);
  if (c && c.until > Date.now()) return false;
  local.set(k, { token, until: Date.now() + seconds * 1000 });
  return true;
}

// Resolves true when nobody held a claim of this kind for `player` and this process now does.
// `owner` (a process id) is kept with it: a process that finds the holder gone may take it over.
export async function claim(presence, what, player, seconds = CLAIM_SECONDS, owner = '') {
  const k = key(what, player);
  const token = `${owner}/${randomBytes(12).toString('base64url')}`;
  const redis = redisOf(presence);
  const ok = redis ? (await redis.set(k, token, 'EX', seconds, 'NX')) === 'OK' : localClaim(k, token, seconds);
  if (ok) held.set(k, token);
  return ok;
}

// The claim as it stands: { owner, token } of its holder, or null.
export async function holderOf(presence, what, player) {
  const k = key(what, player);
  const redis = redisOf(presence);
  const token = redis ? await redis.get(k) : (local.get(k)?.until > Date.now() ? local.get(k).token : null);
  return token ? { owner: token.slice(0, token.lastIndexOf('/')), token } : null;
}

// Takes the claim from a holder known to be gone (`token` from holderOf): resolves true when it
// was still that holder's and is now this process's.
export async function takeOver(presence, what, player, token, seconds = CLAIM_SECONDS, owner = '') {
  const k = key(what, player);
  const mine = `${owner}/${randomBytes(12).toString('base64url')}`;
  const redis = redisOf(presence);
  let ok;
  if (redis) {
    ok = (await redis.eval(TAKE_OVER, 1, k, token, mine, seconds)) === 1;
  } else {
    ok = local.get(k)?.token === token;
    if (ok) local.set(k, { token: mine, until: Date.now() + seconds * 1000 });
  }
  if (ok) held.set(k, mine);
  return ok;
}

// Renewing and releasing never fail: a lost Redis connection leaves the claim to expire.
// Resolves true while this process still holds the claim.
export async function renew(presence, what, player, seconds = CLAIM_SECONDS) {
  const k = key(what, player);
  const token = held.get(k);
  if (!token) return false;
  try {
    const redis = redisOf(presence);
    if (redis) return (await redis.eval(RENEW, 1, k, token, seconds)) === 1;
    const c = local.get(k);
    if (c?.token !== token || c.until <= Date.now()) return false;
    c.until = Date.now() + seconds * 1000;
    return true;
  } catch {
    return false;
  }
}

export async function release(presence, what, player) {
  const k = key(what, player);
  const token = held.get(k);
  if (!token) return;
  held.delete(k);
  try {
    const redis = redisOf(presence);
    if (redis) await redis.eval(RELEASE, 1, k, token);
    else if (local.get(k)?.token === token) local.delete(k);
  } catch {}
}
