// How often passwords may be tried, kept in the store so that every process counts together.
// Three counts, each of tries the limit let through (a refused try costs nobody anything):
//   address      every try from one address, any name: `perMinute` a minute;
//   name+address the failures of one address on one name: `perMinute` a minute, and after
//                FREE_FAILURES of them each next try waits twice as long as the last (from
//                `backoffMs`, at most BACKOFF_CAP_MS): the owner's own address is never held
//                back by others' failures;
//   name         the failures on one name from all addresses: NAME_FACTOR x `perMinute` a
//                minute; past it, only addresses that have not failed on the name may try, so
//                many addresses guess slowly and the owner still gets in.
export const TOO_MANY = 'Too many tries: wait a minute.';
export const FREE_FAILURES = 3;
export const NAME_FACTOR = 3;
export const BACKOFF_CAP_MS = 15 * 60_000;
const MINUTE = 60_000;
// Rows are kept as long as a back-off can last; older ones are deleted as tries come.
const KEPT_MS = BACKOFF_CAP_MS + MINUTE;
const MAX_KEY = 200;

const clip = (s) => String(s).slice(0, MAX_KEY);

export function signinTries(db, { perMinute, backoffMs = 1000, now = Date.now }) {
  const keyOf = {
    address: (address) => clip(`address:${address}`),
    name: (name) => clip(`name:${name}`),
    pair: (name, address) => clip(`pair:${address}:${name}`),
  };
  let lastSweep = 0;

  async function counts(keys, since) {
    const rows = await db.selectFrom('signin_tries')
      .select(['key', db.fn.countAll().as('n'), db.fn.max('at').as('last')])
      .where('key', 'in', keys).where('at', '>', since).groupBy('key').execute();
    return Object.fromEntries(rows.map((r) => [r.key, { n: Number(r.n), last: Number(r.last) }]));
  }
  const add = (keys, at) => db.insertInto('signin_tries').values(keys.map((key) => ({ key, at }))).execute();

  return {
    // Throws `refuse()` when this try is not let through; else counts it.
    async spend(address, name, refuse) {
      const t = now();
      if (t - lastSweep > MINUTE / 4) {
        lastSweep = t;
        await db.deleteFrom('signin_tries').where('at', '<=', t - KEPT_MS).execute();
      }
      const [a, n, p] = [keyOf.address(address), name === null ? null : keyOf.name(name),
                         name === null ? null : keyOf.pair(name, address)];
      const minute = await counts([a, n, p].filter(Boolean), t - MINUTE);
      if ((minute[a]?.n ?? 0) >= perMinute) throw refuse();
      if (p) {
        const failed = (await counts([p], t - KEPT_MS))[p];
        if ((minute[p]?.n ?? 0) >= perMinute) throw refuse();
        if (failed && failed.n >= FREE_FAILURES) {
          const wait = Math.min(BACKOFF_CAP_MS, backoffMs * 2 ** (failed.n - FREE_FAILURES));
          if (t - failed.last < wait) throw refuse();
        }
        if (failed && (minute[n]?.n ?? 0) >= NAME_FACTOR * perMinute) throw refuse();
      }
      await add([a], t);
    },
    // A wrong password on `name` from `address`.
    failed: (address, name) => add([keyOf.pair(name, address), keyOf.name(name)], now()),
    // The right one: the address's failures on the name are forgotten.
    succeeded: (address, name) => db.deleteFrom('signin_tries').where('key', '=', keyOf.pair(name, address)).execute(),
  };
}
