// The few statements every input and every end run (an input's insert, a shared commit's BEGIN
// and COMMIT, the end and its rating) are built and compiled by Kysely once, and the database keeps
// them prepared: building, compiling and preparing a statement anew cost more than running it.
// Everything else builds its query each time, as Kysely queries do.
//
// `statement(db, build)` compiles `build(slots)` once, where `slots.name` stands for a value given
// at each run: `run(q, { name: value, ... })` executes it on `q` (the store or a transaction, so
// it goes through Kysely's connections, locks and transactions like any query) and answers
// Kysely's raw result ({ rows, numAffectedRows }); a value left undefined is null. `build` may
// also answer a SQL text without values. The stores openStore opens keep these texts prepared:
// SQLite one better-sqlite3 statement for each, PostgreSQL a named statement on each connection
// (parsed and planned once per connection, then only bound and run).
import { CompiledQuery } from 'kysely';

class Slot {
  constructor(name) { this.name = name; }
}
const slots = new Proxy({}, { get: (_, name) => new Slot(name) });

// The Kysely instances openStore made, each with what its store does with a kept text: `keep`
// it; on SQLite also run it `now`, and run a piece of work `atOnce` (below).
const stores = new WeakMap();
export const keepPreparedFor = (db, store) => stores.set(db, store);

export function statement(db, build) {
  const built = build(slots);
  const compiled = typeof built === 'string' ? CompiledQuery.raw(built) : built.compile();
  const store = stores.get(db);
  store?.keep(compiled.sql);
  const { sql, query, queryId, parameters: fixed } = compiled;
  const given = fixed.map((p) => (p instanceof Slot ? p.name : null));
  const bind = (values) => given.map((name, i) => (name === null ? fixed[i] : values[name] ?? null));
  const run = (q, values) => q.executeQuery({ sql, query, queryId, parameters: bind(values) });
  // SQLite: the statement run at once, answering what `run` would resolve to; only inside atOnce.
  run.now = store?.now && ((values) => store.now(sql, bind(values)));
  return run;
}

// SQLite: `work()` (statements run `now`) done at once, as one statement committed on its own or,
// `together`, in one transaction that takes the file's write lock as it begins; answers what work
// answered. null when a transaction of Kysely's is open on the connection (it is between two of
// its statements): the caller then goes through Kysely, which waits for it. Nothing can come
// between the statements of work, which never waits.
export const atOnce = (db, work, together) => stores.get(db)?.atOnce?.(work, together) ?? null;

// SQLite: `database` (better-sqlite3) as Kysely's dialect sees it, preparing each kept text once.
export function keptStatements(database) {
  const kept = new Map();  // SQL text -> its statement, prepared at its first run
  const prepare = (text) => {
    const known = kept.get(text);
    if (known) return known;
    const stmt = database.prepare(text);
    if (known === null) kept.set(text, stmt);
    return stmt;
  };
  const inOne = database.transaction((work) => work());
  return {
    keep: (text) => { if (!kept.has(text)) kept.set(text, null); },
    // As Kysely's SQLite connection answers a query.
    now(text, parameters) {
      const stmt = prepare(text);
      if (stmt.reader) return { rows: stmt.all(parameters) };
      return { numAffectedRows: BigInt(stmt.run(parameters).changes), rows: [] };
    },
    atOnce: (work, together) => (database.inTransaction ? null : together ? inOne.immediate(work) : work()),
    database: { prepare, close: () => database.close() },
  };
}

// PostgreSQL: a pg Client class whose queries of a kept text run as a named statement.
export function namedStatements(Client) {
  const names = new Map();  // SQL text -> its statement's name, the same on every connection
  return {
    keep: (text) => { if (!names.has(text)) names.set(text, `corvanta_${names.size + 1}`); },
    Client: class extends Client {
      query(config, values, callback) {
        const name = typeof config === 'string' ? names.get(config) : undefined;
        return name ? super.query({ name, text: config, values }, callback) : super.query(config, values, callback);
      }
    },
  };
}
