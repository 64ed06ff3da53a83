// What a match room needs to be opened again from the store after its process went away: the
// kind of match and whether the lobby lists it.
export async function up(db) {
  await db.schema.alterTable('matches').addColumn('kind', 'text').execute();
  await db.schema.alterTable('matches').addColumn('listed', 'integer', (c) => c.notNull().defaultTo(0)).execute();
}

export async function down(db) {
  await db.schema.alterTable('matches').dropColumn('listed').execute();
  await db.schema.alterTable('matches').dropColumn('kind').execute();
}
