// One process of the load benchmark's bots (forked by bench-online.mjs, which it answers over
// IPC): both bots of each of its matches, lean clients on real WebSockets. A match's two bots
// live in the same process, so that the time from one's send to the other's receipt is read on
// one clock.
//   {do: 'open', matches: [{create, join}]}  opens them          -> {did: 'opened', matches, failed}
//   {do: 'play', seconds}                    plays, then drains  -> {did: 'played', latencies, ...}
//   {do: 'check', core, assets}              compares every log  -> {did: 'checked', agree, disagree, first}
//   {do: 'leave'}                            leaves and exits    -> {did: 'left'}
import { LeanClient } from './lean-client.mjs';
import { loadCore } from '../src/game-core.mjs';

const OPENING = 10;       // matches opened at once by this process
const DRAIN_MS = 10000;   // the longest wait for the last answers after play stops
const KEYS = ['key Left', 'key Right', 'key Up', 'key Down', 'key Left', 'key Right', 'key Up', 'key Down',
              'key Enter', 'key Enter', 'key Enter', 'key Space'];

// A deterministic random source per process, so that runs are comparable.
let seed = 12345 + 7919 * Number(process.env.CORVANTA_BOTS_INDEX || 0);
const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const matches = [];
let latencies = [];
let playing = false;

function randomLine() {
  if (random() < 0.15) {
    return `down left ${320 + 16 * Math.floor(random() * 9 - 4)} ${224 + 16 * Math.floor(random() * 9 - 4)}`;
  }
  return KEYS[Math.floor(random() * KEYS.length)];
}

async function openOne({ create, join }) {
  const lime = await LeanClient.create(create, 'match');
  const aqua = await LeanClient.joinById(join, lime.roomId);
  const m = { bots: { lime, aqua }, lines: { lime: [], aqua: [] }, hash: { lime: null, aqua: null },
              toMove: 'lime', pending: null, sent: 0, answered: 0, refused: 0, log: null, closed: 0 };
  for (const side of ['lime', 'aqua']) {
    const bot = m.bots[side];
    bot.onMessage('log', (msg) => {
      if (side === 'lime') m.log = msg;
      if (msg.lines.length === 1) m.toMove = msg.toMove;
    });
    bot.onMessage('refused', () => {
      if (m.pending?.side === side) {
        m.refused += 1;
        m.pending = null;
      }
    });
    bot.onMessage('input', (msg) => {
      m.lines[side].push(msg.line);
      // Only the lines that end a turn carry a hash.
      if (msg.hash) m.hash[side] = { seq: msg.seq, hash: msg.hash };
      if (m.pending && side !== m.pending.side) {
        latencies.push(performance.now() - m.pending.at);
        m.answered += 1;
        m.toMove = msg.toMove;
        m.pending = null;
      }
    });
    bot.onClose = () => { m.closed += 1; };
  }
  matches.push(m);
}

async function open(list) {
  let failed = 0, firstError = null;
  for (let i = 0; i < list.length; i += OPENING) {
    const results = await Promise.allSettled(list.slice(i, i + OPENING).map(openOne));
    for (const r of results) {
      if (r.status === 'rejected') {
        failed += 1;
        firstError ??= r.reason.message;
      }
    }
  }
  return { did: 'opened', matches: matches.length, failed, firstError };
}

// Each match's mover sends about once a second (0.5 to 1.5 s apart), one input in flight.
async function play(seconds) {
  latencies = [];
  const counts = matches.map((m) => [m.sent, m.answered, m.refused]);
  playing = true;
  for (const m of matches) {
    const tick = () => {
      if (!playing) return;
      if (!m.pending && !m.closed) {
        m.pending = { side: m.toMove, at: performance.now() };
        m.sent += 1;
        m.bots[m.toMove].send('input', randomLine());
      }
      setTimeout(tick, 500 + random() * 1000);
    };
    setTimeout(tick, random() * 1000);
  }
  await sleep(seconds * 1000);
  playing = false;
  const end = Date.now() + DRAIN_MS;
  while (matches.some((m) => m.pending) && Date.now() < end) await sleep(20);
  const sum = (k) => matches.reduce((n, m, i) => n + m[['sent', 'answered', 'refused'][k]] - counts[i][k], 0);
  return { did: 'played', latencies, sent: sum(0), answered: sum(1), refused: sum(2),
           unanswered: matches.filter((m) => m.pending).length, closed: matches.filter((m) => m.closed).length };
}

// Every match: the room's log (asked for again) is what both bots got, replaying it gives the
// log's hash, and the last hash sent with a line is the picture's after that line.
async function check(corePath, assetsDir) {
  for (const m of matches) m.bots.lime.send('log');
  const end = Date.now() + DRAIN_MS;
  while (matches.some((m) => !m.log || m.log.lines.length !== m.lines.lime.length + 1) && Date.now() < end) await sleep(20);
  const core = await loadCore(corePath, assetsDir);
  // The hash after the first `count` lines of the log (its first, key F2, is the game's start).
  const hashAfter = (lines, count) => {
    const g = core.newGame();
    g.replay(lines.slice(1, count).join('\n'));
    const h = g.pictureHash();
    g.free();
    return h;
  };
  let agree = 0, disagree = 0, first = null;
  for (const m of matches) {
    const room = m.log, sent = m.hash.lime;
    let why = null;
    if (!room) why = 'no log';
    else if (room.lines.slice(1).join('\n') !== m.lines.lime.join('\n')) why = 'lime\'s lines differ from the room\'s';
    else if (m.lines.aqua.join('\n') !== m.lines.lime.join('\n')) why = 'the bots got different lines';
    else if (sent?.hash !== m.hash.aqua?.hash) why = 'the bots got different hashes';
    else if (hashAfter(room.lines, room.lines.length) !== room.hash) why = 'the replayed log ends on another hash than the room\'s';
    else if (sent && hashAfter(room.lines, sent.seq) !== sent.hash) why = `the hash sent with line ${sent.seq} is not the picture's after it`;
    if (why) {
      disagree += 1;
      first ??= `room ${m.bots.lime.roomId}: ${why}`;
    } else {
      agree += 1;
    }
  }
  return { did: 'checked', agree, disagree, first };
}

process.on('disconnect', () => process.exit(0));
process.on('message', async (msg) => {
  if (msg.do === 'open') process.send(await open(msg.matches));
  else if (msg.do === 'play') process.send(await play(msg.seconds));
  else if (msg.do === 'check') process.send(await check(msg.core, msg.assets));
  else if (msg.do === 'leave') {
    for (const m of matches) for (const bot of Object.values(m.bots)) bot.leave();
    await sleep(500);
    for (const m of matches) for (const bot of Object.values(m.bots)) bot.close();
    process.send({ did: 'left' }, () => process.exit(0));
  }
});
