// lobby.js: finding someone to play online. The server's time controls (GET /api/config), quick
// match (the server's queue for a time control pairs two waiting players), challenges that anyone
// may accept, and the lists of open challenges and live matches, kept live by the server's lobby
// room. Once the game is ready the page loads the Colyseus SDK and joins the lobby; online.js
// takes every match entered from here. Names reach the page as text and are shown as text, a
// guest's marked as one.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const online = corvanta.online;
  const $ = (id) => document.getElementById(id);
  const COMPUTER_AFTER_S = 30;     // with nobody found, the page offers a level of the computer
  const LOBBY_RETRY_MS = 5000;     // a lost lobby is joined again

  const rooms = new Map();         // the lobby's rooms by id
  let myChallenge = null;          // the id of the challenge this page posted
  let queue = null;                // the queue room while waiting for an opponent
  let waitTimer = null;

  const problem = (text) => online.status(text);
  const ready = (on) => {
    for (const id of ['quick-match', 'post-challenge']) $(id).disabled = !on || online.inMatch();
  };
  ready(false);

  // --- the lists ---
  // An account's name links to its profile (records.js); a guest's is marked as one.
  function name(m, side) {
    const text = corvanta.shownName(String(m[`${side}Name`]), m[`${side}Guest`] !== false);
    if (m[`${side}Guest`] !== false) return text;
    const a = document.createElement('a');
    a.href = `#player=${encodeURIComponent(m[`${side}Name`])}`;
    a.textContent = text;
    return a;
  }
  const rated = (m) => (m.rated ? ' \u00b7 rated' : '');
  const describe = {
    challenge: (m) => [name(m, 'lime'), ` \u00b7 ${m.timeControl}`],
    match: (m) => [name(m, 'lime'), ' \u2013 ', name(m, 'aqua'), ` ${m.limeGoals}:${m.aquaGoals}`,
                   ` \u00b7 ${m.timeControl || 'no clock'}${rated(m)} \u00b7 ${m.watchers} watching`],
  };
  function row(id, m) {
    const li = document.createElement('li');
    const text = document.createElement('span');
    text.append(...describe[m.kind](m));
    const mine = id === myChallenge;
    const label = m.kind === 'match' ? 'Watch' : mine ? 'Withdraw' : 'Accept';
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', () => act(label, id));
    li.append(text, b);
    return li;
  }
  function showLists() {
    const lists = { challenge: [], match: [] };
    for (const [id, r] of rooms) {
      const m = r.metadata;
      if (m && lists[m.kind]) lists[m.kind].push(row(id, m));
    }
    $('challenges').replaceChildren(...lists.challenge);
    $('live').replaceChildren(...lists.match);
  }

  async function act(label, id) {
    if (label === 'Withdraw') return corvanta.onlineMatch.leave();
    const who = corvanta.identity();
    if (!who) return;
    const options = label === 'Watch' ? { watch: true } : { accept: true };
    if (online.inMatch()) corvanta.onlineMatch.leave();  // this page's own challenge, withdrawn
    try {
      const client = await online.sdkClient();
      online.enter(await client.joinById(id, { ...options, ...who }));
    } catch (e) {
      problem(`${label === 'Watch' ? 'That match cannot be watched' : 'That challenge cannot be accepted'}: ${e.message}`);
    }
  }

  async function joinLobby() {
    try {
      const client = await online.sdkClient();
      const lobby = await client.joinOrCreate('lobby');
      lobby.onMessage('rooms', (list) => {
        rooms.clear();
        for (const r of list) rooms.set(r.roomId, r);
        showLists();
      });
      lobby.onMessage('+', ([id, r]) => { rooms.set(id, r); showLists(); });
      lobby.onMessage('-', (id) => { rooms.delete(id); showLists(); });
      lobby.onLeave(() => setTimeout(joinLobby, LOBBY_RETRY_MS));
    } catch {
      setTimeout(joinLobby, LOBBY_RETRY_MS);
    }
  }

  // --- quick match ---
  function waiting(on) {
    clearInterval(waitTimer);
    $('waiting').hidden = !on;
    $('play-level').hidden = true;
    ready(!on);
    if (!on) return;
    const start = performance.now();
    const tick = () => {
      const s = Math.floor((performance.now() - start) / 1000);
      $('waited').textContent = `Looking for an opponent: ${s} s`;
      if (s >= COMPUTER_AFTER_S && $('play-level').hidden && !offering) offerLevel();
    };
    tick();
    waitTimer = setInterval(tick, 1000);
  }
  // The computer's level nearest the player's rating (a guest's counts as 1500); a level whose
  // rating is not settled yet counts where the ladder puts it, 150 points a level around 1500.
  let offering = false;
  async function offerLevel() {
    offering = true;
    const profile = (name) => fetch(`/api/players/${encodeURIComponent(name)}`).then((r) => (r.ok ? r.json() : null))
      .catch(() => null);
    const myName = await corvanta.signedIn?.catch(() => null);
    const mine = (myName && (await profile(myName))?.rating) || 1500;
    let best = 1, gap = Infinity;
    for (let level = 1; level <= 8; ++level) {
      const p = await profile(`Level ${level} (computer)`);
      const rating = p && !p.provisional ? p.rating : 1500 + (level - 4.5) * 150;
      if (Math.abs(rating - mine) < gap) [best, gap] = [level, Math.abs(rating - mine)];
    }
    offering = false;
    if ($('waiting').hidden) return;
    $('play-level').dataset.level = String(best);
    $('play-level').textContent = `Play Level ${best} (computer)`;
    $('play-level').hidden = false;
  }
  async function quickMatch() {
    const who = corvanta.identity();
    if (!who || queue) return;
    waiting(true);
    try {
      const client = await online.sdkClient();
      const q = queue = await client.joinOrCreate('queue', { timeControl: $('time-control').value, ...who });
      q.onMessage('clients', () => {});
      q.onMessage('seat', async (seat) => {
        queue = null;
        q.send('confirm');
        try {
          online.enter(await client.consumeSeatReservation(seat));
        } catch (e) {
          problem(`The match that was found could not be entered: ${e.message}`);
        }
        waiting(false);
      });
      q.onLeave(() => {
        if (queue !== q) return;
        queue = null;
        waiting(false);
        problem('The queue closed: try again.');
      });
    } catch (e) {
      queue = null;
      waiting(false);
      problem(`No quick match: ${e.message}`);
    }
  }
  function cancel() {
    const q = queue;
    queue = null;
    waiting(false);
    q?.leave();
  }

  async function postChallenge() {
    const who = corvanta.identity();
    if (!who) return;
    try {
      const client = await online.sdkClient();
      const r = await client.create('match', { challenge: true, timeControl: $('time-control').value, ...who });
      myChallenge = r.roomId;
      online.enter(r);
      showLists();
    } catch (e) {
      problem(`The challenge could not be posted: ${e.message}`);
    }
  }

  $('quick-match').addEventListener('click', quickMatch);
  $('cancel-wait').addEventListener('click', cancel);
  $('play-level').addEventListener('click', () => {
    const timeControl = $('time-control').value;
    cancel();
    online.playComputer(Number($('play-level').dataset.level), timeControl);
  });
  $('post-challenge').addEventListener('click', postChallenge);

  // The server's time controls; a page served without the game server offers no online play.
  corvanta.lobby = corvanta.ready.then(async () => {
    let config;
    try {
      const r = await fetch('api/config');
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      config = await r.json();
    } catch {
      $('lobby').dataset.offline = '';
      problem('Online play needs the game server.');
      return false;
    }
    const options = (config.timeControls || []).map((t) => new Option(t, t));
    $('time-control').replaceChildren(...options);
    for (const id of ['invite-time-control', 'online-level-clock']) $(id).append(...options.map((o) => new Option(o.text, o.value)));
    if (config.goalsToWin) $('goals-to-win').value = String(config.goalsToWin);
    ready(options.length > 0);
    await joinLobby();
    return true;
  });
})();
