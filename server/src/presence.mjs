// Who is online: every page keeps a connection to the lobby room, so the lobby's clients are the
// people online. Each process writes a summary of its own lobby clients into the Colyseus
// presence (Redis when processes share one) under a key that expires unless renewed, and reads
// every process's summary back: a process that dies drops out within SUMMARY_TTL_S. The lobby
// rooms send their clients `online` { count, players, more } when it changes.
import { randomBytes } from 'node:crypto';
import { matchMaker } from '@colyseus/core';
import { validPlayer } from './identity.mjs';

// The signed-in players named in the list; more are counted, not named.
export const MAX_NAMED = 100;
const PROCESSES = 'corvanta:online';
const summaryKey = (id) => `corvanta:online:${id}`;
export const REFRESH_MS = 2000;
const SUMMARY_TTL_S = 10;
// Changes of this process are written out this soon, so a page sees its own arrival quickly.
const SOON_MS = 50;

export class OnlineNow {
  constructor({ refreshMs = REFRESH_MS, log = console.log } = {}) {
    this.id = randomBytes(8).toString('hex');
    this.refreshMs = refreshMs;
    this.log = log;
    this.presence = null;
    this.here = new Map();   // session id -> { key, name }: one person per signed-in player, else per page
    this.rooms = new Set();  // lobby rooms of this process, told of every change
    this.shown = { count: 0, players: [], more: 0 };
    this.shownText = '';
    this.timer = null;
    this.soon = null;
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

  detach(room) {
    this.rooms.delete(room);
    if (this.rooms.size === 0) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  // `auth` from the lobby's onAuth: a signed-in player's { playerId, name }, or a guest, counted
  // once for all the tabs that give the same page id (`page`, its `player` option).
  joined(client, page) {
    const who = client.auth;
    const player = who?.playerId != null;
    const key = player ? `p${who.playerId}` : validPlayer(page) ? `g${page}` : `s${client.sessionId}`;
    this.here.set(client.sessionId, { key, name: player ? who.name : null });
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

  summary() {
    const people = new Map();
    for (const { key, name } of this.here.values()) people.set(key, name);
    const names = [...new Set([...people.values()].filter((n) => n !== null))].sort();
    return { count: people.size, names: names.slice(0, MAX_NAMED), named: names.length };
  }

  async refresh() {
    if (!this.presence) return;
    try {
      await this.presence.setex(summaryKey(this.id), JSON.stringify(this.summary()), SUMMARY_TTL_S);
      await this.presence.sadd(PROCESSES, this.id);
      let count = 0, named = 0;
      const names = new Set();
      for (const id of await this.presence.smembers(PROCESSES)) {
        const text = await this.presence.get(summaryKey(id));
        if (!text) {
          await this.presence.srem(PROCESSES, id);  // its process is gone
          continue;
        }
        const s = JSON.parse(text);
        count += s.count;
        named += s.named;
        for (const n of s.names) names.add(n);
      }
      const players = [...names].sort().slice(0, MAX_NAMED);
      this.show({ count, players, more: Math.max(0, named - players.length) });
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
