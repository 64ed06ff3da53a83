// online.js: a match with a friend through the game server (server/ in the repository), on the
// page's own address. "Play online" opens a match, whose invite link (#match=CODE) seats the
// first person to open it as aqua and everyone after as watchers. The page's game is fed the
// room's log: every line the room accepted, in its order; a player's own keys and clicks go to
// the room first and come back like the opponent's. The Colyseus SDK (colyseus.js) is loaded
// only when a match is opened or joined. Protocol: README, "Online play".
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
  // repeats about 30 times a second, so the page sends at most one line per 50 ms.
  const MIN_SEND_GAP_MS = 50;
  const tokenKey = (code) => `corvanta-match-${code}`;
  const title = (side) => side[0].toUpperCase() + side.slice(1);

  // --- the page's parts: a bar under the picture's corner, and a question ---
  const style = document.createElement('style');
  style.textContent = `
    #online { position: fixed; left: 0; right: 0; bottom: 0; display: flex; gap: .5em; align-items: center;
              white-space: nowrap; overflow: hidden; padding: .2em .5em; background: #1b1b1b; color: #eee;
              font: 13px sans-serif; }
    #online-status { flex: 1; overflow: hidden; text-overflow: ellipsis; }
    #online input { width: 15em; font: inherit; }
    #online button { font: inherit; }
    #online [hidden] { display: none; }`;
  document.head.appendChild(style);
  const bar = document.createElement('div');
  bar.id = 'online';
  bar.innerHTML = `
    <button id="play-online">Play online</button>
    <label id="invite" hidden>Invite link <input id="invite-link" readonly></label>
    <button id="copy-invite" hidden>Copy</button>
    <span id="online-status" role="status"></span>
    <button id="rematch" hidden>Rematch</button>
    <button id="save-game" hidden>Save game</button>
    <button id="leave" hidden>Leave</button>`;
  document.body.appendChild(bar);
  // The picture is fitted into the window above the bar, never under it (a bar of 26.2 pixels
  // takes 27).
  function reserve() {
    const height = Math.ceil(bar.getBoundingClientRect().height);
    if (corvanta.reservedHeight === height) return;
    corvanta.reservedHeight = height;
    dispatchEvent(new Event('resize'));
  }
  reserve();
  const $ = (id) => document.getElementById(id);
  const ask = document.createElement('dialog');
  ask.id = 'leave-question';
  ask.innerHTML = '<p>Leave the match?</p><form method="dialog"><button value="yes">Leave</button> <button value="no">Stay</button></form>';
  document.body.appendChild(ask);

  // --- the match as this page knows it ---
  let room = null;          // the SDK's room, while in a match
  let seat = null;          // 'lime', 'aqua' or 'watcher'
  let lines = [];           // the room's log as applied to the page's game
  let toMove = 'lime';
  let lastSent = 0;
  let over = null;          // why the match ended
  const online = corvanta.onlineMatch = { lines: () => lines.slice(), seat: () => seat, toMove: () => toMove };

  function status(text) {
    $('online-status').textContent = text;
    reserve();
  }
  function show() {
    const inMatch = room !== null;
    $('play-online').hidden = inMatch;
    $('leave').hidden = !inMatch && over === null;
    $('save-game').hidden = lines.length === 0;
    $('rematch').hidden = !inMatch || over !== null || seat === 'watcher';
    const s = room?.state;
    if (over) return status(over);
    if (!inMatch) return status('');
    const away = ['lime', 'aqua'].find((side) => s && s[`${side}Held`] > 0);
    if (away) return status(`${title(away)} lost the connection, waiting ${s[`${away}Held`]} s...`);
    const who = seat === 'watcher' ? 'You are watching' : `You play ${seat}`;
    const waitingFor = s && !s.aquaConnected && !s.aquaHeld ? ' (waiting for aqua to open the link)' : '';
    const turn = seat === toMove ? 'your move' : `${title(toMove)} to move`;
    status(`${who}: ${turn}${waitingFor}. Score ${s?.limeGoals ?? 0}:${s?.aquaGoals ?? 0}.` +
           (s?.limeRematch || s?.aquaRematch ? ` Rematch asked by ${s.limeRematch ? 'lime' : 'aqua'}.` : ''));
  }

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

  function enter(r) {
    room = r;
    over = null;
    lines = [];
    // The seat is held for the page while it reconnects, however soon the connection drops.
    r.reconnection.minUptime = 0;
    sessionStorage.setItem(tokenKey(r.roomId), r.reconnectionToken);
    r.onMessage('log', (log) => {
      seat = log.seat;
      replayLog(log);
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
    r.onMessage('refused', (m) => console.warn(`Corvanta: the room refused an input: ${m.reason}`));
    r.onMessage('ended', (m) => { over = m.reason; show(); });
    r.onMessage('rematch', (m) => {
      sessionStorage.removeItem(tokenKey(r.roomId));
      room = null;
      r.leave();
      join(m.room, m.key ? { key: m.key } : {});
    });
    r.onStateChange(() => {
      sessionStorage.setItem(tokenKey(r.roomId), r.reconnectionToken);
      show();
    });
    r.onDrop(() => status('The connection was lost: reconnecting...'));
    r.onReconnect(() => show());
    r.onLeave(() => {
      if (room !== r) return;
      sessionStorage.removeItem(tokenKey(r.roomId));
      room = null;
      over ||= 'The match has ended.';
      show();
    });
    // The room sends the log as the client joins, maybe before these handlers were there.
    r.send('log');
    const link = `${location.origin}${location.pathname}#match=${r.roomId}`;
    $('invite-link').value = link;
    $('invite').hidden = $('copy-invite').hidden = false;
    if (location.hash !== `#match=${r.roomId}`) history.replaceState(null, '', `#match=${r.roomId}`);
    show();
  }

  async function join(code, options = {}) {
    status(`Joining match ${code}...`);
    try {
      const { Client } = await loadSdk();
      const client = new Client(serverAddress());
      const token = sessionStorage.getItem(tokenKey(code));
      let r = null;
      if (token) r = await client.reconnect(token).catch(() => null);
      r ||= await client.joinById(code, options);
      enter(r);
    } catch (e) {
      const missing = /not found|disposed|locked/.test(e.message);
      over = missing ? `There is no match ${code}: it has ended, or the link is wrong.`
                     : `The match ${code} could not be joined (${e.message}).`;
      show();
    }
  }

  async function open() {
    status('Opening a match...');
    try {
      const { Client } = await loadSdk();
      enter(await new Client(serverAddress()).create('match'));
    } catch (e) {
      over = `No match could be opened: the game server does not answer (${e.message}).`;
      show();
    }
  }

  // Asks first while the match is on; after its end, back to the page's own game at once.
  function leaveMatch() {
    if (!room && !over) return;
    if (room && !over) {
      if (!ask.open) ask.showModal();
      return;
    }
    backToPage();
  }
  ask.addEventListener('close', () => { if (ask.returnValue === 'yes') backToPage(); });
  function backToPage() {
    const r = room;
    room = null;
    if (r) {
      sessionStorage.removeItem(tokenKey(r.roomId));
      r.leave();
    }
    over = null;
    lines = [];
    history.replaceState(null, '', location.pathname);
    $('invite').hidden = $('copy-invite').hidden = true;
    corvanta.play.restart();
    show();
  }

  // --- the page's inputs while in a match: true when online.js took the event ---
  function send(line) {
    if (!room || over || seat === 'watcher' || seat !== toMove) return;
    const now = performance.now();
    if (now - lastSent < MIN_SEND_GAP_MS) return;
    lastSent = now;
    room.send('input', line);
  }
  corvanta.online = {
    key(vk, e) {
      if (!room && !over) return false;
      if (vk === ESC) leaveMatch();
      else if (SENT_KEYS.has(vk) && !(e.repeat && seat !== toMove)) send(`key ${vk}`);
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
  $('copy-invite').addEventListener('click', () => {
    $('invite-link').select();
    navigator.clipboard?.writeText($('invite-link').value).catch(() => document.execCommand('copy'));
  });
  $('leave').addEventListener('click', leaveMatch);
  $('rematch').addEventListener('click', () => room?.send('rematch'));
  $('save-game').addEventListener('click', () => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([lines.join('\n') + '\n'], { type: 'text/plain' }));
    a.download = `corvanta-${room?.roomId || 'match'}.txt`;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  });

  const linked = /^#match=([A-Za-z0-9]{1,16})$/.exec(location.hash);
  if (linked) corvanta.ready.then(() => join(linked[1].toUpperCase()));
  online.ready = corvanta.ready;
})();
