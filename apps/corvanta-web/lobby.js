// lobby.js: finding someone to play online. The server's time controls (GET /api/config), quick
// match (the server's queue for a time control pairs two waiting players), challenges that anyone
// may accept, and the lists of open challenges and live matches, kept live by the server's lobby
// room. Once the game is ready the page loads the Colyseus SDK and joins the lobby; online.js
// takes every match entered from here. Names reach the page as text and are shown as text, a
// guest's marked as one. The lobby room also tells who is online (a count, and the signed-in
// players, each linked to their profile) and carries challenges to a player by name: sent from
// their profile, shown to them at once with Accept and Decline.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const online = corvanta.online;
  const $ = (id) => document.getElementById(id);
  const COMPUTER_AFTER_S = 30;     // with nobody found, the page offers a level of the computer
  const LOBBY_RETRY_MS = 5000;     // a lost lobby is joined again

  const GOALS = [['1', '1'], ['3', '3'], ['5', '5'], ['0', 'No limit']];
  const rooms = new Map();         // the lobby's rooms by id
  let lobbyRoom = null;            // the lobby room, while joined
  let timeControls = [];           // the server's, from /api/config
  let defaultGoals = '3';
  const el = (tag, attrs = {}, text = null) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== null) e.textContent = text;
    return e;
  };
  // Who is online, over the lists.
  const onlineTitle = el('h2', { id: 'online-title' }, 'Online');
  const onlineCount = el('p', { id: 'online-count' });
  onlineCount.style.cssText = 'margin:0;width:100%';
  const onlineList = el('ul', { id: 'online-players', 'aria-label': 'Players online' });
  $('challenges-title').before(onlineTitle, onlineCount, onlineList);
  // Challenges to this player, shown wherever the panel is.
  const offers = el('ul', { id: 'offers', 'aria-label': 'Challenges to you' });
  offers.style.cssText = 'width:100%';
  $('online-status').before(offers);
  offers.hidden = true;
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
    challenge: (m) => [name(m, 'lime'), ` \u00b7 ${corvanta.timeControlText(m.timeControl)}`],
    match: (m) => [name(m, 'lime'), ' \u2013 ', name(m, 'aqua'), ` ${m.limeGoals}:${m.aquaGoals}`,
                   ` \u00b7 ${corvanta.timeControlText(m.timeControl)}${rated(m)} \u00b7 ${m.watchers} watching`],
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

  function showOnline({ count, players, more }) {
    onlineCount.textContent = `${count} ${count === 1 ? 'person' : 'people'} online` +
      `${players.length ? ', signed in:' : ''}${more ? ` (and ${more} more)` : ''}`;
    onlineList.replaceChildren(...players.map((n) => {
      const li = el('li');
      const a = el('a', { href: `#player=${encodeURIComponent(n)}` }, String(n));
      li.append(a);
      return li;
    }));
    onlineList.hidden = players.length === 0;
  }

  // --- challenges to a player by name ---
  const tcText = (t) => (t ? `${t.replace('+', ' min + ')} s` : 'no clock');
  const offerRows = new Map();  // offer id -> its row
  function showOffer(m) {
    const li = el('li');
    const text = el('span', {}, m.text);
    const yes = el('button', { type: 'button' }, 'Accept'), no = el('button', { type: 'button' }, 'Decline');
    const answer = (accept) => {
      if (accept && online.inPlay()) return problem('Finish or leave your match first, then accept.');
      lobbyRoom?.send('challengeAnswer', { id: m.id, accept });
      dropOffer(m.id);
    };
    yes.addEventListener('click', () => answer(true));
    no.addEventListener('click', () => answer(false));
    li.append(text, yes, no);
    offerRows.set(m.id, li);
    offers.append(li);
    offers.hidden = false;
    corvanta.notify?.('challenge', m.text);
  }
  function dropOffer(id) {
    offerRows.get(id)?.remove();
    offerRows.delete(id);
    offers.hidden = offerRows.size === 0;
  }
  // A challenge's match: both players enter it with their seat's key.
  async function enterChallenge(m) {
    if (online.inPlay()) return problem('A challenge was accepted while you play: its match is left to its first-turn limit.');
    // The profile closes first: closing puts the address it was opened from back, which must
    // come before the match's own (#match=CODE).
    const view = $('records');
    if (view.open) {
      const closed = new Promise((r) => view.addEventListener('close', r, { once: true }));
      view.close();
      await closed;
    }
    if (online.inMatch()) online.leaveNow();
    online.join(m.room, { key: m.key });
  }
  let formStatus = null;  // the status line of the profile's challenge form on view
  const say = (text) => { if (formStatus?.isConnected) formStatus.textContent = text; else problem(text); };

  // The profile's form (records.js asks for it): time control, goals to win, rated, Challenge.
  corvanta.challengeForm = (name) => {
    const box = el('div', { id: 'challenge-player', role: 'group', 'aria-label': `Challenge ${name}` });
    box.style.cssText = 'display:flex;flex-wrap:wrap;gap:6px;align-items:center;margin:0.5em 0';
    const me = corvanta.account();
    if (me !== null && me.toLowerCase() === name.toLowerCase()) return box;
    formStatus = el('p', { role: 'status', class: 'note' });
    formStatus.style.cssText = 'width:100%';
    if (me === null) {
      formStatus.textContent = `Sign in to challenge ${name}.`;
      box.append(formStatus);
      return box;
    }
    const tc = el('select', { 'aria-label': 'Time control' });
    tc.append(...timeControls.map((t) => new Option(tcText(t), t)), new Option('No clock', ''));
    const goals = el('select', { 'aria-label': 'Goals to win' });
    goals.append(...GOALS.map(([v, text]) => new Option(text, v)));
    goals.value = defaultGoals;
    const ratedLabel = el('label'), rated = el('input', { type: 'checkbox' });
    rated.checked = true;
    ratedLabel.append(rated, ' Rated');
    const go = el('button', { type: 'button' }, `Challenge ${name}`);
    go.addEventListener('click', () => {
      if (!lobbyRoom) return say('The lobby is not joined yet: try again.');
      if (online.inPlay()) return say('Finish or leave your match first.');
      say(`Challenging ${name}...`);
      lobbyRoom.send('challenge', { to: name, timeControl: tc.value, goalsToWin: Number(goals.value), rated: rated.checked });
    });
    box.append(tc, goals, ratedLabel, go, formStatus);
    return box;
  };

  async function joinLobby() {
    try {
      const client = await online.sdkClient();
      // The page's id: its tabs count as one person online.
      const lobby = lobbyRoom = await client.joinOrCreate('lobby', { player: corvanta.identity()?.player });
      lobby.onMessage('online', showOnline);
      lobby.onMessage('challenged', showOffer);
      lobby.onMessage('challengeGone', (m) => dropOffer(m.id));
      lobby.onMessage('challengeSent', (m) => say(`${m.text}: waiting for an answer.`));
      lobby.onMessage('challengeRefused', (m) => say(m.reason));
      lobby.onMessage('challengeDeclined', (m) => { if (m.reason) say(m.reason); });
      lobby.onMessage('challengeMatch', enterChallenge);
      lobby.onMessage('rooms', (list) => {
        rooms.clear();
        for (const r of list) rooms.set(r.roomId, r);
        showLists();
      });
      lobby.onMessage('+', ([id, r]) => { rooms.set(id, r); showLists(); });
      lobby.onMessage('-', (id) => { rooms.delete(id); showLists(); });
      lobby.onLeave(() => {
        lobbyRoom = null;
        for (const id of [...offerRows.keys()]) dropOffer(id);
        setTimeout(joinLobby, LOBBY_RETRY_MS);
      });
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
  // New opponent after a match: the queue of the same time control (or the one chosen here when
  // the match had none), at once.
  corvanta.quickMatch = (timeControl) => {
    if (timeControls.includes(timeControl)) $('time-control').value = timeControl;
    return quickMatch();
  };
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
    timeControls = config.timeControls || [];
    if (config.goalsToWin !== undefined) defaultGoals = String(config.goalsToWin);
    const options = timeControls.map((t) => new Option(corvanta.timeControlText(t), t));
    $('time-control').replaceChildren(...options);
    for (const id of ['invite-time-control', 'online-level-clock']) $(id).append(...options.map((o) => new Option(o.text, o.value)));
    if (config.goalsToWin) $('goals-to-win').value = String(config.goalsToWin);
    ready(options.length > 0);
    await joinLobby();
    return true;
  });
})();
