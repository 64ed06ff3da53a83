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
