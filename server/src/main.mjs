// The game server: the page and the online matches on one port.
//   node server/src/main.mjs
// Environment:
//   PORT            the port (default 8000)
//   HOST            the address to listen on (default: every address of the machine)
//   REDIS_URL       when set, the processes that name the same Redis share their rooms and
//                   matchmaking (Debian's redis-server does); else this process is on its own
//   PUBLIC_ADDRESS  this process's address as clients reach it (host:port, or host/path behind a
//                   reverse proxy): needed with REDIS_URL, since a match lives in one process
//   CORVANTA_WEB_DIR   the page folder to serve (default build-web/)
//   CORVANTA_CORE      the game module (default build-emscripten/server/corvanta-node.js)
//   CORVANTA_ASSETS    the pictures' folder (default assets/)
//   CORVANTA_HOLD_SECONDS  how long a dropped seat is held (default 60)
//   DATABASE_URL    when set, the PostgreSQL database of accounts and matches; else
//   CORVANTA_DATA   their SQLite file (default data/corvanta.sqlite under the working folder)
//   CORVANTA_SIGNIN_TRIES  sign-in tries a minute per name and per address (default 10)
//   CORVANTA_TIME_CONTROLS       the time controls offered, minutes+seconds (default 3+5,10+10)
//   CORVANTA_GOALS_TO_WIN        goals that win a queue or challenge match (default 3; 0: no limit)
//   CORVANTA_FIRST_TURN_SECONDS  how long a side has for its first input (default 30)
//   CORVANTA_JOINS_PER_MINUTE    matchmaking requests one address may make a minute (default 120)
//   CORVANTA_TRUSTED_PROXIES     the reverse proxies whose X-Forwarded-For/-Proto are believed
//                                (addresses, ranges or "loopback"; default: none)
//   CORVANTA_METRICS_PORT        a second listener for /metrics and /healthz (default: none)
//   CORVANTA_METRICS_HOST        its address (default 127.0.0.1)
//   CORVANTA_CSP_CONNECT         further origins the page may connect to (other processes)
//   CORVANTA_REMATCH_SECONDS     how long an ended match's room stays open for a rematch (default 60)
//   CORVANTA_CHALLENGE_SECONDS   how long a challenge to a player waits for an answer (default 60)
//   CORVANTA_MAX_LINES           the largest match, in log lines (default 10000)
//   CORVANTA_MAX_UNSENT_KB       what may wait unsent for one client before it is cut (default 1024)
//   CORVANTA_CONNECTIONS_PER_ADDRESS  open connections one address may hold (default 64)
//   CORVANTA_ONLINE_SECONDS      how long a process's people stay online after it last renewed them
//                                (default 10: a process that died drops out of who is online)
//   CORVANTA_REDIS_RETRIES       reconnection tries a Redis command waits through before it fails
//                                (default 20, about 45 s)
import { existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Server, matchMaker } from '@colyseus/core';
import { WebSocketTransport } from '@colyseus/ws-transport';
import { staticFiles } from '../../apps/corvanta-web/serve.mjs';
import { TRUSTED_PROXIES, clientAddress, trustProxies } from './client-address.mjs';
import { publicConfig, readConfig } from './config.mjs';
import { loadCore } from './game-core.mjs';
import { mountApi } from './http-api.mjs';
import { mountChatApi } from './chat-api.mjs';
import { configureDirectChallenges } from './direct-challenge.mjs';
import { online } from './presence.mjs';
import { openRecords } from './records.mjs';
import { JoinLimit, limitMatchmaking } from './limits.mjs';
import { log } from './log.mjs';
import * as metrics from './metrics.mjs';
import { connectSources, onEveryAnswer, securityHeaders } from './security-headers.mjs';
import { corsForThisSite } from './same-origin.mjs';
import { limitConnections, limitUnsent } from './client-limits.mjs';
import { LOBBY_NAME, MatchList, listLive } from './lists.mjs';
import { MatchRoom, ROOM_NAME, configureMatches } from './match-room.mjs';
import { COMPUTER_ROOM, ComputerMatchRoom, configureComputerSeat, seatComputerAgain } from './computer-seat.mjs';
import { PairingQueue, QUEUE_NAME, configurePairing } from './pairing.mjs';
import { spreadPings } from './pings.mjs';
import { redisReachable, refuseMatchmakingWhile } from './reachable.mjs';
import { startSweeper } from './sweeper.mjs';
import { restoreWhenBack, staysUpWithoutRedis } from './redis-away.mjs';
import { checkHolders, checkingRooms, guardListings, uncheckAll } from './fence.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const env = process.env;

// Colyseus reports what a client did wrong with the error's stack; bad input from outside is no
// fault of the server, so every report is one line.
const oneLine = (args) => args.map((a) => String(a instanceof Error ? a.message : a).split('\n')[0]).join(' ');
const logger = {
  debug() {},
  trace() {},
  info: (...a) => log.info(oneLine(a)),
  warn: (...a) => log.warn(oneLine(a)),
  error: (...a) => log.error(oneLine(a)),
};

function fail(message) {
  console.error(`corvanta-server: ${message}`);
  process.exit(1);
}

const port = Number(env.PORT || 8000);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`PORT is not a port number: ${env.PORT}`);
let settings;
let connect;
try {
  settings = readConfig(env);
  trustProxies(env[TRUSTED_PROXIES]);
  connect = connectSources(env.CORVANTA_CSP_CONNECT);
} catch (e) {
  fail(e.message);
}
const metricsPort = env.CORVANTA_METRICS_PORT === undefined || env.CORVANTA_METRICS_PORT === '' ? null
  : Number(env.CORVANTA_METRICS_PORT);
if (metricsPort !== null && !(Number.isInteger(metricsPort) && metricsPort >= 0 && metricsPort <= 65535)) {
  fail(`CORVANTA_METRICS_PORT is not a port number: ${env.CORVANTA_METRICS_PORT}`);
}
const webDir = resolve(env.CORVANTA_WEB_DIR || `${repo}/build-web`);
const corePath = resolve(env.CORVANTA_CORE || `${repo}/build-emscripten/server/corvanta-node.js`);
const assetsDir = resolve(env.CORVANTA_ASSETS || `${repo}/assets`);
for (const [what, path] of [['the page', `${webDir}/index.html`], ['the game module', corePath]]) {
  if (!existsSync(path)) fail(`${what} is not built (${path} is missing): run scripts/build-web.sh`);
}

let core;
try {
  core = await loadCore(corePath, assetsDir);
  core.newGame().free();  // the pictures load: a broken folder fails here, not in a room
} catch (e) {
  fail(e.message);
}
// Processes that share their rooms must share one store, or a player's matches and ratings
// would split between them: PostgreSQL, or one SQLite file named by all of them on one machine.
if (env.REDIS_URL && !env.DATABASE_URL && !env.CORVANTA_DATA) {
  fail('REDIS_URL needs DATABASE_URL (or CORVANTA_DATA naming the one SQLite file every process on this machine uses)');
}
const records = await openRecords(env).catch((e) => fail(e.message));
configureMatches({ core, records, ...settings, log: (line) => log.info(line), seatComputerAgain });
configureComputerSeat({ records, log: (line) => log.info(line) });
configurePairing({ timeControls: settings.timeControls, matchRoom: ROOM_NAME, records });
configureDirectChallenges({ records, timeControls: settings.timeControls, matchRoom: ROOM_NAME,
                            challengeSeconds: settings.challengeSeconds, log: (line) => log.info(line) });
online.configure({ seconds: settings.onlineSeconds, log: (line) => log.info(line) });

let presence, driver;
if (env.REDIS_URL) {
  const { RedisPresence } = await import('@colyseus/redis-presence');
  const { RedisDriver } = await import('@colyseus/redis-driver');
  const { Redis } = await import('ioredis');
  const retries = Number(env.CORVANTA_REDIS_RETRIES || 20);
  if (!(Number.isInteger(retries) && retries >= 0 && retries <= 1000)) {
    fail(`CORVANTA_REDIS_RETRIES must be a whole number from 0 to 1000: ${env.CORVANTA_REDIS_RETRIES}`);
  }
  const redis = () => {
    const r = new Redis(env.REDIS_URL, { maxRetriesPerRequest: retries });
    r.on('error', () => {});  // the presence reports its own; the driver's would be unhandled
    return r;
  };
  presence = new RedisPresence(redis());
  driver = new RedisDriver(redis());
  staysUpWithoutRedis((line) => log.error(line));
  guardListings(driver, (id) => matchMaker.getLocalRoomById(id), () => matchMaker.processId);
  restoreWhenBack(driver._client, matchMaker, (line) => log.error(line),
                  { away: uncheckAll, beforeListing: () => checkHolders(records.archive, (line) => log.error(line)) });
}

// Up, with the store and Redis answering within a second: 200, else 503, as JSON.
async function health() {
  const within = (p) => Promise.race([Promise.resolve().then(() => p()).then(() => true, () => false),
                                      new Promise((ok) => setTimeout(ok, 1000, false).unref())]);
  const [store, redis] = await Promise.all([within(() => records.ping()),
                                           presence ? within(() => presence.pub.ping()) : true]);
  const ok = store && redis;
  return [ok ? 200 : 503, JSON.stringify({ ok, store, redis: presence ? redis : 'not used' })];
}
const answerHealth = async (res) => {
  const [status, body] = await health();
  res.writeHead(status, { 'content-type': 'application/json', 'cache-control': 'no-store' }).end(body);
};

// One line per client cut for not reading what it was sent.
limitUnsent(settings.maxUnsentBytes, (client, bytes) => {
  log.info(`client ${client.sessionId}: disconnected with ${bytes} bytes unsent`);
});
corsForThisSite(matchMaker.controller);
const server = new Server({
  // Pings go out spread over their interval (pings.mjs), not all at once from the transport.
  transport: new WebSocketTransport({ pingInterval: 0 }),
  presence,
  driver,
  publicAddress: env.PUBLIC_ADDRESS || undefined,
  greet: false,
  logger,
  express: (app) => {
    app.disable('x-powered-by');
    app.use(securityHeaders({ connect }));
    const serveFile = staticFiles(webDir);
    const answer = JSON.stringify(publicConfig(settings));
    app.get('/healthz', (req, res) => answerHealth(res));
    // Before the records' API, whose router answers every other /api path.
    app.get('/api/config', (req, res) => {
      res.set({ 'content-type': 'application/json', 'cache-control': 'no-cache' }).send(answer);
    });
    mountChatApi(app, records, { log: (line) => log.error(line) });
    mountApi(app, records, { log: (line) => log.error(line) });
    app.use((req, res) => serveFile(req, res));
    // Whatever fails in a request: a plain answer and one line in the log, never a stack trace.
    // eslint-disable-next-line no-unused-vars
    app.use((err, req, res, next) => {
      const status = Number.isInteger(err?.status) && err.status >= 400 && err.status < 500 ? err.status : 500;
      if (status === 500) log.error(`http: ${req.method} ${String(req.path).slice(0, 200)}: ${String(err?.message ?? err).split('\n')[0]}`);
      if (res.headersSent) return res.destroy();
      res.status(status).type('text/plain').send(status === 500 ? 'The server failed; try again.\n' : 'Bad request.\n');
    });
  },
});
listLive(server.define(ROOM_NAME, MatchRoom));
server.define(COMPUTER_ROOM, ComputerMatchRoom);
server.define(QUEUE_NAME, PairingQueue).filterBy(['timeControl']);
server.define(LOBBY_NAME, MatchList);
try {
  await server.listen(port, env.HOST || undefined);
} catch (e) {
  fail(`cannot listen on port ${port}: ${e.code === 'EADDRINUSE' ? 'the port is in use' : e.message}`);
}
spreadPings(server.transport.wss, Math.round(settings.pingSeconds * 1000));
limitMatchmaking(server.transport.server, new JoinLimit(settings.joinsPerMinute), metrics.refused);
limitConnections(server.transport.server, server.transport.wss, settings.connectionsPerAddress, clientAddress);
if (presence) refuseMatchmakingWhile(server.transport.server, () => redisReachable(presence, driver) && !checkingRooms());
startSweeper({ core, archive: records.archive, holdSeconds: settings.holdSeconds, log: (line) => log.info(line) });
// Outermost: the headers go on the matchmaker's answers and the limits' refusals too.
onEveryAnswer(server.transport.server, securityHeaders({ connect }));
metrics.countFrom({ rooms: () => matchMaker.stats.local.roomCount, players: () => matchMaker.stats.local.ccu });
if (metricsPort !== null) {
  // Kept apart from the public port: the host decides who scrapes it.
  const host = env.CORVANTA_METRICS_HOST || '127.0.0.1';
  const watcher = createServer(async (req, res) => {
    const path = String(req.url).split('?')[0];
    if (path === '/healthz') return answerHealth(res);
    if (path !== '/metrics') return res.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
    res.writeHead(200, { 'content-type': metrics.contentType }).end(await metrics.text());
  });
  await new Promise((ok) => {
    watcher.once('error', (e) => fail(`cannot listen on ${host}:${metricsPort} for the metrics: ${e.message}`));
    watcher.listen(metricsPort, host, ok);
  });
  log.info(`metrics at http://${host}:${watcher.address().port}/metrics`);
}
// The port actually bound (PORT=0 picks a free one): the tests read it from this line.
log.info(`Corvanta is served at http://localhost:${server.transport.server.address().port}/` +
            `${env.REDIS_URL ? ` (rooms shared through ${env.REDIS_URL}, this process at ${env.PUBLIC_ADDRESS || 'no public address'})` : ''}` +
            ' (Ctrl+C stops the server)');
