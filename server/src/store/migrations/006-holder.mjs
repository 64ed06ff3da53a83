// Which room holds a match in play: a number its first room holds as 1 and every opening again
// raises. A room's writes count only while the number is its own, so a room left behind on a
// process that was cut off writes nothing over the room that took the match on.
export async function up(db) {
  await db.schema.alterTable('matches').addColumn('holder', 'integer', (c) => c.notNull().defaultTo(1)).execute();
}

export async function down(db) {
  await db.schema.alterTable('matches').dropColumn('holder').execute();
}
