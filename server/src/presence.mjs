// Who is online: every page keeps a connection to the lobby room, so the lobby's clients are the
// people online. A person is a signed-in player (however many pages, on however many processes),
// else a page id (its tabs), else a connection. With processes sharing Redis, each process holds
// its people there as (process, person) entries that expire unless the process renews them: a
// person is counted while any process holds them, and a process that dies (kill -9) drops out
// within the entries' lifetime (CORVANTA_ONLINE_SECONDS). One script keeps the count of people
// and the sorted names as entries come and go, so a process's cost per refresh follows its own
// people, never everyone online. Without Redis the process's own people are everyone. The lobby
// rooms send their clients `online` { count, players, more } when it changes.
import { randomBytes } from 'node:crypto';
import { matchMaker } from '@colyseus/core';
import { validPlayer } from './identity.mjs';

// The signed-in players named in the list; more are counted, not named.
export const MAX_NAMED = 100;
export const ONLINE_SECONDS = 10;
// Changes of this process are written out this soon, so a page sees its own arrival quickly.
const SOON_MS = 50;
// At most this many expired entries are dropped by one refresh (the rest by the next ones).
const SWEEP = 1000;
const KEYS = ['corvanta:online:held', 'corvanta:online:people', 'corvanta:online:names'];
// Between a person's id and a player's name; neither holds a NUL (ids are [A-Za-z0-9_-], names
// no control characters).
const SEP = '\0';

// held: "process NUL person" -> expiry (ms, Redis's clock); people: person -> how many processes
// hold them; names: the named people's names, all of score 0, so in byte order. A player's
// person id is "p<id> NUL name".
// ARGV: lifetime ms, the number of entries to hold, those entries, then the entries let go.
const SYNC = `
local held, people, names = KEYS[1], KEYS[2], KEYS[3]
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local expiry, n = now + tonumber(ARGV[1]), tonumber(ARGV[2])
local function person(m) return string.sub(m, string.find(m, '\\0', 1, true) + 1) end
local function nameOf(p)
  if string.sub(p, 1, 1) ~= 'p' then return nil end
  local i = string.find(p, '\\0', 1, true)
  return i and string.sub(p, i + 1) or nil
end
local function gain(m)
  if redis.call('ZADD', held, expiry, m) == 0 then return end
  local p = person(m)
  if tonumber(redis.call('ZINCRBY', people, 1, p)) == 1 then
    local name = nameOf(p)
    if name then redis.call('ZADD', names, 0, name) end
  end
end
local function lose(m)
  if redis.call('ZREM', held, m) == 0 then return end
  local p = person(m)
  if tonumber(redis.call('ZINCRBY', people, -1, p)) <= 0 then
    redis.call('ZREM', people, p)
    local name = nameOf(p)
    if name then redis.call('ZREM', names, name) end
  end
end
for i = 3, 2 + n do gain(ARGV[i]) end
for i = 3 + n, #ARGV do lose(ARGV[i]) end
for _, m in ipairs(redis.call('ZRANGEBYSCORE', held, '-inf', now, 'LIMIT', 0, ${SWEEP})) do lose(m) end
return { redis.call('ZCARD', people), redis.call('ZCARD', names), redis.call('ZRANGE', names, 0, ${MAX_NAMED - 1}) }
`;

const redisOf = (presence) => (typeof presence?.pub?.eval === 'function' ? presence.pub : null);

export class OnlineNow {
  constructor({ seconds = ONLINE_SECONDS, log = console.log } = {}) {
    this.id = randomBytes(8).toString('hex');
    this.log = log;
    this.configure({ seconds });
    this.presence = null;
    this.here = new Map();     // session id -> person (see SYNC)
    this.written = new Set();  // this process's entries as last written to Redis
    this.rooms = new Set();    // lobby rooms of this process, told of every change
    this.shown = { count: 0, players: [], more: 0 };
    this.shownText = '';
    this.timer = null;
    this.soon = null;
    this.running = null;
    this.again = null;
  }

  // Entries live `seconds` and are renewed five times in that time.
  configure({ seconds = ONLINE_SECONDS, log = this.log } = {}) {
    this.lifetimeMs = Math.round(seconds * 1000);
    this.refreshMs = Math.max(50, Math.round(this.lifetimeMs / 5));
    this.log = log;
  }

  // A lobby room opened: the first starts the process's refresh.
  attach(room) {
    this.presence = matchMaker.presence;
    this.rooms.add(room);
    if (!this.timer) {
      this.timer = setInterval(() => this.refresh(), this.refreshMs);
      this.timer.unref();
    }
  }

  // The last lobby room gone (the process stops): its people are let go at once.
  detach(room) {
    this.rooms.delete(room);
    if (this.rooms.size === 0) {
      clearInterval(this.timer);
      this.timer = null;
      this.refresh();
    }
  }

  // `auth` from the lobby's onAuth: a signed-in player's { playerId, name }, or a guest, counted
  // once for all the tabs that give the same page id (`page`, its `player` option).
  joined(client, page) {
    const who = client.auth;
    const person = who?.playerId != null ? `p${who.playerId}${SEP}${who.name}`
      : validPlayer(page) ? `g${page}` : `s${client.sessionId}`;
    this.here.set(client.sessionId, person);
    client.send('online', this.shown);
    this.changed();
  }

  left(client) {
    if (this.here.delete(client.sessionId)) this.changed();
  }

  changed() {
    if (this.soon) return;
    this.soon = setTimeout(() => { this.soon = null; this.refresh(); }, SOON_MS);
  }

  // One refresh at a time: one asked for meanwhile runs after it, with what is here then.
  refresh() {
    if (this.running) return (this.again ||= this.running.then(() => { this.again = null; return this.refresh(); }));
    this.running = this.write().finally(() => { this.running = null; });
    return this.running;
  }

  async write() {
    if (!this.presence) return;
    const people = new Set(this.here.values());
    const redis = redisOf(this.presence);
    if (!redis) {
      const names = [...people].filter((p) => p[0] === 'p').map((p) => p.slice(p.indexOf(SEP) + 1)).sort();
      return this.show({ count: people.size, players: names.slice(0, MAX_NAMED), more: Math.max(0, names.length - MAX_NAMED) });
    }
    const entries = new Set([...people].map((p) => `${this.id}${SEP}${p}`));
    const gone = [...this.written].filter((e) => !entries.has(e));
    try {
      const [count, named, names] = await redis.eval(SYNC, KEYS.length, ...KEYS, this.lifetimeMs, entries.size,
                                                     ...entries, ...gone);
      this.written = entries;
      const players = names.map(String).sort();
      this.show({ count: Number(count), players, more: Math.max(0, Number(named) - players.length) });
    } catch (e) {
      this.log(`online: not refreshed: ${e.message}`);
    }
  }

  show(online) {
    const text = JSON.stringify(online);
    if (text === this.shownText) return;
    this.shownText = text;
    this.shown = online;
    for (const room of this.rooms) room.broadcast('online', online);
  }

  // The lobby client of a signed-in player on this process (by name, whatever its case).
  clientsOf(room, name) {
    const key = name.toLowerCase();
    return room.clients.filter((c) => c.auth?.playerId != null && c.auth.name.toLowerCase() === key);
  }
}

export const online = new OnlineNow();
