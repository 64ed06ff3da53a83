// Accounts: sign-up, sign-in and sessions. Passwords are kept only as salted scrypt hashes;
// sessions only as the SHA-256 of their token, so a copy of the store signs nobody in.
import { createHash, randomBytes, scrypt as scryptCallback, timingSafeEqual } from 'node:crypto';
import { promisify } from 'node:util';
import { NAME_RULE, cleanName, nameSkeleton } from './names.mjs';
import { START } from './ratings.mjs';
import { TOO_MANY, signinTries } from './signin-tries.mjs';

const scrypt = promisify(scryptCallback);

// A hash names its parameters, so that raising them later still verifies older hashes.
export const SCRYPT = { log2N: 15, r: 8, p: 1, saltBytes: 16, keyBytes: 64 };
export const MIN_PASSWORD = 8;          // characters
export const MAX_PASSWORD_BYTES = 256;  // bounds the work a request can ask of scrypt
export const SESSION_MS = 30 * 86_400_000;
export const TRIES_PER_MINUTE = 10;

export { NAME_RULE };

// A refusal that the caller may show: `status` is the HTTP status that fits it.
export class Refused extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// The name as it is kept, or a Refused.
export function checkName(name) {
  const n = cleanName(name);
  if (n === null) throw new Refused(400, NAME_RULE);
  return n;
}

// The key an account is found by: two names that differ only in case are one name. Names that
// only look alike are refused at sign-up by their skeleton (names.mjs).
export const nameKey = (name) => name.normalize('NFC').trim().toLowerCase();
const foldedKey = (name) => nameKey(name.replace(/ +/g, ' '));

export function checkPassword(password) {
  if (typeof password !== 'string' || [...password].length < MIN_PASSWORD) {
    throw new Refused(400, `Passwords are at least ${MIN_PASSWORD} characters.`);
  }
  if (Buffer.byteLength(password) > MAX_PASSWORD_BYTES) {
    throw new Refused(400, `Passwords are at most ${MAX_PASSWORD_BYTES} bytes.`);
  }
}

const scryptOptions = ({ log2N, r, p }) => ({ N: 2 ** log2N, r, p, maxmem: 256 * 2 ** log2N * r });

export async function hashPassword(password, params = SCRYPT) {
  const salt = randomBytes(params.saltBytes);
  const key = await scrypt(password, salt, params.keyBytes, scryptOptions(params));
  return `scrypt$${params.log2N}$${params.r}$${params.p}$${salt.toString('base64')}$${key.toString('base64')}`;
}

export async function verifyPassword(password, stored) {
  const [scheme, log2N, r, p, salt, key] = stored.split('$');
  if (scheme !== 'scrypt') return false;
  const expected = Buffer.from(key, 'base64');
  const got = await scrypt(password, Buffer.from(salt, 'base64'), expected.length,
                           scryptOptions({ log2N: Number(log2N), r: Number(r), p: Number(p) }));
  return timingSafeEqual(got, expected);
}

// An unknown name costs the same scrypt as a wrong password: the answer's time tells nothing.
const decoy = hashPassword(randomBytes(12).toString('base64'));

const tokenHash = (token) => createHash('sha256').update(token).digest('hex');
// A token as the cookie carries it: 32 random bytes, base64url.
const TOKEN = /^[A-Za-z0-9_-]{43}$/;

export function accounts(db, { triesPerMinute = TRIES_PER_MINUTE, backoffMs, now = Date.now } = {}) {
  const tries = signinTries(db, { perMinute: triesPerMinute, backoffMs, now });
  const tooMany = () => new Refused(429, TOO_MANY);

  async function newSession(playerId) {
    const token = randomBytes(32).toString('base64url');
    const expiresAt = now() + SESSION_MS;
    await db.deleteFrom('sessions').where('player_id', '=', playerId).where('expires_at', '<=', now()).execute();
    await db.insertInto('sessions').values({ token_hash: tokenHash(token), player_id: playerId, expires_at: expiresAt })
      .execute();
    return { token, expiresAt };
  }

  return {
    // A new player, signed in: {player: {id, name}, session: {token, expiresAt}}.
    async signUp(name, password, address) {
      const kept = checkName(name);
      checkPassword(password);
      await tries.spend(address, null, tooMany);
      const key = nameKey(kept);
      const hash = await hashPassword(password);
      const row = await db.insertInto('players')
        .values({ name: kept, name_key: key, name_skeleton: nameSkeleton(kept), password_hash: hash,
                  rating: START.rating, deviation: START.deviation,
                  volatility: START.volatility, last_rated_at: null, created_at: now() })
        .onConflict((oc) => oc.doNothing())
        .returning(['id', 'name']).executeTakeFirst();
      if (!row) throw new Refused(409, 'That name is taken.');
      return { player: row, session: await newSession(row.id) };
    },

    async signIn(name, password, address) {
      const wrong = new Refused(401, 'Wrong name or password.');
      if (typeof name !== 'string' || typeof password !== 'string') throw wrong;
      const key = foldedKey(name);
      await tries.spend(address, key.slice(0, 80), tooMany);
      if (Buffer.byteLength(password) > MAX_PASSWORD_BYTES || key.length > 80) {
        await tries.failed(address, key.slice(0, 80));
        throw wrong;
      }
      // The computer's accounts have no password to sign in with.
      // As typed first: an account made before inner spaces were folded keeps its own.
      const find = (k) => db.selectFrom('players').select(['id', 'name', 'password_hash'])
        .where('name_key', '=', k).where('is_computer', '=', 0).executeTakeFirst();
      const row = (await find(nameKey(name))) ?? (await find(key));
      const ok = await verifyPassword(password, row ? row.password_hash : await decoy);
      if (!row || !ok) {
        await tries.failed(address, key);
        throw wrong;
      }
      await tries.succeeded(address, key);
      return { player: { id: row.id, name: row.name }, session: await newSession(row.id) };
    },

    // The player a session token belongs to, or null (unknown, forged or expired).
    async playerOf(token) {
      if (typeof token !== 'string' || !TOKEN.test(token)) return null;
      const row = await db.selectFrom('sessions').innerJoin('players', 'players.id', 'sessions.player_id')
        .select(['players.id', 'players.name']).where('sessions.token_hash', '=', tokenHash(token))
        .where('sessions.expires_at', '>', now()).executeTakeFirst();
      return row || null;
    },

    async signOut(token) {
      if (typeof token !== 'string' || !TOKEN.test(token)) return;
      await db.deleteFrom('sessions').where('token_hash', '=', tokenHash(token)).execute();
    },
  };
}
