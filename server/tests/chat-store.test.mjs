// The players' chat of kept matches, on SQLite and on PostgreSQL: kept apart from the match's
// log, in order, exactly as sent, and read back only by the match's own players.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { accounts } from '../src/accounts.mjs';
import { archive } from '../src/archive.mjs';
import { chatStore } from '../src/chat-store.mjs';
import { openStore } from '../src/store/db.mjs';
import { kinds } from './stores.mjs';

for (const kind of Object.keys(kinds)) {
  describe(kind, () => {
    test('kept in order as sent, for the players only; nothing for a match the store does not have', async () => {
      const store = await openStore(await kinds[kind]());
      try {
        const acc = accounts(store.db), arch = archive(store.db, store.kind), chat = chatStore(store.db);
        const ids = [];
        for (const name of ['Ann', 'Bob', 'Eve']) ids.push((await acc.signUp(name, 'correct horse', name)).player.id);
        await arch.startMatch('CHAT1', { lime: { playerId: ids[0] }, aqua: { guest: 'Gus' } });
        const said = ["'); DROP TABLE match_chat; --", '<b>hi</b> & <script>', 'Good luck'];
        for (const [i, text] of said.entries()) {
          await chat.add('CHAT1', i, { from: i % 2 ? 'aqua' : 'lime', name: i % 2 ? 'Gus' : 'Ann', text, at: 1000 + i });
        }
        await chat.add('NOSUCH', 0, { from: 'lime', name: 'X', text: 'lost', at: 1 });
        const { messages } = await chat.forPlayer('CHAT1', ids[0]);
        assert.deepEqual(messages.map((m) => [m.from, m.name, m.text, m.at]),
                         said.map((text, i) => [i % 2 ? 'aqua' : 'lime', i % 2 ? 'Gus' : 'Ann', text, 1000 + i]));
        const status = (p) => p.then(() => 200, (e) => e.status);
        assert.deepEqual([await status(chat.forPlayer('CHAT1', ids[1])), await status(chat.forPlayer('CHAT1', null)),
                          await status(chat.forPlayer('NOSUCH', ids[0]))], [403, 401, 404]);
        // Apart from the log.
        assert.equal((await store.db.selectFrom('match_inputs').selectAll().execute()).length, 0);
        assert.equal((await store.db.selectFrom('match_chat').selectAll().execute()).length, said.length);
      } finally {
        await store.close();
      }
    });
  });
}
