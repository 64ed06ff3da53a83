// The end of a match as its players were told it ("Aqua wins 1:0."), so that a page coming back
// to a match that ended meanwhile is told the same.
export async function up(db) {
  await db.schema.alterTable('matches').addColumn('result', 'text').execute();
}

export async function down(db) {
  await db.schema.alterTable('matches').dropColumn('result').execute();
}
