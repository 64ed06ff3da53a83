// online.js: a match through the game server (server/ in the repository), on the page's own
// address. "Play online" opens a match, whose invite link (#match=CODE) seats the first person to
// open it as aqua and everyone after as watchers; lobby.js enters matches found by quick match,
// challenges and the list of live matches. The page's game is fed the room's log: every line the
// room accepted, in its order; a player's own keys and clicks go to the room first and come back
// like the opponent's. The match's part of the panel shows the names (a guest's marked as one),
// the ratings, the clocks and the buttons. A connection lost without the match's end (its server
// process died) is followed by the seat's key: the match goes on, wherever the server opens it
// again. After the end the match stays on screen (names, ratings, clocks, the result as it
// concerns this page) with Rematch and New opponent until the player leaves; during play a player
// may Resign. The players' chat (and the watchers', apart) is shown as text, never as markup. The
// Colyseus SDK (colyseus.js) is loaded when the panel first needs it. Protocol: docs/protocol.md.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const SDK = 'colyseus.js';
  // Keys the room takes (the game's key table less Esc and M, which stay on the page).
  const KEY_NAMES = { Enter: 13, Esc: 27, Space: 32, Left: 37, Up: 38, Right: 39, Down: 40 };
  const SENT_KEYS = new Set([13, 32, 37, 38, 39, 40, 83, 112, 113, 114]);
  const BUTTONS = ['left', 'middle', 'right'];
  const ESC = 27, RIGHT = 2;
  // The room disconnects a client that sends over 60 messages a second; a held arrow key
  // repeats about 30 times a second, so the page sends at most one line per 50 ms, and keeps
  // what comes faster to send in its order.
  const MIN_SEND_GAP_MS = 50;
  const TICK_MS = 100;  // the clocks' tenths
  const tokenKey = (code) => `corvanta-match-${code}`;
  const seatKey = (code) => `corvanta-seat-${code}`;  // the seat's key, from the room's log
  const sideKey = (code) => `corvanta-side-${code}`;  // the side this tab played, for an end told later
  // The SDK's own reconnection finds a room whose process lives; after these tries the page comes
  // back by the seat key (rejoin.mjs: a try a second for a minute).
  const SDK_RETRIES = 3;
  const REJOIN = './rejoin.mjs';
  const title = (side) => side[0].toUpperCase() + side.slice(1);
  const other = (side) => (side === 'lime' ? 'aqua' : 'lime');
  const NOTIFY = 'corvanta-notify', HIDE_CHAT = 'corvanta-hide-chat';
  const QUICK = ['Good luck', 'Well played', 'Thanks', 'Rematch?'];
  const CHAT_CHARS = 140, CHAT_SHOWN = 100;
  // The state fields the panel shows, kept once the room is gone.
  const SHOWN = ['limeName', 'aquaName', 'limeGuest', 'aquaGuest', 'limeRating', 'aquaRating', 'rated', 'kind',
                 'timeControl', 'goalsToWin', 'limeGoals', 'aquaGoals', 'limeConnected', 'aquaConnected',
                 'limeRematch', 'aquaRematch', 'ended', 'abortable', 'listed', 'limeHeld', 'aquaHeld'];

  const $ = (id) => document.getElementById(id);
  const load = (key) => { try { return localStorage.getItem(key); } catch { return null; } };
  const save = (key, value) => { try { localStorage.setItem(key, value); } catch {} };
  const ask = document.createElement('dialog');
  ask.id = 'leave-question';
  ask.innerHTML = '<p>Leave the match?</p><form method="dialog"><button value="yes">Leave</button> <button value="no">Stay</button></form>';
  document.body.appendChild(ask);
  const resignAsk = document.createElement('dialog');
  resignAsk.id = 'resign-question';
  resignAsk.innerHTML = '<p>Resign the match? The other side wins.</p><form method="dialog"><button value="yes">Resign</button> <button value="no">Play on</button></form>';
  document.body.appendChild(resignAsk);
  const el = (tag, attrs = {}, text = null) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== null) e.textContent = text;
    return e;
  };
  // After the end: play the same opponent again, or a new one; during play: give up.
  const leaveButton = $('leave');
  const resignButton = el('button', { type: 'button', id: 'resign', hidden: '' }, 'Resign');
  const newOpponentButton = el('button', { type: 'button', id: 'new-opponent', hidden: '' }, 'New opponent');
  // After the end: the match's record in the archive, with its replay (records.js).
  const recordLink = el('a', { id: 'match-record', hidden: '' }, 'Record and replay');
  leaveButton.before(resignButton, newOpponentButton, recordLink);
  // The chat: a list of messages (text only), the quick messages, free text for signed-in
  // players, and the switches.
  const chat = el('div', { id: 'chat', role: 'group', 'aria-label': 'Chat', hidden: '' });
  chat.style.cssText = 'width:100%;display:flex;flex-wrap:wrap;gap:4px;align-items:center';
  const chatLog = el('ul', { id: 'chat-log', 'aria-label': 'Chat messages', 'aria-live': 'polite' });
  chatLog.style.cssText = 'max-height:9em;overflow-y:auto';
  const quick = QUICK.map((text) => el('button', { type: 'button', class: 'quick' }, text));
  const chatText = el('input', { id: 'chat-text', type: 'text', maxlength: String(CHAT_CHARS), 'aria-label': 'Message',
                                 autocomplete: 'off', spellcheck: 'true' });
  const chatSend = el('button', { type: 'button', id: 'chat-send' }, 'Send');
  const hideLabel = el('label'), hideOpponent = el('input', { type: 'checkbox', id: 'hide-chat' });
  hideLabel.append(hideOpponent, ' Hide the opponent\'s messages');
  const watchersLabel = el('label'), watchersChat = el('input', { type: 'checkbox', id: 'watchers-chat' });
  watchersLabel.append(watchersChat, ' Watchers\' chat');
  const chatProblem = el('div', { id: 'chat-problem', role: 'status' });
  chatProblem.style.cssText = 'width:100%;color:#f99';
  chat.append(chatLog, ...quick, chatText, chatSend, hideLabel, watchersLabel, chatProblem);
  // Under the status line, so that the result stays next to the match.
  $('online-status').after(chat);
  // Browser notifications while the tab is hidden, when the player allows them.
  const notifyLabel = el('label'), notifySwitch = el('input', { type: 'checkbox', id: 'notify' });
  notifyLabel.append(notifySwitch, ' Notify me');
  $('sound').after(notifyLabel);

  // --- the match as this page knows it ---
  let room = null;          // the SDK's room, while in a match
  let seat = null;          // 'lime', 'aqua' or 'watcher'
  let lines = [];           // the room's log as applied to the page's game
  let toMove = 'lime';
  let lastSent = 0;
  const outbox = [];        // lines waiting for their turn to be sent
  let sendTimer = null;
  let over = null;          // why the match ended
  let clocks = null;        // the room's clocks at the last update, and when it came
  let ticker = null;
  let alerted = false;      // "your move" was told for this turn
  let ratings = null;       // the rated match's {lime, aqua: {before, after}}, once ended
  let reconnecting = null;  // the match's code while the page comes back to it
  const deviations = new Map();  // players' deviations, for a provisional rating's "?"
  let seen = null;          // the room's state as last shown, kept after the room is gone
  let endedWith = null;     // the room's `ended` message
  let messages = [];        // the chat as this page heard it
  let code = null;          // the match's code, kept once its room is gone
  const pageTitle = document.title;
  const online = corvanta.onlineMatch = { lines: () => lines.slice(), seat: () => seat, toMove: () => toMove,
                                         leave: () => leaveMatch(),
                                         settings: () => room && { timeControl: room.state.timeControl, goalsToWin: room.state.goalsToWin,
                                                                   listed: room.state.listed, kind: room.state.kind } };

  const status = (text) => { $('online-status').textContent = text; };
  const waitingForAccept = (s) => s?.kind === 'challenge' && !s.aquaName;

  function show() {
    const inMatch = room !== null;
    const s = room ? room.state : seen;
    const player = seat === 'lime' || seat === 'aqua';
    const playing = inMatch && !over && player;
    $('match').hidden = !inMatch && over === null;
    // A posted challenge waits with the lists in view, where it is withdrawn.
    const posted = inMatch && !over && waitingForAccept(s);
    $('lobby').hidden = (inMatch || over !== null) && !posted;
    $('modes').hidden = inMatch && !over;
    for (const b of document.querySelectorAll('#quick-match, #post-challenge')) b.disabled = inMatch && !over;
    $('leave').hidden = (!inMatch && over === null) || posted;
    $('save-game').hidden = lines.length === 0;
    // Rematch after the end only, while the room waits and the other player is still there (never
    // against the computer).
    const afterEnd = over !== null && endedWith !== null && player;
    $('rematch').hidden = !afterEnd || !inMatch || !s?.[`${other(seat)}Connected`] || s?.kind === 'computer';
    $('rematch').disabled = Boolean(s?.[`${seat}Rematch`]);
    newOpponentButton.hidden = !afterEnd;
    recordLink.hidden = over === null || endedWith === null || !code;
    if (code) recordLink.href = `#archive=${encodeURIComponent(code)}`;
    resignButton.hidden = !playing || waitingForAccept(s) || !s?.limeConnected || !s?.aquaConnected;
    showChat(inMatch, s);
    $('invite').hidden = $('copy-invite').hidden = !inMatch || (s?.kind || 'invite') !== 'invite';
    $('abort').hidden = !playing || !s?.abortable || waitingForAccept(s);
    for (const side of ['lime', 'aqua']) showSide(s, side, inMatch);
    $('match-kind').textContent = !s ? '' : `${s.rated ? 'Rated' : 'Casual'} \u00b7 ${corvanta.timeControlText(s.timeControl)}`;
    showClocks();
    yourMove();
    if (reconnecting) return status('Reconnecting...');
    if (over) return status(endedWith ? `${resultText(endedWith, s)}${rematchText(s, inMatch)}` : over);
    if (!inMatch) return status('');
    if (waitingForAccept(s)) return status('Your challenge is posted: waiting for someone to accept it.');
    const away = ['lime', 'aqua'].find((side) => s && s[`${side}Held`] > 0);
    if (away) return status(`${title(away)} lost the connection, waiting ${s[`${away}Held`]} s...`);
    const who = seat === 'watcher' ? 'You are watching' : `You play ${seat}`;
    const waitingFor = s && !s.aquaConnected && !s.aquaHeld ? ' (waiting for aqua to open the link)' : '';
    const turn = seat === toMove ? 'your move' : `${title(toMove)} to move`;
    const first = firstTurnLeft();
    const start = first > 0 && seat === toMove ? ` Make your first move within ${Math.ceil(first / 1000)} s.` : '';
    // The score is the scoreboard's (turns.js), which names the sides beside their goals.
    status(`${who}: ${turn}${waitingFor}.${start}` +
           (s?.limeRematch || s?.aquaRematch ? ` Rematch asked by ${s.limeRematch ? 'lime' : 'aqua'}.` : ''));
  }

  // The result as it concerns this page: "You won on time.", "You lost 1:3."; watchers read
  // "Lime wins on time." and otherwise the room's words.
  function resultText(m, s) {
    const w = m.winner;
    if (w !== 'lime' && w !== 'aqua') return m.reason;
    const cause = m.reason.split(':')[0];
    if (seat !== 'lime' && seat !== 'aqua') return m.how === 'time' ? `${title(w)} wins on time.` : m.reason;
    const won = w === seat;
    const score = `${s?.[`${seat}Goals`] ?? 0}:${s?.[`${other(seat)}Goals`] ?? 0}`;
    const detail = { goals: ` ${score}`, time: ' on time', abandonment: won ? `: ${cause}` : ' by abandonment',
                     resign: won ? `: ${cause}` : ' by resignation' }[m.how] ?? '';
    return `You ${won ? 'won' : 'lost'}${detail}.`;
  }
  function rematchText(s, inMatch) {
    if (!inMatch || !s || seat === 'watcher' || !seat) return '';
    const them = other(seat);
    if (!s[`${them}Connected`]) return ` ${title(them)} has left.`;
    if (s[`${them}Rematch`] && !s[`${seat}Rematch`]) return ` ${title(them)} offers a rematch.`;
    if (s[`${seat}Rematch`]) return ` You offered a rematch: waiting for ${them}.`;
    return '';
  }

  // --- the chat ---
  let hideTheirs = load(HIDE_CHAT) === 'on';
  function showChat(inMatch, s) {
    chat.hidden = !inMatch || waitingForAccept(s);
    const player = seat === 'lime' || seat === 'aqua';
    const guest = corvanta.account() === null;
    chatText.hidden = chatSend.hidden = guest;
    hideLabel.hidden = !player;
    watchersLabel.hidden = !player;
    hideOpponent.checked = hideTheirs;
  }
  function showMessages() {
    const shown = messages.filter((m) => !(hideTheirs && seat && m.channel === 'players' && m.from !== seat))
      .filter((m) => m.channel === 'players' || seat === 'watcher' || watchersChat.checked);
    chatLog.replaceChildren(...shown.map((m) => {
      const li = el('li', { class: `chat-${m.from}` });
      const who = el('b', {}, `${m.name || title(m.from === 'watcher' ? 'watcher' : m.from)}${m.guest && m.name ? ' (guest)' : ''}${m.channel === 'watchers' && seat !== 'watcher' ? ' (watching)' : ''}: `);
      li.append(who, document.createTextNode(m.text));
      return li;
    }));
    chatLog.scrollTop = chatLog.scrollHeight;
  }
  function heard(list) {
    messages.push(...list);
    if (messages.length > CHAT_SHOWN) messages = messages.slice(-CHAT_SHOWN);
    showMessages();
  }
  function say(text) {
    if (!room || !text.trim()) return;
    chatProblem.textContent = '';
    room.send('chat', text);
  }
  for (const b of quick) b.addEventListener('click', () => say(b.textContent));
  chatSend.addEventListener('click', () => { say(chatText.value); chatText.value = ''; });
  chatText.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    say(chatText.value);
    chatText.value = '';
  });
  hideOpponent.addEventListener('change', () => {
    hideTheirs = hideOpponent.checked;
    save(HIDE_CHAT, hideTheirs ? 'on' : 'off');
    showMessages();
  });
  watchersChat.addEventListener('change', () => {
    room?.send('chatWatchers', watchersChat.checked);
    if (!watchersChat.checked) messages = messages.filter((m) => m.channel === 'players');
    showMessages();
  });

  // The players' chat of an archived match, for records.js: its two players alone may read it
  // (answers null for anyone else).
  corvanta.matchChat = async (code) => {
    const r = await fetch(`api/matches/${encodeURIComponent(code)}/chat`).catch(() => null);
    if (!r?.ok) return null;
    const { messages: kept } = await r.json();
    if (!kept?.length) return null;
    const list = el('ul', { 'aria-label': 'Chat' });
    list.append(...kept.map((m) => {
      const li = el('li');
      li.append(el('b', {}, `${m.name || title(m.from)}: `), document.createTextNode(m.text));
      return li;
    }));
    return list;
  };

  // --- notifications, while the tab is hidden ---
  const notifyAllowed = () => typeof Notification === 'function' && Notification.permission === 'granted';
  notifySwitch.checked = load(NOTIFY) === 'on' && notifyAllowed();
  notifySwitch.disabled = typeof Notification !== 'function';
  notifySwitch.addEventListener('change', async () => {
    if (notifySwitch.checked && !notifyAllowed()) {
      const answer = await Notification.requestPermission().catch(() => 'denied');
      notifySwitch.checked = answer === 'granted';
    }
    save(NOTIFY, notifySwitch.checked ? 'on' : 'off');
  });
  corvanta.stats.notified = [];
  corvanta.notify = (tag, text) => {
    if (!notifySwitch.checked || !document.hidden || !notifyAllowed()) return false;
    corvanta.stats.notified.push(text);
    try {
      const n = new Notification('Corvanta', { body: text, tag });
      n.addEventListener('click', () => { focus(); n.close(); });
    } catch {
      return false;  // a browser that makes notifications only from its service worker
    }
    return true;
  };

  // A side's name (an account's links to its profile), its rating and, once a rated match
  // ended, the change.
  function showSide(s, side, inMatch) {
    const name = s?.[`${side}Name`];
    const guest = Boolean(s?.[`${side}Guest`]) && Boolean(name);
    const shown = name ? corvanta.shownName(name, guest) : title(side);
    const label = $(`${side}-name`);
    if (name && !guest) {
      const a = document.createElement('a');
      a.href = `#player=${encodeURIComponent(name)}`;
      a.textContent = shown;
      label.replaceChildren(a);
    } else {
      label.textContent = shown;
    }
    if (seat === side) label.append(' (you)');
    const r = ratings?.[side];
    const rating = s?.[`${side}Rating`];
    $(`${side}-rating`).textContent = r ? `${Math.round(r.after)} (${r.after >= r.before ? '+' : '\u2212'}${Math.abs(Math.round(r.after) - Math.round(r.before))})`
      : name && !guest && rating > 0 ? corvanta.ratingText(rating, deviationOf(name)) : '';
    $(`${side}-side`).toggleAttribute('data-to-move', inMatch && !over && toMove === side);
  }
  // The state has the rating; the profile says whether it is provisional.
  function deviationOf(name) {
    if (!deviations.has(name)) {
      deviations.set(name, 0);
      fetch(`api/players/${encodeURIComponent(name)}`).then((r) => (r.ok ? r.json() : null))
        .then((p) => { if (p) { deviations.set(name, p.deviation); show(); } }, () => {});
    }
    return deviations.get(name);
  }

  // --- clocks ---
  // The room is their authority: between its updates the page counts the running one down from
  // the time the update came, and stops at zero (the room ends the match).
  function takeClocks(s) {
    clocks = { lime: s.limeClockMs, aqua: s.aquaClockMs, running: s.clockRunning && !s.ended,
               first: s.firstTurnMs, toMove: s.toMove, at: performance.now(), timed: Boolean(s.timeControl) };
    clearInterval(ticker);
    ticker = (clocks.running || clocks.first > 0) && !over ? setInterval(show, TICK_MS) : null;
  }
  const since = () => (over || !clocks ? 0 : performance.now() - clocks.at);
  // While the page reconnects its clocks stand as they were: the room's next update sets them.
  function holdClocks() {
    if (!clocks) return;
    clocks = { ...clocks, lime: clockLeft('lime'), aqua: clockLeft('aqua'), first: firstTurnLeft(), running: false,
               at: performance.now() };
    clearInterval(ticker);
    ticker = null;
  }
  function clockLeft(side) {
    if (!clocks) return 0;
    return Math.max(0, clocks[side] - (clocks.running && side === clocks.toMove ? since() : 0));
  }
  const firstTurnLeft = () => (clocks && clocks.first > 0 ? Math.max(0, clocks.first - since()) : 0);
  // m:ss, and tenths under 10 s: 0:09.4.
  function clockText(ms) {
    if (ms < 10000) {
      const tenths = Math.floor(ms / 100);
      return `0:0${Math.floor(tenths / 10)}.${tenths % 10}`;
    }
    const seconds = Math.floor(ms / 1000);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  }
  function showClocks() {
    for (const side of ['lime', 'aqua']) {
      $(`${side}-clock`).textContent = clocks?.timed ? clockText(clockLeft(side)) : '';
    }
  }

  // --- "your move", told in the tab's title and with a sound when the player looks elsewhere ---
  function yourMove() {
    const mine = room !== null && !over && seat === toMove && !waitingForAccept(room.state);
    if (!mine) alerted = false;
    const away = document.hidden || !document.hasFocus();
    const text = mine && away ? `Your move \u2013 ${pageTitle}` : pageTitle;
    if (document.title !== text) document.title = text;
    if (mine && away && !alerted) {
      alerted = true;
      corvanta.beep?.();
      corvanta.notify('move', 'Your move.');
    }
  }
  for (const type of ['focus', 'blur']) addEventListener(type, yourMove);
  document.addEventListener('visibilitychange', yourMove);

  // A line of the room's log as the event the page's game takes.
  function eventOf(line) {
    const w = line.trim().split(/\s+/);
    if (w[0] === 'key') {
      const n = /^-?\d+$/.test(w[1]) ? Number(w[1]) : KEY_NAMES[w[1]] ?? (/^[A-Z]$/.test(w[1]) ? w[1].charCodeAt(0)
        : /^F([1-9]|1[0-2])$/.test(w[1]) ? 111 + Number(w[1].slice(1)) : null);
      return n === null ? null : ['key', n];
    }
    if ((w[0] === 'down' || w[0] === 'up') && BUTTONS.includes(w[1])) return [w[0], BUTTONS.indexOf(w[1]), Number(w[2]), Number(w[3])];
    return null;
  }

  function replayLog(log) {
    corvanta.play.restart();
    lines = [];
    for (const line of log.lines) apply(line);
    toMove = log.toMove;
    check(log.hash, log.seq);
  }
  function apply(line) {
    const ev = eventOf(line);
    if (ev) corvanta.play.event(ev);
    lines.push(line);
  }
  function check(hash, seq) {
    const mine = corvanta.play.hash();
    if (mine !== hash) {
      console.warn(`Corvanta: after line ${seq} the picture hash is ${mine}, the room's is ${hash}: reloading the log`);
      room?.send('log');
    }
  }

  // --- joining ---
  let sdk = null;
  function loadSdk() {
    sdk ||= new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = SDK;
      script.onload = () => resolve(window.Colyseus);
      script.onerror = () => { sdk = null; reject(new Error(`${SDK} could not be loaded`)); };
      document.head.appendChild(script);
    });
    return sdk;
  }
  const serverAddress = () => location.origin;
  let client = null;
  const sdkClient = async () => {
    const { Client } = await loadSdk();
    client ||= new Client(serverAddress());
    return client;
  };

  function enter(r) {
    room = r;
    code = r.roomId;
    over = null;
    ratings = null;
    seen = null;
    endedWith = null;
    messages = [];
    chatProblem.textContent = '';
    watchersChat.checked = false;
    showMessages();
    reconnecting = null;
    deviations.clear();
    lines = [];
    clocks = null;
    outbox.length = 0;
    // The seat is held for the page while it reconnects, however soon the connection drops.
    r.reconnection.minUptime = 0;
    if (sessionStorage.getItem(seatKey(r.roomId))) r.reconnection.maxRetries = SDK_RETRIES;
    sessionStorage.setItem(tokenKey(r.roomId), r.reconnectionToken);
    const takeEnd = (m) => {
      over = m.reason;
      endedWith = m;
      ratings = m.ratings?.lime && m.ratings?.aqua ? m.ratings : null;
      sessionStorage.removeItem(seatKey(r.roomId));
      clearInterval(ticker);
      // The store has the new rating before the room says the match ended.
      if (ratings && (seat === 'lime' || seat === 'aqua')) corvanta.refreshAccount?.();
    };
    r.onMessage('log', (log) => {
      seat = log.seat;
      if (seat === 'lime' || seat === 'aqua') sessionStorage.setItem(sideKey(r.roomId), seat);
      // With the seat's key the page soon stops waiting for a room that may be gone with its process.
      if (typeof log.key === 'string') {
        sessionStorage.setItem(seatKey(r.roomId), log.key);
        r.reconnection.maxRetries = SDK_RETRIES;
      }
      replayLog(log);
      // A page back in a match that ended while it was away.
      if (log.ended && !endedWith) takeEnd(log.ended);
      show();
    });
    r.onMessage('input', (m) => {
      if (m.seq !== lines.length + 1) {
        room.send('log');  // a line went missing: the whole log again
        return;
      }
      apply(m.line);
      toMove = m.toMove;
      if (m.hash) check(m.hash, m.seq);  // the room hashes only the lines that end a turn
      show();
    });
    r.onMessage('refused', (m) => {
      if (m.about === 'chat') chatProblem.textContent = `Not sent: ${m.reason}.`;
      else console.warn(`Corvanta: the room refused an input: ${m.reason}`);
    });
    r.onMessage('ended', (m) => {
      takeEnd(m);
      show();
    });
    r.onMessage('rematch', (m) => {
      sessionStorage.removeItem(tokenKey(r.roomId));
      room = null;
      r.leave();
      join(m.room, m.key ? { key: m.key } : { watch: true });
    });
    r.onMessage('chat', (m) => heard([m]));
    r.onMessage('chatLog', (m) => {
      // The channel's messages so far: those of a page that came back are not doubled.
      messages = messages.filter((x) => x.channel !== m.channel);
      heard(m.messages);
    });
    let accepted = !waitingForAccept(r.state);
    r.onStateChange((s) => {
      sessionStorage.setItem(tokenKey(r.roomId), r.reconnectionToken);
      // An accepted challenge draws the sides: the log says which is this page's.
      if (!accepted && !waitingForAccept(s)) {
        accepted = true;
        r.send('log');
      }
      takeClocks(s);
      const offered = seen && seat && seat !== 'watcher' && s[`${other(seat)}Rematch`] && !seen[`${other(seat)}Rematch`];
      seen = Object.fromEntries(SHOWN.map((k) => [k, s[k]]));
      if (offered) corvanta.notify('rematch', `${title(other(seat))} offers a rematch.`);
      show();
    });
    r.onDrop(() => {
      holdClocks();
      status('Reconnecting...');
    });
    r.onReconnect(() => show());
    r.onLeave(() => gone(r));
    corvanta.heartbeat?.(r, () => silent(r));
    // The room sends the log as the client joins, maybe before these handlers were there.
    r.send('log');
    const link = `${location.origin}${location.pathname}#match=${r.roomId}`;
    $('invite-link').value = link;
    if (location.hash !== `#match=${r.roomId}`) history.replaceState(null, '', `#match=${r.roomId}`);
    show();
  }

  function gone(r) {
    if (room !== r) return;
    sessionStorage.removeItem(tokenKey(r.roomId));
    // Gone without its end: the server process went away, and the match goes on elsewhere (a
    // player without a key would come back as a watcher: its match was never kept). A player
    // who had no `ended` comes back even to a room that was ending: the end may not be kept.
    if (!over && ((seat === 'watcher' && !r.state?.ended) || sessionStorage.getItem(seatKey(r.roomId)))) {
      comeBack(r.roomId);
      return;
    }
    room = null;
    over ||= 'The match has ended.';
    show();
  }
  // The connection went silent (heartbeat.js): nothing closed it, and maybe nothing will. The
  // page lets it go, deaf to whatever it may still bring, and carries on as when it closes.
  function silent(r) {
    if (room !== r || reconnecting) return;
    r.reconnection.enabled = false;
    r.removeAllListeners();
    r.connection.close();
    gone(r);
  }

  // Back to a match with the seat's key (a watcher without one): joined, or opened again from
  // the store when no process holds it (docs/protocol.md, "A match goes on").
  let rejoinLoop = null;
  async function rejoin(code, how = {}) {
    const module = await (rejoinLoop ||= import(REJOIN).catch((e) => { rejoinLoop = null; throw e; }));
    return module.rejoin(await sdkClient(), code, { key: sessionStorage.getItem(seatKey(code)),
                                                    options: corvanta.identity() || {}, ...how });
  }
  async function comeBack(code) {
    reconnecting = code;
    holdClocks();
    show();
    try {
      const r = await rejoin(code);
      if (reconnecting !== code) return r.leave();
      enter(r);
    } catch (e) {
      if (reconnecting !== code) return;
      reconnecting = null;
      room = null;
      sessionStorage.removeItem(seatKey(code));
      // A match that ended meanwhile is refused with its result, which the archive has in full.
      const ended = /not in play any more/.test(e.message);
      if (ended && await showEnded(code)) return;
      over = ended ? e.message : `The match ${code} could not be reached again (${e.message}).`;
      show();
    }
  }

  // A match whose room is gone, ended while the page was away (reloaded, or back from elsewhere):
  // shown from the archive as an end in the room is, with its result as the room told it, the
  // rating change, the clocks and the final picture. False when the archive has no end of it.
  async function showEnded(matchCode) {
    const m = await fetch(`api/matches/${encodeURIComponent(matchCode)}`).then((r) => (r.ok ? r.json() : null))
      .catch(() => null);
    if (!m || m.state === 'playing' || !Array.isArray(m.log) || !m.lime || !m.aqua) return false;
    if (room || reconnecting) return true;  // another match was entered meanwhile
    const mine = sessionStorage.getItem(sideKey(matchCode));
    const me = corvanta.account();
    seat = mine === 'lime' || mine === 'aqua' ? mine
      : ['lime', 'aqua'].find((side) => me && m[side].player && m[side].name === me) ?? 'watcher';
    code = matchCode;
    seen = { rated: m.rated, timeControl: m.timeControl, goalsToWin: m.goalsToWin, ended: true,
             kind: m.lime.computer || m.aqua.computer ? 'computer' : undefined };
    for (const side of ['lime', 'aqua']) {
      Object.assign(seen, { [`${side}Name`]: m[side].name, [`${side}Guest`]: !m[side].player,
                            [`${side}Rating`]: m[side].ratingBefore ?? 0, [`${side}Goals`]: m[side].goals ?? 0 });
    }
    const rated = (side) => m[side].ratingBefore != null && m[side].ratingAfter != null;
    ratings = m.rated && rated('lime') && rated('aqua')
      ? Object.fromEntries(['lime', 'aqua'].map((side) => [side, { before: m[side].ratingBefore, after: m[side].ratingAfter }]))
      : null;
    const winner = m.winner === 'lime' || m.winner === 'aqua' ? m.winner : null;
    endedWith = { winner, how: m.reason,
                  reason: m.result || (winner ? `${title(winner)} wins.` : 'The match has ended.') };
    over = endedWith.reason;
    corvanta.play.restart();
    lines = [];
    for (const line of ['key F2', ...m.log]) apply(line);
    // The clocks after the last input; a loss on time ran the loser's out.
    const last = (m.clocks ?? []).filter(Boolean).at(-1);
    clocks = last ? { lime: last.lime, aqua: last.aqua, running: false, first: 0, toMove, at: performance.now(),
                      timed: Boolean(m.timeControl) } : null;
    if (clocks && winner && m.reason === 'time') clocks[other(winner)] = 0;
    clearInterval(ticker);
    ticker = null;
    if (location.hash !== `#match=${matchCode}`) history.replaceState(null, '', `#match=${matchCode}`);
    show();
    return true;
  }

  // Signed in and asking for a rated match, the page says so as it opens or joins one.
  const ratedAsked = () => ($('rated').checked && !$('rated').disabled ? { rated: true } : {});

  async function join(code, options = {}) {
    const who = corvanta.identity();
    if (!who) return status(`To join match ${code}, give a name the server takes.`);
    status(`Joining match ${code}...`);
    try {
      const client = await sdkClient();
      const token = sessionStorage.getItem(tokenKey(code));
      let r = null;
      if (token) r = await client.reconnect(token).catch(() => null);
      if (!r && !options.key && sessionStorage.getItem(seatKey(code))) r = await rejoin(code, { tries: 1 }).catch(() => null);
      r ||= await client.joinById(code, { ...who, ...ratedAsked(), ...options });
      enter(r);
    } catch (e) {
      const missing = /not found|disposed|locked/.test(e.message);
      if (missing && await showEnded(code)) return;
      over = missing ? `There is no match ${code}: it has ended, or the link is wrong.`
                     : `The match ${code} could not be joined (${e.message}).`;
      show();
    }
  }

  async function open() {
    const who = corvanta.identity();
    if (!who) return;
    status('Opening a match...');
    try {
      const client = await sdkClient();
      enter(await client.create('match', { ...who, ...ratedAsked(), timeControl: $('invite-time-control').value,
                                           goalsToWin: Number($('goals-to-win').value), listed: $('listed').checked }));
    } catch (e) {
      over = `No match could be opened: the game server does not answer (${e.message}).`;
      show();
    }
  }

  // A match against a level of the computer, which the server seats as aqua (rated when signed in).
  async function openComputer(level = Number($('online-level').value), timeControl = $('online-level-clock').value) {
    const who = corvanta.identity();
    if (!who) return;
    status('Opening a match against the computer...');
    try {
      const client = await sdkClient();
      enter(await client.create('computer', { ...who, level, timeControl, goalsToWin: 3 }));
    } catch (e) {
      over = `No match could be opened: the game server does not answer (${e.message}).`;
      show();
    }
  }

  // Asks first while the match is on; after its end, back to the page's own game at once.
  function leaveMatch() {
    if (!room && !over) return;
    if (room && !over && !waitingForAccept(room.state)) {
      if (!ask.open) ask.showModal();
      return;
    }
    backToPage();
  }
  let linkAfterLeaving = null;  // a match link opened in this tab while a match was on
  ask.addEventListener('close', () => {
    const next = linkAfterLeaving;
    linkAfterLeaving = null;
    if (ask.returnValue !== 'yes') return;
    backToPage();
    if (next) join(next);
  });
  function backToPage() {
    const r = room;
    room = null;
    reconnecting = null;
    if (r) {
      sessionStorage.removeItem(tokenKey(r.roomId));
      sessionStorage.removeItem(seatKey(r.roomId));
      r.leave();
    }
    if (code) sessionStorage.removeItem(sideKey(code));
    code = null;
    over = null;
    seen = null;
    endedWith = null;
    messages = [];
    showMessages();
    lines = [];
    clocks = null;
    clearInterval(ticker);
    outbox.length = 0;
    if (/^#match=/.test(location.hash)) history.replaceState(null, '', location.pathname);
    corvanta.play.restart();
    show();
  }

  // --- the page's inputs while in a match: true when online.js took the event ---
  // Every input goes out, in its order; only a held key's repeats are let go while one of them
  // still waits.
  function send(line, repeat = false) {
    if (!room || over || seat === 'watcher' || seat !== toMove) return;
    if (reconnecting) return status('Reconnecting... the match takes inputs again once it is back.');
    if (repeat && outbox.at(-1) === line) return;
    outbox.push(line);
    sendNext();
  }
  function sendNext() {
    if (sendTimer !== null || outbox.length === 0) return;
    const wait = lastSent + MIN_SEND_GAP_MS - performance.now();
    if (wait > 0) {
      sendTimer = setTimeout(() => { sendTimer = null; sendNext(); }, wait);
      return;
    }
    lastSent = performance.now();
    room?.send('input', outbox.shift());
    sendNext();
  }
  corvanta.online = {
    inMatch: () => room !== null,
    // Playing a seat of a match not over yet (a watcher may leave at once).
    inPlay: () => room !== null && !over && (seat === 'lime' || seat === 'aqua'),
    leaveNow: () => backToPage(),
    enter: (r) => enter(r),
    join: (code, options) => join(code, options),
    sdkClient, status,
    playComputer: (level, timeControl) => openComputer(level, timeControl),
    key(vk, e) {
      if (!room && !over) return false;
      if (vk === ESC) leaveMatch();
      else if (SENT_KEYS.has(vk)) send(`key ${vk}`, e.repeat);
      return vk !== 77;  // M stays the page's own
    },
    down(button, x, y) {
      if (!room && !over) return false;
      if (button !== RIGHT) send(`down ${BUTTONS[button]} ${x} ${y}`);
      return true;
    },
    up(button) {
      if (!room && !over) return false;
      if (button === RIGHT) leaveMatch();
      return true;
    },
  };

  $('play-online').addEventListener('click', open);
  $('play-level-online').addEventListener('click', () => openComputer());
  $('copy-invite').addEventListener('click', () => {
    $('invite-link').select();
    navigator.clipboard?.writeText($('invite-link').value).catch(() => document.execCommand('copy'));
  });
  $('leave').addEventListener('click', leaveMatch);
  $('rematch').addEventListener('click', () => room?.send('rematch'));
  resignButton.addEventListener('click', () => { if (!resignAsk.open) resignAsk.showModal(); });
  resignAsk.addEventListener('close', () => {
    if (resignAsk.returnValue === 'yes' && room && !over) room.send('resign');
  });
  // Quick match with the same time control (lobby.js), once this match is left.
  newOpponentButton.addEventListener('click', () => {
    const timeControl = seen?.timeControl || '';
    backToPage();
    corvanta.quickMatch?.(timeControl);
  });
  $('abort').addEventListener('click', () => room?.send('abort'));
  $('save-game').addEventListener('click', () => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([lines.join('\n') + '\n'], { type: 'text/plain' }));
    a.download = `corvanta-${code || 'match'}.txt`;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  });

  // The link the page was opened with, or one put in the address bar of this tab later.
  function fromAddress() {
    const linked = /^#match=([A-Za-z0-9]{1,16})$/.exec(location.hash);
    if (!linked) return;
    const code = linked[1].toUpperCase();
    if (room?.roomId === code) return;
    if (room && !over) {
      linkAfterLeaving = code;
      if (!ask.open) ask.showModal();
      return;
    }
    if (room || over) backToPage();
    join(code);
  }
  corvanta.ready.then(fromAddress);
  addEventListener('hashchange', () => corvanta.ready.then(fromAddress));
  online.ready = corvanta.ready;
})();
