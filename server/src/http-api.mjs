// The records' HTTP API under /api: accounts, profiles, match archives and the leaderboard, as
// JSON. Every refusal is {error} with its status; nothing here answers with another player's
// password hash, session or seat.
import express from 'express';
import { Refused } from './accounts.mjs';
import { cameSecure as isSecure, clientAddress as addressOf } from './client-address.mjs';
import { CROSS_SITE, fromThisSite } from './same-origin.mjs';
import { clearedCookie, sessionCookie, sessionToken } from './session-cookie.mjs';

export const BODY_LIMIT = '4kb';

const notFound = new Refused(404, 'not found');

// Mounts the API on `app` (Colyseus's express app), before the page's files.
export function mountApi(app, { accounts, archive, players }, { log = console.error } = {}) {
  const api = express.Router();
  api.use((req, res, next) => {
    // The matchmaker's CORS headers let any page read its answers; these are for this site's
    // page only.
    for (const h of ['Access-Control-Allow-Origin', 'Access-Control-Allow-Credentials']) res.removeHeader(h);
    res.set('Cache-Control', 'no-store');
    // Another site's page may not sign anyone up, in or out.
    if (!fromThisSite(req)) return res.status(403).json({ error: CROSS_SITE });
    next();
  });
  api.use(express.json({ limit: BODY_LIMIT, strict: true }));

  const credentials = (req) => {
    if (!req.is('application/json') || !req.body || typeof req.body !== 'object' || Array.isArray(req.body)) {
      throw new Refused(400, 'Send {"name", "password"} as JSON.');
    }
    return [req.body.name, req.body.password];
  };
  const signedIn = (req, res, { player, session }) => {
    res.set('Set-Cookie', sessionCookie(session.token, session.expiresAt, isSecure(req)));
    return { name: player.name };
  };

  const routes = {
    'POST /signup': async (req, res) => {
      res.status(201);
      return signedIn(req, res, await accounts.signUp(...credentials(req), addressOf(req)));
    },
    'POST /signin': async (req, res) => signedIn(req, res, await accounts.signIn(...credentials(req), addressOf(req))),
    'POST /signout': async (req, res) => {
      await accounts.signOut(sessionToken(req.headers.cookie));
      res.set('Set-Cookie', clearedCookie(isSecure(req)));
      return {};
    },
    'GET /me': async (req) => {
      const me = await accounts.playerOf(sessionToken(req.headers.cookie));
      if (!me) throw new Refused(401, 'not signed in');
      const p = await players.profile(me.name);
      return { name: me.name, rating: p.rating, deviation: p.deviation, provisional: p.provisional };
    },
    'GET /players/:name': async (req) => (await players.profile(req.params.name)) ?? Promise.reject(notFound),
    'GET /players/:name/matches': async (req) => {
      const { before } = req.query;
      if (before !== undefined && !(typeof before === 'string' && /^[1-9][0-9]{0,14}$/.test(before))) {
        throw new Refused(400, 'before is a match id.');
      }
      return (await players.matches(req.params.name, before === undefined ? null : Number(before)))
        ?? Promise.reject(notFound);
    },
    'GET /matches/:code': async (req) => (await archive.match(req.params.code)) ?? Promise.reject(notFound),
    'GET /leaderboard': async () => ({ players: await players.leaderboard(), provisional: await players.provisional() }),
  };
  for (const [route, handle] of Object.entries(routes)) {
    const [method, path] = route.split(' ');
    api[method.toLowerCase()](path, async (req, res) => {
      const body = await handle(req, res);
      res.json(body);
    });
  }
  api.use(() => { throw notFound; });
  // eslint-disable-next-line no-unused-vars
  api.use((err, req, res, next) => {
    if (err instanceof Refused) return res.status(err.status).json({ error: err.message });
    if (err instanceof URIError) return res.status(404).json({ error: notFound.message });  // a name no one has
    if (err.type === 'entity.too.large') return res.status(413).json({ error: `Bodies are at most ${BODY_LIMIT}.` });
    if (err.type === 'entity.parse.failed') return res.status(400).json({ error: 'The body is not JSON.' });
    if (err.expose && err.status >= 400 && err.status < 500) return res.status(err.status).json({ error: err.message });
    log(`api: ${req.method} ${req.path}: ${String(err.stack || err).split('\n').slice(0, 2).join(' ')}`);
    res.status(500).json({ error: 'The server failed; try again.' });
  });
  app.use('/api', api);
}
