// The live lists: Colyseus's LobbyRoom, listing the public `match` rooms (open challenges and
// live matches) of every process, with the metadata each match room keeps up to date.
import { ErrorCode, LobbyRoom, ServerError, updateLobby } from '@colyseus/core';
import { guarded, hostile, isPlainObject } from './client-input.mjs';
import { answer, attachLobby, challenge, detachLobby, identifyLobby, leftLobby } from './direct-challenge.mjs';
import { online } from './presence.mjs';

export const LOBBY_NAME = 'lobby';
const LISTED_ROOM = 'match';
export const FILTER_MS = 1000;
// A listed room's entry changes at most this often.
export const LISTING_MS = 250;

// The realtime listing of `handler`'s rooms (Colyseus's enableRealtimeListing), with one change:
// every lobby client of every process hears each change of a room's entry, so the stream of
// joins and leaves (watchers come and go as often as they like, and the metadata counts them)
// changes a room's entry at most once in `everyMs`, the last one counted. Creation, visibility
// and the end are told at once.
export function listLive(handler, everyMs = LISTING_MS) {
  handler.realtimeListingEnabled = true;
  const last = new WeakMap(), soon = new WeakMap();
  const counted = (room) => {
    if (soon.has(room)) return;
    const wait = (last.get(room) ?? -Infinity) + everyMs - Date.now();
    const tell = () => { soon.delete(room); last.set(room, Date.now()); updateLobby(room); };
    if (wait <= 0) return tell();
    const t = setTimeout(tell, wait);
    t.unref();
    soon.set(room, t);
  };
  for (const event of ['create', 'lock', 'unlock']) handler.on(event, (room) => updateLobby(room));
  // A room's metadata follows its watchers' count too.
  handler.on('metadata-change', counted);
  handler.on('join', counted);
  handler.on('leave', (room, _, willDispose) => { if (!willDispose) counted(room); });
  handler.on('visibility-change', (room, visible) => updateLobby(room, visible));
  handler.on('dispose', (room) => { clearTimeout(soon.get(room)); soon.delete(room); updateLobby(room, true); });
  return handler;
}

// A match room's entry: what the page shows under "Open challenges" (kind 'challenge') or
// "Live matches" (kind 'match').
export function listing({ kind, timeControl, goalsToWin, limeName, aquaName, limeGoals, aquaGoals, watchers,
                          rated, limeGuest, aquaGuest }) {
  return { kind, timeControl, goalsToWin, limeName, aquaName, limeGoals, aquaGoals, watchers, rated, limeGuest, aquaGuest };
}

// A message or filter with a prototype key is no message: ignored, as anything else a lobby
// does not read.
export class MatchList extends guarded(LobbyRoom) {
  // Enough for a lobby: a page sends an occasional filter, challenge or answer.
  maxMessagesPerSecond = 10;

  // A filter is answered with the whole list it lets through, which a short message may make
  // as long as every listed match: a client's filters are answered at most once a second, the
  // last one sent within the second when it is over.
  onMessage(type, ...rest) {
    if (type !== 'filter') return super.onMessage(type, ...rest);
    const answer = rest.pop();
    return super.onMessage(type, ...rest, (client, filter) => {
      const f = client.filtering ??= { at: -Infinity, pending: false, filter: undefined };
      f.filter = filter;
      if (f.pending) return;
      const wait = f.at + FILTER_MS - Date.now();
      const run = () => { f.pending = false; f.at = Date.now(); answer(client, f.filter); };
      if (wait <= 0) return run();
      f.pending = true;
      this.clock.setTimeout(run, wait);
    });
  }

  // Who is online, and who may be challenged by name, comes from the session cookie.
  static async onAuth(token, options, context) {
    if (hostile(options)) throw new ServerError(ErrorCode.APPLICATION_ERROR, 'No such option.');
    return identifyLobby(context?.headers);
  }

  async onCreate(options) {
    await super.onCreate({});
    online.attach(this);
    await attachLobby(this);
    // A challenge to a player by name, and its answer (direct-challenge.mjs).
    const failed = (client) => () => client.send('challengeRefused', { to: '', reason: 'The server failed; try again.' });
    this.onMessage('challenge', (client, m) => challenge(this, client, m).catch(failed(client)));
    this.onMessage('challengeAnswer', (client, m) => answer(this, client, m).catch(failed(client)));
    // Anything else is ignored, and not logged line by line.
    this.onMessage('*', () => {});
  }

  onJoin(client, options) {
    super.onJoin(client, isPlainObject(options) && isPlainObject(options.filter) ? { filter: options.filter } : {});
    online.joined(client, isPlainObject(options) ? options.player : undefined);
  }

  onLeave(client) {
    super.onLeave(client);
    online.left(client);
    leftLobby(client);
  }

  onDispose() {
    super.onDispose();
    online.detach(this);
    detachLobby(this);
  }

  filterItemsForClient(options) {
    return this.rooms.filter((room) => this.filterItemForClient(room, options?.filter));
  }

  // Only match rooms are listed, whatever a client asks for (the queues are public rooms
  // too, so that joinOrCreate finds them); a filter that is not a plain object is no filter.
  filterItemForClient(room, filter) {
    if (room.name !== LISTED_ROOM) return false;
    if (!isPlainObject(filter)) return true;
    if (filter.metadata !== undefined) {
      if (!isPlainObject(filter.metadata)) return false;
      for (const field in filter.metadata) {
        if (room.metadata?.[field] !== filter.metadata[field]) return false;
      }
    }
    return true;
  }
}
