// analysis.js: "Analyse" in the replay viewer (docs/analysis.md). The game's own search goes
// over every turn of the replay in a Web Worker (analysis-worker.js), so the page stays
// responsive; the answer is drawn as a graph of the score over the turns (lime's view, up is good
// for lime) and a list of each side's worst turns. Choosing one shows the picture before that
// turn with the line the computer would have played drawn over it: an overlay of its own, the
// game's picture stays as it is.
//
// For tests: corvanta.analysis has busy, result (the parsed answer) and error.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const { page } = corvanta;
  const SVG = 'http://www.w3.org/2000/svg';
  const CELL = 16;  // picture pixels between lattice points
  const RAY = [[0, 0], [-1, -1], [0, -1], [1, -1], [1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0]];
  const SHOWN = 600;  // the graph's range: a goal's score is far beyond every other
  const sideName = (s) => (s === 'lime' ? 'Lime' : 'Aqua');
  const arrows = ['', '\u2196', '\u2191', '\u2197', '\u2192', '\u2198', '\u2193', '\u2199', '\u2190'];

  const state = corvanta.analysis = { busy: false, result: null, error: null };
  let script = null, music = false, worker = null, button = null;

  const box = document.createElement('section');
  box.id = 'analysis';
  box.setAttribute('aria-label', 'Analysis');
  box.hidden = true;
  document.body.append(box);
  const line = document.createElementNS(SVG, 'svg');
  line.id = 'analysis-line';
  line.setAttribute('viewBox', `0 0 ${page.W} ${page.H}`);
  line.setAttribute('aria-hidden', 'true');
  // An SVG element has no `hidden`: it is shown and hidden by its display.
  const showLine = (on) => { line.style.display = on ? '' : 'none'; };
  showLine(false);
  document.body.append(line);

  function el(name, attrs = {}, text) {
    const e = name.startsWith('svg:') ? document.createElementNS(SVG, name.slice(4)) : document.createElement(name);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The overlay lies exactly over whichever picture is seen (fit.js may show a scaled copy).
  function placeLine() {
    const fitted = document.getElementById('fitted');
    const shown = fitted && !fitted.hidden ? fitted : page.canvas;
    const r = shown.getBoundingClientRect();
    Object.assign(line.style, { left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px` });
  }
  addEventListener('resize', () => { if (line.style.display !== 'none') placeLine(); });

  function drawLine(turn) {
    line.replaceChildren();
    let [col, row] = turn.ball;
    const points = [[col, row]];
    const dirs = turn.best.dirs;
    for (const d of dirs) {
      const steps = turn.best.kick ? Math.max(1, turn.best.length) : 1;
      col += RAY[d][0] * steps;
      row += RAY[d][1] * steps;
      points.push([col, row]);
    }
    const xy = points.map(([c, r]) => `${c * CELL},${r * CELL}`).join(' ');
    line.append(el('svg:polyline', { points: xy, fill: 'none', stroke: '#ffd000', 'stroke-width': 3,
      'stroke-dasharray': turn.best.kick ? '8 5' : 'none', 'stroke-linejoin': 'round' }));
    const [ec, er] = points[points.length - 1];
    line.append(el('svg:circle', { cx: ec * CELL, cy: er * CELL, r: 5, fill: '#ffd000' }));
    showLine(true);
    placeLine();
  }

  const describe = (t) => (t.best.kick ? `kick ${arrows[t.best.dirs[0]]}${t.best.length}` : t.best.dirs.map((d) => arrows[d]).join(''));
  const played = (t) => (t.kick ? `kick ${arrows[t.played[0]]}` : t.played.map((d) => arrows[d]).join(''));

  function graph(turns) {
    const w = 300, h = 100, n = Math.max(1, turns.length);
    const svg = el('svg:svg', { viewBox: `0 0 ${w} ${h}`, role: 'img', 'aria-label': 'Score over the turns' });
    const y = (v) => h / 2 - (Math.max(-SHOWN, Math.min(SHOWN, v)) / SHOWN) * (h / 2 - 4);
    const x = (i) => (turns.length < 2 ? w / 2 : (i / (n - 1)) * w);
    svg.append(el('svg:line', { x1: 0, x2: w, y1: h / 2, y2: h / 2, stroke: '#555' }));
    const pts = turns.map((t, i) => `${x(i).toFixed(1)},${y(t.before).toFixed(1)}`).join(' ');
    svg.append(el('svg:polyline', { points: pts, fill: 'none', stroke: '#9fe870', 'stroke-width': 1.5 }));
    turns.forEach((t, i) => {
      if (t.goal) svg.append(el('svg:circle', { cx: x(i), cy: y(t.goal === 'lime' ? SHOWN : -SHOWN), r: 3, fill: t.goal === 'lime' ? '#9fe870' : '#5fd8e8' }));
    });
    return svg;
  }

  function showResult(result) {
    box.replaceChildren(el('h3', {}, `Analysis: ${result.turns.length} turns`), graph(result.turns));
    const lists = el('div', { id: 'mistakes' });
    for (const side of ['lime', 'aqua']) {
      lists.append(el('h3', {}, `${sideName(side)}'s mistakes`));
      const list = result.mistakes[side];
      if (!list.length) {
        lists.append(el('p', {}, 'None found.'));
        continue;
      }
      const ol = el('ol', { 'data-side': side });
      for (const i of list) {
        const t = result.turns[i];
        const b = el('button', { type: 'button', 'data-turn': i },
          `Turn ${i + 1}: ${played(t)}, lost ${t.loss}; better ${describe(t)}`);
        b.addEventListener('click', () => {
          if (!corvanta.viewer) return;
          corvanta.viewer.seek(t.event - 1);
          drawLine(t);
        });
        const li = el('li');
        li.append(b);
        ol.append(li);
      }
      lists.append(ol);
    }
    box.append(lists);
  }

  function analyse() {
    if (script === null || state.busy) return;
    state.busy = true;
    state.result = null;
    state.error = null;
    button.disabled = true;
    box.hidden = false;
    box.replaceChildren(el('p', {}, 'Analysing every turn\u2026'));
    const mine = script;
    if (!worker) worker = new Worker('analysis-worker.js');
    worker.onmessage = ({ data }) => {
      state.busy = false;
      button.disabled = false;
      if (data.error) {
        // A run that failed part way leaves its module as it stopped: the next one gets a new worker.
        worker.terminate();
        worker = null;
        if (script !== mine) return;  // the viewer went on to another replay
        state.error = data.error;
        box.replaceChildren(el('p', {}, `This replay cannot be analysed: ${data.error}.`));
        return;
      }
      if (script !== mine) return;  // the viewer went on to another replay
      state.result = JSON.parse(data.json);
      showResult(state.result);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      state.busy = false;
      button.disabled = false;
      state.error = e.message || 'the analysis stopped';
      box.replaceChildren(el('p', {}, `This replay cannot be analysed: ${state.error}.`));
      worker.terminate();
      worker = null;
    };
    worker.postMessage({ script: mine, nodes: 0, music });
  }

  page.addEventListener('viewer', (e) => {
    showLine(false);
    box.hidden = true;
    if (!e.detail) {
      script = null;
      // A long analysis of a replay no longer watched is not waited for.
      if (state.busy && worker) {
        worker.terminate();
        worker = null;
        state.busy = false;
      }
      return;
    }
    script = e.detail.script;
    music = e.detail.music;
    state.result = null;
    state.error = null;
    if (!button) {
      button = page.barButton('Analyse', analyse, e.detail.controls);
      button.setAttribute('aria-label', 'Analyse');
    }
    button.disabled = state.busy;
  });
  // Moving through the replay leaves the drawn line behind.
  page.addEventListener('viewer-seek', () => { showLine(false); });
})();
