// A process never ends because Redis is away. Colyseus keeps some of its Redis calls in flight
// with nobody to hear their failure (its stats, its listings); once Redis has been away longer
// than a command waits (CORVANTA_REDIS_RETRIES), each fails, and an unheard failure would end
// the process. Those are reported, at most once a minute; any other unheard failure still ends
// it, as Node.js does.
const REDIS_FAILURE = /MaxRetriesPerRequest|Connection is closed|Stream isn't writeable|ECONNREFUSED|ECONNRESET|EPIPE|ETIMEDOUT|Redis/i;
const QUIET_MS = 60000;

export const isRedisFailure = (e) => REDIS_FAILURE.test(`${e?.name ?? ''} ${e?.message ?? e}`);

export function staysUpWithoutRedis(report = console.error) {
  let lastReport = 0;
  process.on('unhandledRejection', (e) => {
    if (!isRedisFailure(e)) {
      report(`corvanta-server: ${e?.stack ?? e}`);
      process.exit(1);
    }
    if (Date.now() - lastReport > QUIET_MS) {
      lastReport = Date.now();
      report(`Redis is away, the rooms of this process play on: ${e.message}`);
    }
  });
}

// A Redis that comes back may have lost what this process told it (a restart without its data):
// the process's listing and its rooms are told again, so its matches are found by their codes.
// `hooks.away()` hears that Redis went; `hooks.beforeListing()` runs before the rooms are listed
// again (fence.mjs: a room whose match went on elsewhere meanwhile is not listed).
export function restoreWhenBack(redis, matchMaker, report = console.error, hooks = {}) {
  let away = false;
  redis.on('close', () => {
    if (!away) hooks.away?.();
    away = true;
  });
  redis.on('ready', async () => {
    if (!away) return;
    away = false;
    try {
      await hooks.beforeListing?.();
      await matchMaker.stats.persist();
      await matchMaker.restoreMissingRoomCaches();
      report('Redis is back: this process and its rooms are listed again');
    } catch (e) {
      report(`Redis is back, but the rooms are not listed again yet: ${e.message}`);
    }
  });
}
