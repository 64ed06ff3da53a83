// The live lists: Colyseus's LobbyRoom, listing the public `match` rooms (open challenges and
// live matches) of every process, with the metadata each match room keeps up to date.
import { ErrorCode, LobbyRoom, ServerError } from '@colyseus/core';
import { guarded, hostile, isPlainObject } from './client-input.mjs';

export const LOBBY_NAME = 'lobby';
const LISTED_ROOM = 'match';

// A match room's entry: what the page shows under "Open challenges" (kind 'challenge') or
// "Live matches" (kind 'match').
export function listing({ kind, timeControl, goalsToWin, limeName, aquaName, limeGoals, aquaGoals, watchers,
                          rated, limeGuest, aquaGuest }) {
  return { kind, timeControl, goalsToWin, limeName, aquaName, limeGoals, aquaGoals, watchers, rated, limeGuest, aquaGuest };
}

// A filter with a prototype key is no filter: ignored, as anything else a lobby does not read.
export class MatchList extends guarded(LobbyRoom) {
  // Enough for a lobby: a page sends nothing but an occasional filter.
  maxMessagesPerSecond = 10;

  static async onAuth(token, options) {
    if (hostile(options)) throw new ServerError(ErrorCode.APPLICATION_ERROR, 'No such option.');
    return true;
  }

  onCreate(options) {
    return super.onCreate({});
  }

  onJoin(client, options) {
    super.onJoin(client, isPlainObject(options) && isPlainObject(options.filter) ? { filter: options.filter } : {});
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
