// A room that no longer holds its match (the store refused its write: the match was opened again
// in another process while this one was cut off) must not stand in for the room that holds it
// now. Both have the match's code as their room id, so the old room must never write its listing
// over the new one's, nor remove it as it closes; and a process whose Redis comes back asks the
// store, for each of its rooms, whether it still holds its match before it lists them again.

// The match rooms open in this process.
export const openRooms = new Set();
let checking = false;

// True while the rooms are being checked, after Redis came back: matchmaking waits for it.
export const checkingRooms = () => checking;

const stale = (room) => room?.records?.superseded || (checking && room?.unchecked);

// The shared room list (Redis's `roomcaches`) as the rooms of this process write it: a listing
// another process made for the same room id is never written over nor removed from here (one
// script, so nothing comes between the look and the write), and a room that lost its match
// writes nothing at all. A room's first listing (`persist(listing, true)`: a room made, or one
// Colyseus lists again because it was missing) is written as it always was.
const LISTINGS = 'roomcaches';
const OWN_WRITE = `local v = redis.call('hget', KEYS[1], ARGV[1])
if v and cjson.decode(v).processId ~= ARGV[2] then return 0 end
if ARGV[3] == '' then return redis.call('hdel', KEYS[1], ARGV[1]) end
redis.call('hset', KEYS[1], ARGV[1], ARGV[3])
return 1`;

// `driver` a RedisDriver, `localRoom(id)` Colyseus's getLocalRoomById, `processId` this one's.
export function guardListings(driver, localRoom, processId) {
  const redis = driver._client;
  const own = (id, json) => redis.eval(OWN_WRITE, 1, LISTINGS, id, processId(), json).then((n) => n > 0);
  const persist = driver.persist.bind(driver);
  driver.persist = (listing, create = false) => {
    if (!listing?.roomId || stale(localRoom(listing.roomId))) return Promise.resolve(false);
    return create ? persist(listing, create) : own(listing.roomId, JSON.stringify(listing));
  };
  driver.update = (listing, operations) => {
    if (!listing?.roomId || stale(localRoom(listing.roomId))) return Promise.resolve(false);
    for (const [field, value] of Object.entries(operations.$set ?? {})) listing[field] = value;
    for (const [field, value] of Object.entries(operations.$inc ?? {})) listing[field] += value;
    return own(listing.roomId, JSON.stringify(listing));
  };
  driver.remove = (id) => (typeof id !== 'string' || stale(localRoom(id)) ? Promise.resolve(false) : own(id, ''));
}

// Before this process's rooms are listed again: every room whose match the store holds by
// another number now stops (match-room.mjs's superseded()). A store out of reach leaves the rooms
// as they are: their next write finds out.
export async function checkHolders(archive, report = console.error) {
  checking = true;
  try {
    await Promise.all([...openRooms].map(async (room) => {
      const records = room.records;
      if (!records?.kept || records.superseded) return;
      try {
        const holder = await archive.holderOf(records.code);
        if (holder != null && holder !== records.holder) records.lost({ superseded: true });
      } catch (e) {
        report(`room ${records.code}: its holder not checked: ${e.message}`);
      }
    }));
  } finally {
    for (const room of openRooms) room.unchecked = false;
    checking = false;
  }
}

// Redis went away: until the check, the rooms of this process may be stale.
export function uncheckAll() {
  for (const room of openRooms) room.unchecked = true;
}
