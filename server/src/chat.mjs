// A match's chat: the two players talk on one channel, the watchers on another, which a player
// sees only after asking for it (`chatWatchers` true). Messages are plain text: the server keeps
// what was sent (checked here) and pages show it as text. Guests send only the quick messages;
// signed-in players also their own words. Nothing of it goes into the match's log; the players'
// channel is kept with the archived match (chat-store.mjs), for its two players to read.
export const MAX_CHARS = 140;
export const QUICK = Object.freeze(['Good luck', 'Well played', 'Thanks', 'Rematch?']);
// A client sends at most BURST messages in any RATE_WINDOW_MS, and PER_MATCH in a match.
export const BURST = 5;
export const RATE_WINDOW_MS = 10000;
export const PER_MATCH = 100;
// The watchers together, whoever comes and goes, send at most this many in RATE_WINDOW_MS.
export const WATCHERS_BURST = 20;
// The messages a channel keeps in memory, for those who join later.
export const KEPT = 50;

export const ChatRefusal = Object.freeze({
  NotText: 'a chat message is a string',
  Empty: 'the message is empty',
  TooLong: `a chat message is at most ${MAX_CHARS} characters`,
  Characters: 'the message has control or invisible characters',
  Guest: `guests send only the quick messages: ${QUICK.join(', ')}`,
  Rate: 'too many messages: wait a few seconds',
  Spent: `a match takes at most ${PER_MATCH} messages of each client`,
  Switch: 'chatWatchers takes true or false',
});

// Control, format (zero-width, direction), private-use, unassigned and line-breaking characters,
// spaces other than the plain one, the invisible fillers that count as letters, and runs of
// combining marks that would pile over the text around them.
const INVISIBLE = /[\p{Cc}\p{Cf}\p{Co}\p{Cn}\p{Cs}\p{Zl}\p{Zp}\u115F\u1160\u3164\uFFA0\u2800\u180E]|[^\S ]|\p{M}{4}/u;

// The message as kept ({text}), or {refuse}.
export function checkText(value, guest) {
  if (typeof value !== 'string') return { refuse: ChatRefusal.NotText };
  // Bounded before anything looks at its characters.
  if (value.length > MAX_CHARS * 4) return { refuse: ChatRefusal.TooLong };
  const text = value.replace(/^ +| +$/g, '');
  if (text === '') return { refuse: ChatRefusal.Empty };
  if ([...text].length > MAX_CHARS) return { refuse: ChatRefusal.TooLong };
  if (INVISIBLE.test(text)) return { refuse: ChatRefusal.Characters };
  if (guest && !QUICK.includes(text)) return { refuse: ChatRefusal.Guest };
  return { text };
}

export class MatchChat {
  // `keep(message)` stores a players' message with the match (resolves; never throws).
  constructor({ keep = async () => {} } = {}) {
    this.keep = keep;
    this.chain = Promise.resolve();
    this.channels = { players: [], watchers: [] };
    this.sent = new Map();  // sender -> { times, count }
  }

  // `who`: { seat ('lime' | 'aqua' | null), guest, name } of the sender.
  say(room, client, value, who) {
    const refuse = (reason) => client.send('refused', { reason, about: 'chat' });
    const checked = checkText(value, who.guest);
    if (checked.refuse) return refuse(checked.refuse);
    // A player is counted by seat, so a new connection does not start a new count.
    const now = Date.now();
    const counts = [this.count(who.seat ?? client.sessionId, now)];
    if (!who.seat) counts.push(this.count('watchers', now));
    if (counts[0].count >= PER_MATCH) return refuse(ChatRefusal.Spent);
    if (counts[0].times.length >= BURST || counts[1]?.times.length >= WATCHERS_BURST) return refuse(ChatRefusal.Rate);
    for (const c of counts) {
      c.times.push(now);
      c.count += 1;
    }
    const channel = who.seat ? 'players' : 'watchers';
    // `guest` travels with the name: a guest may call itself what an account is called.
    const message = { channel, from: who.seat ?? 'watcher', name: who.name, guest: who.guest === true, text: checked.text, at: now };
    const kept = this.channels[channel];
    kept.push(message);
    if (kept.length > KEPT) kept.shift();
    const send = () => { for (const c of room.clients) if (this.hears(room, c, channel)) c.send('chat', message); };
    if (channel === 'watchers') return send();
    // A players' message is shown once the store has it (in the order they were sent).
    this.chain = this.chain.then(() => this.keep(message)).catch(() => {}).then(send);
  }

  count(sender, now) {
    const c = this.sent.get(sender) ?? { times: [], count: 0 };
    c.times = c.times.filter((t) => now - t < RATE_WINDOW_MS);
    this.sent.set(sender, c);
    return c;
  }

  hears(room, client, channel) {
    const seat = room.seatOf(client);
    return channel === 'players' ? seat !== null : seat === null || client.userData?.hearsWatchers === true;
  }

  // A client joined (or came back): the channel it hears so far.
  joined(room, client) {
    const channel = room.seatOf(client) ? 'players' : 'watchers';
    client.send('chatLog', { channel, messages: this.channels[channel] });
  }

  // A player opens (true) or closes (false) the watchers' channel.
  watchers(room, client, on) {
    if (typeof on !== 'boolean') return client.send('refused', { reason: ChatRefusal.Switch, about: 'chat' });
    const was = client.userData?.hearsWatchers === true;
    client.userData = { ...client.userData, hearsWatchers: on };
    // Their messages so far go once, as the channel opens: a switch pressed again costs nothing.
    if (on && !was && room.seatOf(client)) client.send('chatLog', { channel: 'watchers', messages: this.channels.watchers });
  }

  forget(client) {
    this.sent.delete(client.sessionId);
  }
}
