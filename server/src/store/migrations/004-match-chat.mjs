// The players' chat of a match, kept with it (never in its log): for its two players to read.
export async function up(db, kind) {
  const idType = kind === 'postgres' ? 'bigint' : 'integer';
  await db.schema.createTable('match_chat')
    .addColumn('match_id', idType, (c) => c.notNull().references('matches.id').onDelete('cascade'))
    .addColumn('seq', 'integer', (c) => c.notNull())
    .addColumn('side', 'text', (c) => c.notNull())
    .addColumn('name', 'text', (c) => c.notNull())
    .addColumn('text', 'text', (c) => c.notNull())
    .addColumn('at', 'bigint', (c) => c.notNull())
    .addPrimaryKeyConstraint('match_chat_key', ['match_id', 'seq'])
    .execute();
}

export async function down(db) {
  await db.schema.dropTable('match_chat').execute();
}
