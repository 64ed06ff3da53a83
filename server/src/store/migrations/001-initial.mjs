// Players and their sessions, matches with every input and the ratings they moved.
// Times are milliseconds since 1970 (bigint); booleans are 0 or 1, the same on both databases.
export async function up(db, kind) {
  const id = (c) => (kind === 'postgres' ? c.generatedByDefaultAsIdentity().primaryKey()
                                         : c.autoIncrement().primaryKey());
  const idType = kind === 'postgres' ? 'bigint' : 'integer';

  await db.schema.createTable('players')
    .addColumn('id', idType, id)
    .addColumn('name', 'text', (c) => c.notNull())
    .addColumn('name_key', 'text', (c) => c.notNull().unique())
    .addColumn('password_hash', 'text', (c) => c.notNull())
    .addColumn('rating', 'double precision', (c) => c.notNull())
    .addColumn('deviation', 'double precision', (c) => c.notNull())
    .addColumn('volatility', 'double precision', (c) => c.notNull())
    .addColumn('last_rated_at', 'bigint')
    .addColumn('created_at', 'bigint', (c) => c.notNull())
    .execute();
  await db.schema.createIndex('players_by_rating').on('players').columns(['rating']).execute();

  await db.schema.createTable('sessions')
    .addColumn('token_hash', 'text', (c) => c.primaryKey())
    .addColumn('player_id', idType, (c) => c.notNull().references('players.id').onDelete('cascade'))
    .addColumn('expires_at', 'bigint', (c) => c.notNull())
    .execute();
  await db.schema.createIndex('sessions_by_player').on('sessions').columns(['player_id']).execute();

  await db.schema.createTable('matches')
    .addColumn('id', idType, id)
    .addColumn('code', 'text', (c) => c.notNull().unique())
    .addColumn('state', 'text', (c) => c.notNull().defaultTo('playing'))  // playing, ended, rated
    .addColumn('lime_id', idType, (c) => c.references('players.id'))
    .addColumn('aqua_id', idType, (c) => c.references('players.id'))
    .addColumn('lime_guest', 'text')
    .addColumn('aqua_guest', 'text')
    .addColumn('lime_seat_hash', 'text', (c) => c.notNull())
    .addColumn('aqua_seat_hash', 'text', (c) => c.notNull())
    .addColumn('rated', 'integer', (c) => c.notNull())
    .addColumn('time_control', 'text')
    .addColumn('goals_to_win', 'integer')
    .addColumn('started_at', 'bigint', (c) => c.notNull())
    .addColumn('ended_at', 'bigint')
    .addColumn('winner', 'text')  // lime, aqua, or null for a draw
    .addColumn('reason', 'text')
    .addColumn('lime_goals', 'integer')
    .addColumn('aqua_goals', 'integer')
    .addColumn('lime_rating_before', 'double precision')
    .addColumn('lime_rating_after', 'double precision')
    .addColumn('aqua_rating_before', 'double precision')
    .addColumn('aqua_rating_after', 'double precision')
    .execute();
  await db.schema.createIndex('matches_by_lime').on('matches').columns(['lime_id', 'id']).execute();
  await db.schema.createIndex('matches_by_aqua').on('matches').columns(['aqua_id', 'id']).execute();

  // One row per accepted input, written before anyone sees it: the match's log survives a killed
  // server. Clocks are each side's milliseconds left after the input, null when untimed.
  await db.schema.createTable('match_inputs')
    .addColumn('match_id', idType, (c) => c.notNull().references('matches.id').onDelete('cascade'))
    .addColumn('seq', 'integer', (c) => c.notNull())
    .addColumn('line', 'text', (c) => c.notNull())
    .addColumn('lime_ms', 'bigint')
    .addColumn('aqua_ms', 'bigint')
    .addPrimaryKeyConstraint('match_inputs_key', ['match_id', 'seq'])
    .execute();

  await db.schema.createTable('rating_history')
    .addColumn('id', idType, id)
    .addColumn('player_id', idType, (c) => c.notNull().references('players.id').onDelete('cascade'))
    .addColumn('match_id', idType, (c) => c.notNull().references('matches.id'))
    .addColumn('rating', 'double precision', (c) => c.notNull())
    .addColumn('deviation', 'double precision', (c) => c.notNull())
    .addColumn('at', 'bigint', (c) => c.notNull())
    .execute();
  await db.schema.createIndex('rating_history_by_player').on('rating_history').columns(['player_id', 'id']).execute();

  // Sign-in tries, by name and by address, kept for a minute: shared by every server process
  // that uses the store.
  await db.schema.createTable('signin_tries')
    .addColumn('key', 'text', (c) => c.notNull())
    .addColumn('at', 'bigint', (c) => c.notNull())
    .execute();
  await db.schema.createIndex('signin_tries_by_key').on('signin_tries').columns(['key', 'at']).execute();
}

export async function down(db) {
  for (const t of ['signin_tries', 'rating_history', 'match_inputs', 'matches', 'sessions', 'players']) {
    await db.schema.dropTable(t).execute();
  }
}
