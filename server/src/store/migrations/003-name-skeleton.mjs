// The lookalike key of each account's name (names.mjs): a new name whose key an account has is
// refused as taken. Accounts made before may already share one: both are kept, and the older
// keeps the key (and with it the name's look); each younger one gets its key with its id
// appended, so it still signs in and is shown as it was, and blocks nothing.
import { nameSkeleton } from '../../names.mjs';

export async function up(db) {
  await db.schema.alterTable('players').addColumn('name_skeleton', 'text').execute();
  const players = await db.selectFrom('players').select(['id', 'name']).orderBy('id').execute();
  const taken = new Set();
  for (const { id, name } of players) {
    let key = nameSkeleton(name);
    if (taken.has(key)) key = `${key}#${id}`;
    taken.add(key);
    await db.updateTable('players').set({ name_skeleton: key }).where('id', '=', id).execute();
  }
  await db.schema.createIndex('players_by_name_skeleton').on('players').column('name_skeleton').unique().execute();
}

export async function down(db) {
  await db.schema.dropIndex('players_by_name_skeleton').execute();
  await db.schema.alterTable('players').dropColumn('name_skeleton').execute();
}
