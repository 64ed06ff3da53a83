// GET /api/matches/CODE/chat: the players' chat of a kept match, for its two players only
// (docs/records.md). Mounted before the records' API, whose router answers every other path.
import express from 'express';
import { Refused } from './accounts.mjs';
import { sessionToken } from './session-cookie.mjs';

const CODE = /^[A-Za-z0-9]{1,16}$/;

export function mountChatApi(app, { accounts, chat }, { log = console.error } = {}) {
  const api = express.Router();
  api.get('/matches/:code/chat', async (req, res) => {
    for (const h of ['Access-Control-Allow-Origin', 'Access-Control-Allow-Credentials']) res.removeHeader(h);
    res.set('Cache-Control', 'no-store');
    try {
      if (!CODE.test(req.params.code)) throw new Refused(404, 'not found');
      const me = await accounts.playerOf(sessionToken(req.headers.cookie));
      res.json(await chat.forPlayer(req.params.code, me?.id ?? null));
    } catch (e) {
      if (e instanceof Refused) return res.status(e.status).json({ error: e.message });
      log(`api: chat of ${req.params.code}: ${e.message}`);
      res.status(500).json({ error: 'The server failed; try again.' });
    }
  });
  app.use('/api', api);
}
