// The players' chat of archived matches (table match_chat): written as the room hears it, read
// back only by the match's two signed-in players (GET /api/matches/CODE/chat, chat-api.mjs).
import { Refused } from './accounts.mjs';
import { FIRST_HOLDER, Superseded } from './archive.mjs';

export function chatStore(db) {
  return {
    // One message of match `code`, `seq` from 0 in the order the room heard them. A match the
    // store does not have keeps nothing; a room that no longer holds the match (`holder`, as
    // archive.mjs's writes) is refused with Superseded.
    async add(code, seq, { from, name, text, at }, holder = FIRST_HOLDER) {
      const r = await db.insertInto('match_chat').columns(['match_id', 'seq', 'side', 'name', 'text', 'at'])
        .expression((eb) => eb.selectFrom('matches')
          .select(['id', eb.cast(eb.val(seq), 'integer').as('seq'), eb.cast(eb.val(from), 'text').as('side'),
                   eb.cast(eb.val(name), 'text').as('name'), eb.cast(eb.val(text), 'text').as('text'),
                   eb.cast(eb.val(at), 'bigint').as('at')])
          .where('code', '=', code).where('holder', '=', holder))
        .executeTakeFirst();
      if (Number(r.numInsertedOrUpdatedRows) === 0) {
        const row = await db.selectFrom('matches').select('holder').where('code', '=', code).executeTakeFirst();
        if (row && row.holder !== holder) throw new Superseded(code);
      }
    },

    // The chat of match `code` for player `playerId`: refused unless that player played it.
    async forPlayer(code, playerId) {
      const match = await db.selectFrom('matches').select(['id', 'lime_id', 'aqua_id']).where('code', '=', code).executeTakeFirst();
      if (!match) throw new Refused(404, 'not found');
      if (playerId == null) throw new Refused(401, 'not signed in');
      if (match.lime_id !== playerId && match.aqua_id !== playerId) throw new Refused(403, 'Only the match\'s players read its chat.');
      const rows = await db.selectFrom('match_chat').select(['side', 'name', 'text', 'at']).where('match_id', '=', match.id)
        .orderBy('seq').execute();
      return { messages: rows.map((r) => ({ from: r.side, name: r.name, text: r.text, at: Number(r.at) })) };
    },
  };
}
