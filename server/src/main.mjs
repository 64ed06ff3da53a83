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
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Server } from '@colyseus/core';
import { WebSocketTransport } from '@colyseus/ws-transport';
import { staticFiles } from '../../apps/corvanta-web/serve.mjs';
import { publicConfig, readConfig } from './config.mjs';
import { loadCore } from './game-core.mjs';
import { mountApi } from './http-api.mjs';
import { openRecords } from './records.mjs';
import { JoinLimit, limitMatchmaking } from './limits.mjs';
import { LOBBY_NAME, MatchList } from './lists.mjs';
import { MatchRoom, ROOM_NAME, configureMatches } from './match-room.mjs';
import { COMPUTER_ROOM, ComputerMatchRoom, configureComputerSeat, seatComputerAgain } from './computer-seat.mjs';
import { PairingQueue, QUEUE_NAME, configurePairing } from './pairing.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const env = process.env;

// Colyseus reports what a client did wrong with the error's stack; bad input from outside is no
// fault of the server, so every report is one line.
const oneLine = (args) => args.map((a) => String(a instanceof Error ? a.message : a).split('\n')[0]).join(' ');
const logger = {
  debug() {},
  trace() {},
  info: (...a) => console.log(oneLine(a)),
  warn: (...a) => console.warn(oneLine(a)),
  error: (...a) => console.error(oneLine(a)),
};

function fail(message) {
  console.error(`corvanta-server: ${message}`);
  process.exit(1);
}

const port = Number(env.PORT || 8000);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`PORT is not a port number: ${env.PORT}`);
let settings;
try {
  settings = readConfig(env);
} catch (e) {
  fail(e.message);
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
configureMatches({ core, records, ...settings, log: (line) => console.log(line), seatComputerAgain });
configureComputerSeat({ records, log: (line) => console.log(line) });
configurePairing({ timeControls: settings.timeControls, matchRoom: ROOM_NAME, records });

let presence, driver;
if (env.REDIS_URL) {
  const { RedisPresence } = await import('@colyseus/redis-presence');
  const { RedisDriver } = await import('@colyseus/redis-driver');
  presence = new RedisPresence(env.REDIS_URL);
  driver = new RedisDriver(env.REDIS_URL);
}

const server = new Server({
  transport: new WebSocketTransport(),
  presence,
  driver,
  publicAddress: env.PUBLIC_ADDRESS || undefined,
  greet: false,
  logger,
  express: (app) => {
    const serveFile = staticFiles(webDir);
    const answer = JSON.stringify(publicConfig(settings));
    // Before the records' API, whose router answers every other /api path.
    app.get('/api/config', (req, res) => {
      res.set({ 'content-type': 'application/json', 'cache-control': 'no-cache' }).send(answer);
    });
    mountApi(app, records);
    app.use((req, res) => serveFile(req, res));
  },
});
server.define(ROOM_NAME, MatchRoom).enableRealtimeListing();
server.define(COMPUTER_ROOM, ComputerMatchRoom);
server.define(QUEUE_NAME, PairingQueue).filterBy(['timeControl']);
server.define(LOBBY_NAME, MatchList);
try {
  await server.listen(port, env.HOST || undefined);
} catch (e) {
  fail(`cannot listen on port ${port}: ${e.code === 'EADDRINUSE' ? 'the port is in use' : e.message}`);
}
limitMatchmaking(server.transport.server, new JoinLimit(settings.joinsPerMinute));
// The port actually bound (PORT=0 picks a free one): the tests read it from this line.
console.log(`Corvanta is served at http://localhost:${server.transport.server.address().port}/` +
            `${env.REDIS_URL ? ` (rooms shared through ${env.REDIS_URL}, this process at ${env.PUBLIC_ADDRESS || 'no public address'})` : ''}` +
            ' (Ctrl+C stops the server)');
