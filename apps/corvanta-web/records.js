// records.js: what the server keeps of players and matches (its HTTP API, docs/records.md), in a
// dialog over the page: a player's profile (#player=NAME) with the rating's history drawn as a
// line and their matches, newest first; the leaderboard (#leaderboard); a match of the archive
// (#archive=CODE) with its replay link. The links are followed as the page's others are, and
// closing the view goes back to the game. Names come from other players: they are set as text.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const $ = (id) => document.getElementById(id);
  const view = $('records'), body = $('records-body');
  const SVG = 'http://www.w3.org/2000/svg';
  const PLOT_W = 300, PLOT_H = 90, PLOT_PAD = 6;
  const VIEWS = /^#(player|archive)=(.+)$|^#(leaderboard)$/;

  const el = (tag, text, attrs = {}) => {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = text;
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    return e;
  };
  const link = (text, href) => el('a', text, { href });
  const playerLink = (name) => link(name, `#player=${encodeURIComponent(name)}`);
  // An account's name links to its profile; a guest's is marked as one.
  const who = (name, isPlayer) => (isPlayer ? playerLink(name) : el('span', corvanta.shownName(name, true)));
  const date = (ms) => new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  const rating = (r) => corvanta.ratingText(r.rating, r.deviation);
  // How a match ended, as the archive names it.
  const HOW = { goals: 'on goals', time: 'on time', abandonment: 'by abandonment', abort: 'called off', rematch: 'rematch', resign: 'by resignation' };
  const how = (reason) => HOW[reason] ?? reason ?? '';

  class NotFound extends Error {}
  async function get(path) {
    let r;
    try {
      r = await fetch(`api/${path}`);
    } catch {
      throw new Error('The records need the game server, which does not answer.');
    }
    const answer = await r.json().catch(() => null);
    // A page served without the game server has no API: its 404 is no answer of the records.
    if (answer === null) throw new Error('The records need the game server.');
    if (r.status === 404) throw new NotFound();
    if (!r.ok) throw new Error(answer.error || `The server failed (HTTP ${r.status}).`);
    return answer;
  }
  // The archive keeps a match's inputs; its game began with the 2 Player key, as every match does.
  const scriptOf = (match) => ['key F2', ...match.log].map((line) => `${line}\n`).join('');
  // The replay link of an archived match names the match too, so the viewer can show who played,
  // how it ended and the clocks (viewer.js).
  const replayOf = async (match) => `${await corvanta.replayLink(scriptOf(match))}&archive=${encodeURIComponent(match.code)}`;

  // The rating after each rated match, as a line from the first to the last.
  function plot(history) {
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', `0 0 ${PLOT_W} ${PLOT_H}`);
    svg.setAttribute('preserveAspectRatio', 'none');
    svg.setAttribute('role', 'img');
    const values = history.map((h) => h.rating);
    svg.setAttribute('aria-label', `Rating history: ${values.map(Math.round).join(', ')}`);
    const lo = Math.min(...values), hi = Math.max(...values);
    const x = (i) => PLOT_PAD + (values.length < 2 ? (PLOT_W - 2 * PLOT_PAD) / 2 : i * (PLOT_W - 2 * PLOT_PAD) / (values.length - 1));
    const y = (v) => PLOT_H - PLOT_PAD - (hi === lo ? (PLOT_H - 2 * PLOT_PAD) / 2 : (v - lo) * (PLOT_H - 2 * PLOT_PAD) / (hi - lo));
    const line = document.createElementNS(SVG, 'polyline');
    line.setAttribute('points', values.map((v, i) => `${x(i).toFixed(1)},${y(v).toFixed(1)}`).join(' '));
    for (const [k, v] of [['fill', 'none'], ['stroke', '#9f6'], ['stroke-width', '2'], ['vector-effect', 'non-scaling-stroke']]) {
      line.setAttribute(k, v);
    }
    svg.append(line);
    const [first, last] = [values[0], values.at(-1)].map(Math.round);
    return [svg, el('p', `${first} to ${last}, lowest ${Math.round(lo)}, highest ${Math.round(hi)}`, { class: 'note' })];
  }

  // A match of a profile: the result and the opponent, then how, when and the replay link.
  function matchRow(m) {
    const li = el('li');
    const top = el('div', `${m.result} ${m.goals}:${m.opponentGoals} against `);
    top.append(who(m.opponent, m.opponentIsPlayer));
    const replay = link('Replay', `#archive=${encodeURIComponent(m.code)}`);
    // The replay link needs the match's log: fetched when it is asked for.
    replay.addEventListener('click', async (e) => {
      if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) return;
      e.preventDefault();
      try {
        location.href = await replayOf(await get(`matches/${encodeURIComponent(m.code)}`));
      } catch (err) {
        replay.textContent = err instanceof NotFound ? 'not found' : err.message;
      }
    });
    const below = el('div', `${how(m.reason)} \u00b7 ${m.rated ? 'rated' : 'casual'} \u00b7 ${date(m.date)} \u00b7 `, { class: 'note' });
    below.append(link(`Match ${m.code}`, `#archive=${encodeURIComponent(m.code)}`), ' \u00b7 ', replay);
    li.append(top, below);
    return li;
  }

  async function profile(name) {
    const [p, page] = await Promise.all([get(`players/${encodeURIComponent(name)}`),
                                         get(`players/${encodeURIComponent(name)}/matches`)]);
    const facts = el('dl');
    for (const [k, v] of [['Rating', rating(p)], ['Played', p.played], ['Won', p.won], ['Lost', p.lost],
                          ['Drawn', p.drawn], ['Playing since', date(p.createdAt)]]) {
      facts.append(el('dt', k), el('dd', String(v)));
    }
    const parts = [facts];
    if (corvanta.challengeForm) parts.push(corvanta.challengeForm(p.name));
    if (p.history.length > 0) parts.push(...plot(p.history));
    const list = el('ul', null, { 'aria-label': 'Matches' });
    const more = el('button', 'More', { type: 'button' });
    let next = null;
    const add = (answer) => {
      list.append(...answer.matches.map(matchRow));
      next = answer.next;
      more.hidden = next === null;
    };
    more.addEventListener('click', async () => {
      more.disabled = true;
      try {
        add(await get(`players/${encodeURIComponent(name)}/matches?before=${next}`));
      } catch (e) {
        more.textContent = e.message;
      }
      more.disabled = false;
    });
    add(page);
    parts.push(el('h3', 'Matches'), page.matches.length ? list : el('p', 'No matches yet.'), more);
    return [p.name, parts];
  }

  // The leaderboard: settled ratings, and apart from them, marked, the provisional ones.
  async function leaderboard() {
    const { players, provisional = [] } = await get('leaderboard');
    const rule = el('p', 'Rated matches between signed-in players count. A player is listed here once their rating ' +
                    'is settled: after enough rated matches its deviation is under 110. Until then it is provisional, ' +
                    'shown with a ?, as it is again after a long time without rated matches.', { class: 'note' });
    const table = (rows, label) => {
      const t = el('table', null, { 'aria-label': label });
      const head = el('tr');
      head.append(el('th', '#', { class: 'n' }), el('th', 'Name'), el('th', 'Rating', { class: 'n' }));
      t.append(el('thead'), el('tbody'));
      t.tHead.append(head);
      rows.forEach((p, i) => {
        const tr = el('tr');
        const name = el('td');
        name.append(playerLink(p.name));
        tr.append(el('td', String(i + 1), { class: 'n' }), name, el('td', rating(p), { class: 'n' }));
        t.tBodies[0].append(tr);
      });
      return t;
    };
    const parts = [rule, players.length ? table(players, 'Settled ratings') : el('p', 'Nobody has a settled rating yet.')];
    if (provisional.length) {
      parts.push(el('h3', 'Provisional'), el('p', 'Not on the leaderboard yet: ratings still being settled.', { class: 'note' }),
                 table(provisional, 'Provisional ratings'));
    }
    return ['Leaderboard', parts];
  }

  async function archived(code) {
    const m = await get(`matches/${encodeURIComponent(code)}`);
    const side = (s) => {
      const r = m[s];
      const line = el('dd');
      line.append(who(r.name, r.player), ` ${r.goals}`);
      if (r.ratingBefore !== null && r.ratingBefore !== undefined) {
        line.append(` \u00b7 ${Math.round(r.ratingBefore)}${r.ratingAfter !== null && r.ratingAfter !== undefined ? ` \u2192 ${Math.round(r.ratingAfter)}` : ''}`);
      }
      return [el('dt', s === 'lime' ? 'Lime' : 'Aqua'), line];
    };
    const facts = el('dl');
    const result = m.state === 'playing' ? 'in play' : m.winner ? `${m.winner} won ${how(m.reason)}` : how(m.reason) || 'drawn';
    facts.append(...side('lime'), ...side('aqua'), el('dt', 'Result'), el('dd', result),
                 el('dt', 'Kind'), el('dd', `${m.rated ? 'Rated' : 'Casual'} \u00b7 ${corvanta.timeControlText(m.timeControl)}`),
                 el('dt', 'Played'), el('dd', date(m.startedAt)));
    const parts = [facts];
    if (m.log.length > 0) parts.push(link('Replay', await replayOf(m)));
    const chat = await corvanta.matchChat?.(m.code);
    if (chat) parts.push(el('h3', 'Chat'), chat);
    return [`Match ${m.code}`, parts];
  }

  // --- following the address ---
  let backTo = '';   // the fragment before the first view: closing goes back to it
  let shown = null;  // the fragment on view
  async function fromAddress(oldHash = '') {
    const hash = location.hash;
    const v = VIEWS.exec(hash);
    if (!v) {
      if (view.open) { shown = null; view.close(); }
      return;
    }
    if (!view.open) backTo = VIEWS.test(oldHash) ? '' : oldHash;
    shown = hash;
    $('records-title').textContent = 'Loading...';
    body.replaceChildren();
    if (!view.open) view.showModal();
    let title, parts;
    try {
      let what;
      try {
        what = v[1] ? decodeURIComponent(v[2]) : null;
      } catch {
        throw new NotFound();
      }
      [title, parts] = await (v[3] ? leaderboard() : v[1] === 'player' ? profile(what) : archived(what));
    } catch (e) {
      title = 'Not found';
      parts = [el('p', e instanceof NotFound ? (v[1] === 'archive' ? 'There is no such match in the archive.'
        : 'Nobody plays under that name.') : e.message)];
    }
    if (shown !== hash) return;  // another view was asked for meanwhile
    $('records-title').textContent = title;
    body.replaceChildren(...parts);
  }
  view.addEventListener('close', () => {
    if (shown === null) return;
    shown = null;
    history.replaceState(null, '', backTo || location.pathname + location.search);
  });
  $('records-close').addEventListener('click', () => view.close());
  corvanta.records = { shown: () => shown, ready: null, how, date };
  corvanta.records.ready = fromAddress();
  addEventListener('hashchange', (e) => { corvanta.records.ready = fromAddress(new URL(e.oldURL).hash); });
})();
