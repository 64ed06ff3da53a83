// The people around a match, as clients see them: the end of a match (Rematch, resignation), the
// chat of players and of watchers, challenges to a player by name, and who is online. Real server
// processes on 127.0.0.1, the durations from the environment.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ChatRefusal, MAX_CHARS } from '../src/chat.mjs';
import { ChallengeRefusal } from '../src/direct-challenge.mjs';
import { RematchRefusal } from '../src/rematch.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { Client, freePort, matchLines, nativeTrace, startRedis, startServer, until, watch } from './helpers.mjs';

const ENV = { CORVANTA_TIME_CONTROLS: '0.02+1,3+5', CORVANTA_SIGNIN_TRIES: '1000', CORVANTA_JOINS_PER_MINUTE: '100000',
              CORVANTA_REMATCH_SECONDS: '60' };
let server;
before(async () => { server = await startServer(ENV); });
after(async () => { await server?.stop(); });

let count = 0;
const unique = (name) => `${name}${++count}${process.pid % 1000}`;
const pageId = () => `page-${unique('x')}-${process.pid}`;
const RALLY = matchLines('two_player_rally_16.txt');

async function signUp(name = unique('P'), url = server.url) {
  const res = await fetch(`${url}/api/signup`, { method: 'POST', headers: { 'content-type': 'application/json', origin: url },
                                                         body: JSON.stringify({ name, password: 'correct horse' }) });
  assert.equal(res.status, 201, await res.text());
  return { name, cookie: res.headers.get('set-cookie').split(';')[0] };
}
const sdk = (who, url = server.url) => new Client(url, who?.cookie ? { headers: { cookie: who.cookie } } : undefined);
// Every message of the types the tests read, kept by type.
const TYPES = ['chat', 'chatLog', 'online', 'challenged', 'challengeSent', 'challengeRefused', 'challengeDeclined',
               'challengeMatch', 'challengeGone'];
function collect(room) {
  watch(room);
  for (const type of TYPES.filter((t) => !(t in room.got))) {
    room.got[type] = [];
    room.onMessage(type, (m) => room.got[type].push(m));
  }
  for (const type of ['rooms', '+', '-']) room.onMessage(type, () => {});
  return room;
}
const enter = async (who, how, ...args) => collect(await sdk(who)[how](...args));
const api = (path, who) => fetch(`${server.url}${path}`, { headers: who?.cookie ? { cookie: who.cookie } : {} });

// An invite between `a` (lime) and `b` (aqua); signed-in accounts or guests ({ guest: name }).
async function invite(a, b, options = {}) {
  const lime = await enter(a, 'create', 'match', { name: a.name ?? a.guest, player: pageId(), ...options });
  const aqua = await enter(b, 'joinById', lime.roomId, { name: b.name ?? b.guest, player: pageId(), ...options });
  await until(() => lime.got.log.length && aqua.got.log.length && lime.state.aquaConnected, 'both seated');
  await until(() => lime.got.log.some((l) => l.key), 'the match kept');
  return { lime, aqua };
}
const refusedWith = (room, reason) => until(() => room.got.refused.find((r) => r.reason === reason), `the refusal "${reason}"`);
const ended = (room) => until(() => room.got.ended[0], 'the end of the match');
const leaveAll = (...rooms) => Promise.all(rooms.map((r) => r.connection.isOpen && r.leave().catch(() => {})));

describe('the end of a match', () => {
  test('a match ended on time stays open: Rematch during play is refused, after the end both presses open the next one swapped, with the same settings', async () => {
    const [ann, bob] = [await signUp(), await signUp()];
    const { lime, aqua } = await invite(ann, bob, { timeControl: '0.02+1', goalsToWin: 3, rated: true });
    assert.equal(lime.state.rated, true);
    lime.send('rematch');
    await refusedWith(lime, RematchRefusal.InPlay);
    assert.equal(aqua.state.limeRematch, false);
    lime.send('input', RALLY[0]);
    const end = await ended(aqua);
    assert.equal(end.how, 'time');
    assert.ok(end.ratings.aqua.after > end.ratings.aqua.before, 'the rated result moved the ratings');
    // The room waits for the rematch; one offer is shown to the other side.
    lime.send('rematch');
    await until(() => aqua.state.limeRematch, 'lime\'s offer shown to aqua');
    assert.equal(aqua.got.rematch.length, 0);
    aqua.send('rematch');
    await until(() => lime.got.rematch.length && aqua.got.rematch.length, 'the rematch');
    const [a, b] = [lime.got.rematch[0], aqua.got.rematch[0]];
    assert.equal(a.room, b.room);
    assert.deepEqual([a.seat, b.seat], ['aqua', 'lime']);
    await leaveAll(lime, aqua);
    const nextAqua = await enter(ann, 'joinById', a.room, { key: a.key });
    const nextLime = await enter(bob, 'joinById', b.room, { key: b.key });
    await until(() => nextLime.got.log.length && nextAqua.got.log.length && nextLime.state.aquaConnected, 'the next match');
    await until(() => nextLime.state.rated, 'the rematch rated');
    const s = nextLime.state;
    assert.deepEqual([nextLime.got.log[0].seat, nextAqua.got.log[0].seat, s.limeName, s.aquaName, s.timeControl, s.goalsToWin],
                     ['lime', 'aqua', bob.name, ann.name, '0.02+1', 3]);
    await leaveAll(nextLime, nextAqua);
  });

  test('Resign: the other side wins, kept and rated as any result; refused to watchers and after the end; no rematch with a player who left', async () => {
    const [ann, bob] = [await signUp(), await signUp()];
    const { lime, aqua } = await invite(ann, bob, { rated: true });
    const watcher = await enter(null, 'joinById', lime.roomId, { watch: true });
    await until(() => watcher.got.log.length, 'the watcher in');
    watcher.send('resign');
    await refusedWith(watcher, 'watchers do not play');
    lime.send('input', RALLY[0]);
    await until(() => aqua.got.input.length, 'the input');
    aqua.send('resign');
    const end = await ended(lime);
    assert.deepEqual([end.reason, end.winner, end.how], ['Aqua resigned: lime wins.', 'lime', 'resign']);
    assert.ok(end.ratings.lime.after > end.ratings.lime.before && end.ratings.aqua.after < end.ratings.aqua.before);
    const kept = await (await api(`/api/matches/${lime.roomId}`)).json();
    assert.deepEqual([kept.winner, kept.reason, kept.lime.ratingAfter], ['lime', 'resign', end.ratings.lime.after]);
    lime.send('resign');
    await refusedWith(lime, 'the match is over');
    // The room holds no game any more, but a latecomer still gets the match and its picture.
    const late = await enter(null, 'joinById', lime.roomId, { watch: true });
    const log = await until(() => late.got.log[0], 'the latecomer\'s log');
    assert.deepEqual([log.lines, log.hash], [['key F2', lime.got.input[0].line], nativeTrace(`key F2\n${lime.got.input[0].line}\n`).at(-1).picture]);
    await late.leave();
    await aqua.leave();
    await until(() => !lime.state.aquaConnected, 'aqua gone');
    lime.send('rematch');
    await refusedWith(lime, RematchRefusal.Gone);
    await leaveAll(lime, watcher);
  });
});

describe('chat', () => {
  test('players talk on their own channel: length, characters, markup kept as text, guests\' quick messages, the rate; watchers apart; kept for the players only', async () => {
    const ann = await signUp();
    const { lime, aqua } = await invite(ann, { guest: 'Aqua Guest' });
    const watcher = await enter(null, 'joinById', lime.roomId, { watch: true, name: 'Wat Cher', player: pageId() });
    await until(() => watcher.got.chatLog.length, 'the watcher\'s chat log');
    const says = [
      ['<b>hi</b> & <img src=x onerror=alert(1)>', null],
      ['x'.repeat(MAX_CHARS), null],
      ['x'.repeat(MAX_CHARS + 1), ChatRefusal.TooLong],
      ['   ', ChatRefusal.Empty],
      ['bell\u0007', ChatRefusal.Characters],
      ['zero\u200bwidth', ChatRefusal.Characters],
      ['right\u202eto left', ChatRefusal.Characters],
      ['two\nlines', ChatRefusal.Characters],
      [{ text: 'hi' }, ChatRefusal.NotText],
    ];
    for (const [text, refusal] of says) {
      const before = lime.got.refused.length;
      lime.send('chat', text);
      if (refusal) assert.equal((await until(() => lime.got.refused[before], 'the refusal')).reason, refusal, String(text));
    }
    await until(() => aqua.got.chat.length === 2, 'the two messages');
    assert.deepEqual(aqua.got.chat.map((m) => [m.from, m.name, m.text]),
                     [['lime', ann.name, says[0][0]], ['lime', ann.name, says[1][0]]]);
    // A guest: the quick messages only, at most five in a few seconds.
    aqua.send('chat', 'hello there');
    await refusedWith(aqua, ChatRefusal.Guest);
    for (const text of ['Good luck', 'Thanks', 'Thanks', 'Well played', 'Rematch?', 'Thanks']) aqua.send('chat', text);
    await refusedWith(aqua, ChatRefusal.Rate);
    await until(() => lime.got.chat.length === 7, 'aqua\'s five messages');
    // The watchers' channel: players hear it only once they open it.
    watcher.send('chat', 'Good luck');
    await until(() => watcher.got.chat.length === 1, 'the watcher\'s own message');
    watcher.send('chat', 'free words');
    await refusedWith(watcher, ChatRefusal.Guest);
    assert.deepEqual(watcher.got.chat.map((m) => [m.channel, m.from, m.name]), [['watchers', 'watcher', 'Wat Cher']]);
    lime.send('chatWatchers', true);
    await until(() => lime.got.chatLog.find((l) => l.channel === 'watchers' && l.messages.length === 1), 'the watchers\' chat, opened');
    assert.ok(lime.got.chat.every((m) => m.channel === 'players') && aqua.got.chatLog.every((l) => l.channel === 'players'));
    // Kept with the match, apart from its log, for its signed-in player only.
    const chat = await until(async () => {
      const r = await (await api(`/api/matches/${lime.roomId}/chat`, ann)).json();
      return r.messages?.length === 7 && r;
    }, 'the kept chat');
    assert.deepEqual(chat.messages.slice(0, 2).map((m) => m.text), [says[0][0], says[1][0]]);
    const match = await (await api(`/api/matches/${lime.roomId}`)).json();
    assert.ok(!JSON.stringify(match.log).includes('Good luck'));
    assert.equal((await api(`/api/matches/${lime.roomId}/chat`)).status, 401);
    assert.equal((await api(`/api/matches/${lime.roomId}/chat`, await signUp())).status, 403);
    assert.equal((await api('/api/matches/NOSUCH/chat', ann)).status, 404);
    await leaveAll(lime, aqua, watcher);
  });
});

describe('challenges to a player', () => {
  test('refused: to oneself, to nobody, from a guest, with bad fields or a key of the prototype, a second one waiting; declined for a player not online', async () => {
    const [ann, bob] = [await signUp(), await signUp()];
    const lobby = await enter(ann, 'joinOrCreate', 'lobby');
    const guest = await enter(null, 'joinOrCreate', 'lobby');
    const cases = [
      [guest, { to: bob.name }, ChallengeRefusal.SignIn],
      [lobby, { to: ann.name.toUpperCase() }, ChallengeRefusal.Self],
      [lobby, { to: 'Nobody Here' }, ChallengeRefusal.NoSuchPlayer],
      [lobby, { to: '<script>' }, ChallengeRefusal.NoSuchPlayer],
      [lobby, { to: bob.name, timeControl: '9+9' }, ChallengeRefusal.TimeControl],
      [lobby, { to: bob.name, goalsToWin: 2 }, ChallengeRefusal.GoalsToWin],
      [lobby, { to: bob.name, extra: 1 }, ChallengeRefusal.Payload],
      [lobby, JSON.parse(`{"to": "${bob.name}", "__proto__": {"rated": false}}`), ChallengeRefusal.Payload],
      [lobby, 'Bob', ChallengeRefusal.Payload],
    ];
    for (const [room, payload, reason] of cases) {
      const n = room.got.challengeRefused.length;
      room.send('challenge', payload);
      assert.equal((await until(() => room.got.challengeRefused[n], 'the refusal')).reason, reason, JSON.stringify(payload));
    }
    const n = lobby.got.challengeRefused.length;
    lobby.send('challenge', { to: bob.name, timeControl: '3+5' });
    lobby.send('challenge', { to: bob.name, timeControl: '3+5' });
    assert.equal((await until(() => lobby.got.challengeRefused[n], 'the second refused')).reason, ChallengeRefusal.Waiting);
    const declined = await until(() => lobby.got.challengeDeclined[0], 'the challenge declined');
    assert.match(declined.reason, new RegExp(`${bob.name} is not online`));
    await leaveAll(lobby, guest);
  });

  test('an online player sees it at once, declines it or accepts it: both enter one match', async () => {
    const [carla, dan] = [await signUp('Carla'), await signUp()];
    const c = await enter(carla, 'joinOrCreate', 'lobby');
    const d = await enter(dan, 'joinOrCreate', 'lobby');
    await until(() => d.got.online.at(-1)?.players.includes(carla.name), 'Carla online for Dan');
    c.send('challenge', { to: dan.name, timeControl: '3+5', goalsToWin: 3 });
    const offer = await until(() => d.got.challenged[0], 'the challenge shown');
    assert.equal(offer.text, 'Carla challenges you: 3 min + 5 s, 3 goals to win');
    d.send('challengeAnswer', { id: offer.id, accept: false });
    assert.match((await until(() => c.got.challengeDeclined[0], 'declined')).reason, /declined your challenge/);
    d.send('challengeAnswer', { id: offer.id, accept: true });
    await until(() => d.got.challengeGone[0], 'an answered challenge is gone');
    c.send('challenge', { to: dan.name, timeControl: '3+5', goalsToWin: 3 });
    const again = await until(() => d.got.challenged[1], 'the second challenge');
    d.send('challengeAnswer', { id: again.id, accept: true });
    const [cm, dm] = await until(() => c.got.challengeMatch[0] && d.got.challengeMatch[0] && [c.got.challengeMatch[0], d.got.challengeMatch[0]], 'the match');
    assert.equal(cm.room, dm.room);
    assert.deepEqual([cm.seat, dm.seat].sort(), ['aqua', 'lime']);
    const mc = await enter(carla, 'joinById', cm.room, { key: cm.key });
    const md = await enter(dan, 'joinById', dm.room, { key: dm.key });
    await until(() => mc.got.log.length && md.got.log.length && mc.state.limeConnected && mc.state.aquaConnected, 'both in');
    assert.deepEqual([mc.got.log[0].seat, mc.state[`${cm.seat}Name`], mc.state.timeControl, mc.state.goalsToWin],
                     [cm.seat, carla.name, '3+5', 3]);
    await leaveAll(mc, md, c, d);
  });
});

test('who is online: the lobby counts its people (a page\'s tabs once) and names the signed-in ones, as they come and go', async () => {
  const eve = await signUp();
  const page = pageId();
  const first = await enter(null, 'joinOrCreate', 'lobby', { player: page });
  const now = () => first.got.online.at(-1);
  await until(() => now()?.count === 1, 'the guest alone online');
  assert.deepEqual(now().players, []);
  // A second tab of the same page, then Eve: the count that names Eve came after both joined.
  const tab = await enter(null, 'joinOrCreate', 'lobby', { player: page });
  const signed = await enter(eve, 'joinOrCreate', 'lobby');
  await until(() => now().players.includes(eve.name), 'Eve online');
  assert.equal(now().count, 2);
  await leaveAll(signed, tab);
  await until(() => now().count === 1 && now().players.length === 0, 'Eve gone');
  await first.leave();
});

test('two processes sharing one redis-server: one count of people across both, a challenge made on one reaches a player on the other, a killed process drops out', async () => {
  const redis = await startRedis();
  const data = mkdtempSync(joinPath(tmpdir(), 'corvanta-social-'));
  const servers = [];
  try {
    for (const port of [await freePort(), await freePort()]) {
      servers.push(await startServer({ ...ENV, PORT: String(port), REDIS_URL: redis.url, PUBLIC_ADDRESS: `127.0.0.1:${port}`,
                                       CORVANTA_DATA: joinPath(data, 'shared.sqlite'), CORVANTA_ONLINE_SECONDS: '1' }));
    }
    const [fay, gus] = [await signUp(unique('Fay'), servers[0].url), await signUp(unique('Gus'), servers[1].url)];
    // A lobby of `who` asked of process `s`, and the process it opened on (its public address):
    // the matchmaker may open it on any process.
    const address = (s) => `127.0.0.1:${s.port}`;
    const lobbyOf = async (who, s, options) => {
      const client = sdk(who, s.url);
      let at = null;
      const consume = client.consumeSeatReservation.bind(client);
      client.consumeSeatReservation = (reservation, ...rest) => { at = reservation.publicAddress; return consume(reservation, ...rest); };
      const room = collect(await client.create('lobby', options));
      return { room, at };
    };
    // One on process `s`: the matchmaker opens a room on the process with the fewest as the
    // processes last told each other (once a second), so one opened elsewhere is left and asked
    // for again until the counts have caught up.
    const lobbyOn = (who, s, options) => until(async () => {
      const { room, at } = await lobbyOf(who, s, options);
      if (at === address(s)) return room;
      await room.leave();
      return null;
    }, `a lobby on ${address(s)}`);
    const { room: g, at } = await lobbyOf(gus, servers[1]);
    const [kept, doomed] = address(servers[0]) === at ? [servers[1], servers[0]] : [servers[0], servers[1]];
    // Fay and a guest's page each on both processes: each is one person.
    const f = await lobbyOn(fay, kept);
    const f2 = await lobbyOn(fay, doomed);
    const page = pageId();
    const tabs = [await lobbyOn(null, kept, { player: page }), await lobbyOn(null, doomed, { player: page })];
    const both = { count: 3, players: [fay.name, gus.name].sort(), more: 0 };
    for (const room of [f, g, f2]) await until(() => isDeepStrictEqual(room.got.online.at(-1), both), 'one count, the same on both');
    f.send('challenge', { to: gus.name, timeControl: '3+5' });
    const offer = await until(() => g.got.challenged[0], 'the challenge across processes');
    g.send('challengeAnswer', { id: offer.id, accept: true });
    const [fm, gm] = await until(() => f.got.challengeMatch[0] && g.got.challengeMatch[0] && [f.got.challengeMatch[0], g.got.challengeMatch[0]], 'the match');
    assert.equal(fm.room, gm.room);
    const mf = collect(await sdk(fay, servers[0].url).joinById(fm.room, { key: fm.key }));
    const mg = collect(await sdk(gus, servers[1].url).joinById(gm.room, { key: gm.key }));
    await until(() => mf.state.limeConnected && mf.state.aquaConnected, 'both in the match');
    await leaveAll(mf, mg);
    // Renewed all along (each process's entries live a second): nobody was ever counted twice.
    for (const room of [f, g, f2]) assert.ok(room.got.online.every((o) => o.count <= 3), JSON.stringify(room.got.online));
    // Gus's process killed: its people drop out, Fay and the guest stay (they are on the other too).
    doomed.process.kill('SIGKILL');
    await doomed.exited;
    await until(() => isDeepStrictEqual(f.got.online.at(-1), { count: 2, players: [fay.name], more: 0 }), `Gus gone, Fay and the guest still online: ${JSON.stringify(f.got.online.at(-1))}`);
    await leaveAll(tabs[0]);
    await until(() => f.got.online.at(-1).count === 1, 'the guest gone');
    await leaveAll(f);
  } finally {
    for (const s of servers) await s.stop();
    await redis.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
