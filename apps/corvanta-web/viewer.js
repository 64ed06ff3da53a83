// viewer.js: replay links. A link holds a game's replay script in its fragment, compressed
// (#replay=<base64url of the script's zlib stream>), so no server keeps anything. "Share replay"
// makes one of the game played so far (in the bar, and when the game was left); a --record file
// dropped onto the page is opened as one. Opening a link plays the game back on a silent game of
// its own, with play, pause, step back and forth and speed; stepping back plays the script again
// from the start (the game is deterministic). A broken or cut link says so and the page plays on.
//
// For tests and tools: corvanta.replayLink(script) resolves to a link, and on a page opened from
// one corvanta.viewer has the number of events (length) and seek(n), which stops the playback and
// shows the picture after event n (0: after start-up), as the replay driver's trace line n.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const { page } = corvanta;
  const PREFIX = '#replay=';
  const EVENTS_PER_SECOND = 4;  // at speed 1
  const SPEEDS = [1, 2, 4, 8, 16, 0.5];
  const MAX_FILE_BYTES = 4 << 20;  // far more than any recording; keeps a wrong file out

  // --- links ---
  async function through(bytes, stream) {
    return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
  }
  function toBase64Url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]+$/.test(text)) throw new Error('it holds characters a replay link never has');
    try {
      const raw = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - text.length % 4) % 4));
      return Uint8Array.from(raw, (c) => c.charCodeAt(0));
    } catch {
      throw new Error('it is cut short');
    }
  }
  const base = () => location.href.split('#')[0];
  corvanta.replayLink = async (script) => {
    const packed = await through(new TextEncoder().encode(script), new CompressionStream('deflate'));
    return base() + PREFIX + toBase64Url(packed);
  };
  // The script in a link's fragment; zlib's checksum finds a link that lost its end.
  async function scriptOf(fragment) {
    const bytes = fromBase64Url(fragment);
    let unpacked;
    try {
      unpacked = await through(bytes, new DecompressionStream('deflate'));
    } catch {
      throw new Error('it is cut short or damaged');
    }
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(unpacked);
    } catch {
      throw new Error('it holds no text');
    }
  }

  // --- the game of the link ---
  let M = null, load, here;
  function module() {
    if (!M) {
      M = page.module;
      load = M.cwrap('corv_view_load', 'string', ['string', 'string']);
      here = new URL('.', location.href).href;
    }
    return M;
  }

  const controls = document.createElement('div');
  controls.id = 'viewer-buttons';
  controls.hidden = true;
  document.getElementById('bar').append(controls);
  // The buttons' pictures are drawn (SVG), not characters a bare desktop's fonts may lack.
  const SVG = 'http://www.w3.org/2000/svg';
  const ICONS = {
    back: 'M5 5h2v14H5zM19 5v14L8 12z', play: 'M7 5v14l12-7z', pause: 'M6 5h4v14H6zM14 5h4v14h-4z',
    forth: 'M17 5h2v14h-2zM5 5v14l11-7z', close: 'M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12 19 17.6 17.6 19 12 13.4 6.4 19 5 17.6 10.6 12 5 6.4z',
  };
  const drawn = (b, name) => {
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('width', '22');
    svg.setAttribute('height', '22');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', ICONS[name]);
    path.setAttribute('fill', 'currentColor');
    svg.append(path);
    b.replaceChildren(svg);
  };
  const button = (label, name, action, icon = null) => {
    const b = page.barButton(label, action, controls);
    b.setAttribute('aria-label', name);
    if (icon) drawn(b, icon);
    return b;
  };
  const back = button('', 'Step back', () => show(position - 1), 'back');
  const playButton = button('', 'Play', () => (timer ? pause() : play()), 'play');
  const forth = button('', 'Step forward', () => show(position + 1), 'forth');
  const speedButton = button('1x', 'Speed', () => {
    speed = SPEEDS[(SPEEDS.indexOf(speed) + 1) % SPEEDS.length];
    speedButton.textContent = `${speed === 0.5 ? '1/2' : speed}x`;
  });
  const slider = document.createElement('input');
  Object.assign(slider, { type: 'range', min: 0, value: 0 });
  slider.setAttribute('aria-label', 'Event');
  slider.addEventListener('input', () => show(Number(slider.value)));
  const where = document.createElement('output');
  controls.append(slider, where);
  button('Share replay', 'Share replay', () => share(viewing));
  button('', 'Close replay', () => close(), 'close');

  // --- the archived match a link names (&archive=CODE): who played, how it ended, the clocks ---
  const info = document.getElementById('viewer-info');
  let record = null;
  const clockText = (ms) => {
    if (ms < 10000) {
      const tenths = Math.floor(Math.max(0, ms) / 100);
      return `0:0${Math.floor(tenths / 10)}.${tenths % 10}`;
    }
    const seconds = Math.floor(ms / 1000);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  };
  // The clocks after event n of the script: the archive keeps them after each input of the log,
  // which is the script less its first line (the mode key); a loss on time ends at zero.
  function clocksAt(n) {
    const m = /^(\d+)\+(\d+)$/.exec(record?.timeControl || '');
    if (!m) return null;
    let c = { lime: Number(m[1]) * 60000, aqua: Number(m[1]) * 60000 };
    const kept = Array.isArray(record.clocks) ? record.clocks : [];
    for (let i = Math.min(n - 2, kept.length - 1); i >= 0; --i) {
      if (kept[i]) {
        c = { lime: Number(kept[i].lime), aqua: Number(kept[i].aqua) };
        break;
      }
    }
    if (n >= length && record.reason === 'time' && record.winner) c[record.winner === 'lime' ? 'aqua' : 'lime'] = 0;
    return c;
  }
  function showInfo() {
    info.hidden = record === null;
    if (!record) return;
    const how = corvanta.records?.how ?? ((r) => r);
    const result = record.state === 'playing' ? 'in play'
      : record.winner ? `${record.winner === 'lime' ? 'Lime' : 'Aqua'} won ${how(record.reason)}` : how(record.reason) || 'drawn';
    const clocks = clocksAt(position);
    const line = (side) => {
      const div = document.createElement('div');
      div.className = `side ${side}`;
      const r = record[side];
      const name = document.createElement('span');
      name.textContent = `${r.player ? r.name : corvanta.shownName(r.name, true)}, attacks ${side === 'lime' ? '\u2190' : '\u2192'}`;
      const clock = document.createElement('span');
      clock.setAttribute('role', 'timer');
      clock.textContent = clocks ? clockText(clocks[side]) : '';
      div.append(name, clock);
      return div;
    };
    const code = document.createElement('a');
    code.href = `#archive=${encodeURIComponent(record.code)}`;
    code.textContent = `Match ${record.code}`;
    const facts = document.createElement('div');
    facts.textContent = `${result} \u00b7 ${corvanta.timeControlText(record.timeControl)} \u00b7 ` +
      `${record.rated ? 'rated' : 'casual'} \u00b7 ${new Date(record.startedAt).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' })}`;
    facts.id = 'viewer-result';
    info.replaceChildren(code, line('lime'), line('aqua'), facts);
  }
  async function loadRecord(code) {
    record = null;
    showInfo();
    if (!code) return;
    try {
      const r = await fetch(`api/matches/${encodeURIComponent(code)}`);
      if (r.ok && viewing !== null) record = await r.json();
    } catch {
      // Without the server the replay plays without the record.
    }
    showInfo();
  }

  let viewing = null, length = 0, position = 0, speed = 1, timer = null;

  function show(n, keepPlaying = false) {
    if (viewing === null) return;
    if (!keepPlaying) pause();
    position = Math.max(0, Math.min(length, n));
    const p = module()._corv_view_seek(position);
    if (p) page.show(p);
    slider.value = position;
    where.textContent = `${position} / ${length}`;
    showInfo();
    back.disabled = position === 0;
    forth.disabled = position === length;
    page.dispatchEvent(new CustomEvent('viewer-seek', { detail: position }));
  }
  function play() {
    if (viewing === null) return;
    if (position >= length) show(0);
    const next = () => {
      if (position >= length) return pause();
      show(position + 1, true);
      timer = setTimeout(next, 1000 / (EVENTS_PER_SECOND * speed));
    };
    timer = setTimeout(next, 1000 / (EVENTS_PER_SECOND * speed));
    drawn(playButton, 'pause');
    playButton.setAttribute('aria-label', 'Pause');
  }
  function pause() {
    clearTimeout(timer);
    timer = null;
    drawn(playButton, 'play');
    playButton.setAttribute('aria-label', 'Play');
  }

  // Opens the viewer on a script; fails with the reason when it cannot be played.
  async function open(script) {
    if (!(await corvanta.ready) || !page.module) throw new Error('the game could not be loaded');
    pause();
    module();
    const answer = load(script, here);
    if (answer.startsWith('F ')) throw new Error(answer.slice(2));
    const [, events, music] = answer.split(' ');
    // M in the script has the game check the tune, as the replay driver does.
    if (music === '1') {
      const problem = await page.readyToCheckTune();
      if (problem) page.message(`This replay turns the music on, so it needs ${problem}; it may go otherwise than it was played.`, 'error');
    }
    viewing = script;
    length = Number(events);
    slider.max = length;
    page.away(true);
    document.getElementById('game-buttons').hidden = true;
    controls.hidden = false;
    page.needBar(true);
    corvanta.viewer = {
      get length() { return length; },
      get position() { return position; },
      get playing() { return timer !== null; },
      seek: (n) => show(n),
      play, pause, close: () => close(),
    };
    // The analysis (analysis.js) offers itself for the script.
    page.dispatchEvent(new CustomEvent('viewer', { detail: { script, controls, music: music === '1' } }));
    show(0);
    play();
  }

  function close() {
    if (viewing === null) return;
    pause();
    viewing = null;
    record = null;
    showInfo();
    corvanta.viewer = null;
    module()._corv_view_close();
    controls.hidden = true;
    page.dispatchEvent(new CustomEvent('viewer', { detail: null }));
    document.getElementById('game-buttons').hidden = false;
    page.needBar(false);
    page.away(false);
    if (location.hash.startsWith(PREFIX)) history.replaceState(null, '', base());
  }

  // The link the page was opened with, or one put in the address bar later.
  async function fromAddress() {
    if (!location.hash.startsWith(PREFIX)) return false;
    // #replay=<script>, and for a match of the archive &archive=<its code>.
    const [packed, ...rest] = location.hash.slice(PREFIX.length).split('&');
    const code = new URLSearchParams(rest.join('&')).get('archive');
    try {
      await open(await scriptOf(packed));
      loadRecord(code);
      return true;
    } catch (e) {
      close();
      history.replaceState(null, '', base());
      if (await corvanta.ready) page.message(`This replay link cannot be played: ${e.message}.`, 'error');
      return false;
    }
  }
  corvanta.viewer = null;
  corvanta.viewing = fromAddress();
  addEventListener('hashchange', () => { corvanta.viewing = fromAddress(); });

  addEventListener('keydown', (e) => {
    if (viewing === null || document.querySelector('dialog[open]')) return;
    const act = {
      ' ': () => (timer ? pause() : play()), ArrowLeft: () => show(position - 1),
      ArrowRight: () => show(position + 1), Home: () => show(0), End: () => show(length), Escape: close,
    }[e.key];
    if (!act) return;
    e.preventDefault();
    act();
  });

  // --- sharing ---
  const sharing = document.createElement('dialog');
  sharing.id = 'share';
  sharing.innerHTML = '<p>A link to this game, to send or keep:</p><input readonly aria-label="Replay link">' +
    '<form method="dialog"><button type="button">Copy</button> <button>Close</button></form>';
  document.body.append(sharing);
  const linkField = sharing.querySelector('input');
  sharing.querySelector('button[type=button]').addEventListener('click', async (e) => {
    linkField.select();
    try {
      await navigator.clipboard.writeText(linkField.value);
      e.target.textContent = 'Copied';
    } catch {
      document.execCommand('copy');
    }
  });

  async function share(script) {
    const link = await corvanta.replayLink(script);
    // Phones offer their own ways to send it; elsewhere the link is shown to be copied.
    if (navigator.canShare && navigator.canShare({ url: link }) && navigator.maxTouchPoints > 0) {
      try {
        await navigator.share({ title: 'Corvanta replay', url: link });
        return;
      } catch (e) {
        if (e.name === 'AbortError') return;
      }
    }
    linkField.value = link;
    sharing.querySelector('button').textContent = 'Copy';
    if (!sharing.open) sharing.showModal();
    linkField.select();
  }
  const shareGame = () => share(page.script.map((line) => line + '\n').join(''));
  page.barButton('Share replay', shareGame, document.getElementById('game-buttons'));
  // After the game was left, its message offers the link too.
  const message = document.getElementById('message');
  const leftShare = document.createElement('button');
  leftShare.type = 'button';
  leftShare.textContent = 'Share replay';
  leftShare.addEventListener('click', shareGame);
  message.querySelector('form').append(' ', leftShare);
  page.addEventListener('message', (e) => { leftShare.hidden = e.detail !== 'ended'; });
  leftShare.hidden = true;

  // --- dropped recordings ---
  addEventListener('dragover', (e) => e.preventDefault());
  addEventListener('drop', async (e) => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    try {
      if (file.size > MAX_FILE_BYTES) throw new Error('it is far too large for a recording');
      const script = await file.text();
      close();
      await open(script);
      history.replaceState(null, '', await corvanta.replayLink(script));
    } catch (err) {
      page.message(`${file.name} cannot be played as a replay: ${err.message}.`, 'error');
    }
  });
})();
