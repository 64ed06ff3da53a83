// turns.js: beside the picture, the score as "Lime 1 : 0 Aqua" (the names in their colours, so it
// reads one way only), whose move it is in the page's own modes, and the turn list: every turn of
// the match numbered, its side and what it did (docs/notation.md), newest last. The game works
// the list out itself from the field around every input (corv_turns); in the replay viewer the
// list is the whole script's and a click on a turn shows the picture after it.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const { page } = corvanta;
  const $ = (id) => document.getElementById(id);
  const title = (side) => side[0].toUpperCase() + side.slice(1);
  const list = $('turn-list');
  let M = null, live = null, viewed = null, state = null;
  const ready = () => {
    if (M || !page.module) return M;
    M = page.module;
    live = M.cwrap('corv_turns', 'string', []);
    viewed = M.cwrap('corv_view_turns', 'string', []);
    state = M.cwrap('corv_aim_state', 'string', ['number']);
    return M;
  };

  // What the live game is at: the aiming state of touch.js, with the score and the mode.
  corvanta.gameState = (viewed = false) => {
    if (!ready()) return null;
    const text = state(viewed ? 1 : 0);
    return text ? JSON.parse(text) : null;
  };

  // A step or kick of the live game sounds, and a goal; a list that starts anew (a new match, a
  // log applied again) or an input that made many at once sounds once at most.
  let heard = { moves: 0, goals: 0 }, pending = null;
  function listen(text) {
    const now = { moves: (text.match(/[\u2190-\u2199]/g) || []).length, goals: (text.match(/goal\n/g) || []).length };
    const kind = now.goals > heard.goals ? 'goal' : now.moves > heard.moves ? 'step' : null;
    heard = now;
    if (!kind) return;
    // Inputs applied in one go (a log, in one task) make one sound, a goal's if there was one.
    if (pending === null) {
      queueMicrotask(() => {
        corvanta.sound?.(pending);
        pending = null;
      });
    }
    if (pending !== 'goal') pending = kind;
  }

  let shown = '';
  function showList(text, viewing) {
    const at = viewing ? corvanta.viewer.position : Infinity;
    if (text !== shown) {
      shown = text;
      const items = text.split('\n').filter((l) => l).map((line, i) => {
        const [event, side, ...what] = line.split(' ');
        const li = document.createElement('li');
        li.dataset.event = event;
        const n = document.createElement('span');
        n.className = 'n';
        n.textContent = `${i + 1}.`;
        const who = document.createElement('span');
        who.className = side;
        who.textContent = side;
        li.append(n, ' ', who, ' ', what.join(' '));
        return li;
      });
      list.replaceChildren(...items);
    }
    let last = null;
    for (const li of list.children) {
      const done = Number(li.dataset.event) <= at;
      li.classList.toggle('ahead', !done);
      li.tabIndex = viewing ? 0 : -1;
      if (done) last = li;
    }
    list.classList.toggle('viewing', viewing);
    // Only the list scrolls, never the panel around it.
    const seen = last || list.lastElementChild;
    if (seen) {
      const top = seen.offsetTop, bottom = top + seen.offsetHeight;  // the list is their offset parent
      if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
      else if (top < list.scrollTop) list.scrollTop = top;
    }
  }

  const scoreboard = $('scoreboard');
  function showScore(s) {
    const inMatch = s && !s.onTitle;
    scoreboard.hidden = !inMatch;
    if (!inMatch) return;
    $('lime-goals').textContent = s.limeGoals;
    $('aqua-goals').textContent = s.aquaGoals;
    // Online the match panel says whose move it is, with the players' names.
    const mine = !corvanta.online?.inMatch() && !corvanta.onlineMatch?.lines().length;
    const who = $('to-move');
    who.hidden = !mine || s.rallyOver;
    if (!mine) return;
    const computer = s.computer && s.side === 'aqua' && !s.kick;
    who.className = s.kick ? (s.side === 'lime' ? 'aqua' : 'lime') : s.side;
    who.textContent = s.kick ? `${title(s.side === 'lime' ? 'aqua' : 'lime')} takes a free kick`
      : computer ? 'Aqua (the computer) to move: Space or a tap' : `${title(s.side)} to move`;
  }

  function refresh() {
    if (!ready()) return;
    page.onlineBar?.(Boolean(corvanta.online?.inMatch()));
    const viewing = Boolean(corvanta.viewer);
    const text = viewing ? viewed() : live();
    if (!viewing) listen(text);
    showList(text, viewing);
    const state = corvanta.gameState(viewing);
    showScore(state);
    // On the title screen with nothing played the lobby comes first.
    $('turns').hidden = text === '' && (!state || state.onTitle);
  }
  corvanta.turns = { refresh, text: () => Array.from(list.children, (li) => li.textContent).join('\n') };
  page.addEventListener('picture', refresh);
  page.addEventListener('start', refresh);

  list.addEventListener('click', (e) => {
    const li = e.target.closest('li');
    if (li && corvanta.viewer) corvanta.viewer.seek(Number(li.dataset.event));
  });
  list.addEventListener('keydown', (e) => {
    const li = e.target.closest('li');
    if (li && corvanta.viewer && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      e.stopPropagation();
      corvanta.viewer.seek(Number(li.dataset.event));
    }
  });
})();
