// The computer's levels play under accounts of their own, marked so that every list can tell them
// from people (the accounts themselves are made at the server's start: computer-players.mjs).
export async function up(db) {
  await db.schema.alterTable('players').addColumn('is_computer', 'integer', (c) => c.notNull().defaultTo(0)).execute();
}

export async function down(db) {
  await db.schema.alterTable('players').dropColumn('is_computer').execute();
}
