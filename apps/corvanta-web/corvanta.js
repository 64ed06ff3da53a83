// corvanta.js: the page around the game. It hands keys, mouse buttons and the end of the tune
// to the game (corvanta-core.js and its WebAssembly), copies the picture to the canvas when it
// changed, plays the music with FluidSynth compiled to WebAssembly, and shows messages in the
// page. Nothing runs between inputs.
'use strict';
(() => {
  const W = 641, H = 481;
  const PICTURES = ['corv1.bmp', 'corv2.bmp', 'corv3.bmp', 'corv4.bmp'];
  const TUNE = 'corvanti.mid', SOUNDFONT = 'TimGM6mb.sf2', SYNTH = 'libfluidsynth-2.3.0.js';
  // Keys the game uses that would otherwise scroll the page or work the browser.
  const GAME_KEYS = new Set([13, 27, 32, 37, 38, 39, 40, 112, 113, 114]);
  const KEY_M = 77, PLAYER_DONE = 3;
  // The page's folder counts as the game's current directory; the module's file system holds
  // the fetched files under that name.
  const here = new URL('.', location.href).href;

  const canvas = document.getElementById('picture');
  const picture = canvas.getContext('2d');
  const dialog = document.getElementById('message');
  const corvanta = window.corvanta = { stats: {} };
  let M = null, api = null;

  // --- messages ---
  // A message holds the game still until it is closed (Enter, Space, Esc or the button), as
  // the desktop's message box does. 'fatal' cannot be closed; closing 'ended' starts anew.
  function showMessage(text, kind) {
    const p = dialog.querySelector('p');
    p.textContent = dialog.open && dialog.dataset.kind === kind ? p.textContent + '\n\n' + text : text;
    dialog.dataset.kind = kind;
    dialog.querySelector('form').hidden = kind === 'fatal';
    dialog.querySelector('button').textContent = kind === 'ended' ? 'Play again' : 'OK';
    if (!dialog.open) dialog.showModal();
  }
  dialog.addEventListener('cancel', (e) => { if (dialog.dataset.kind === 'fatal') e.preventDefault(); });
  dialog.addEventListener('close', () => { if (dialog.dataset.kind === 'ended') corvanta.ready = startGame(); });
  corvanta.message = () => (dialog.open ? dialog.querySelector('p').textContent : null);

  // --- the picture ---
  // The largest whole zoom, in device pixels, that fits the window (at least 1), centred on
  // whole device pixels: a canvas between pixels would be shown resampled.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const zoom = Math.max(1, Math.floor(Math.min(innerWidth * dpr / W, innerHeight * dpr / H)));
    const place = (room, size) => Math.max(0, Math.floor((room * dpr - size * zoom) / 2)) / dpr + 'px';
    Object.assign(canvas.style, {
      width: W * zoom / dpr + 'px', height: H * zoom / dpr + 'px',
      left: place(innerWidth, W), top: place(innerHeight, H),
    });
    corvanta.zoom = zoom;
  }
  addEventListener('resize', fit);
  fit();

  function present(since) {
    const p = api.frame();
    if (!p) return;
    picture.putImageData(new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, p, W * H * 4), W, H), 0, 0);
    if (since !== undefined) corvanta.stats.inputToCanvasMs = performance.now() - since;
  }

  // --- inputs ---
  // While the music is being fetched, inputs wait their turn, so the game sees them in order.
  let held = false, ended = true;
  const waiting = [];
  function input(call, since) {
    if (ended) return;
    if (held) { waiting.push([call, since]); return; }
    call();
    present(since);
    if (api.ended()) {
      ended = true;
      stopMusic(false);
      showMessage('You have left the game.', 'ended');
    }
  }
  function hold(promise) {
    held = true;
    document.body.style.cursor = 'progress';
    promise.then(() => {
      held = false;
      document.body.style.cursor = '';
      for (const [call, since] of waiting.splice(0)) input(call, since);
    });
  }

  addEventListener('keydown', (e) => {
    if (dialog.open) return;  // the message's own keys
    const vk = e.keyCode;
    if (GAME_KEYS.has(vk)) e.preventDefault();
    if (!vk || ended) return;
    // The sound is switched on inside the key press: browsers allow audio only from there.
    if (vk === KEY_M && !held && !musicReady()) hold(prepareMusic());
    input(() => api.key(vk), e.timeStamp);
  });

  // Picture pixel under the pointer, from the zoomed canvas.
  function at(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * W / r.width), Math.floor((e.clientY - r.top) * H / r.height)];
  }
  let pressed = 0;  // buttons pressed on the canvas, whose release belongs to the game too
  canvas.addEventListener('mousedown', (e) => {
    if (e.button > 2) return;
    e.preventDefault();  // no autoscroll with the middle button, no selection
    pressed |= 1 << e.button;
    const [x, y] = at(e);
    input(() => api.down(e.button, x, y), e.timeStamp);
  });
  addEventListener('mouseup', (e) => {
    if (e.button > 2) return;
    const ours = (pressed & (1 << e.button)) !== 0 || e.target === canvas;
    pressed &= ~(1 << e.button);
    if (!ours || dialog.open) return;
    const [x, y] = at(e);
    input(() => api.up(e.button, x, y), e.timeStamp);
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- files ---
  async function fetchBytes(name) {
    let r;
    try {
      r = await fetch(name);
    } catch (e) {
      throw new Error(`${name} could not be fetched (${e.message})`);
    }
    if (!r.ok) throw new Error(`${name} could not be fetched (HTTP ${r.status} ${r.statusText})`.trim());
    return new Uint8Array(await r.arrayBuffer());
  }
  // A file of the page's folder as { name, bytes } or { name, failure }.
  const fetchFile = (name) => fetchBytes(name).then((bytes) => ({ name, bytes }),
                                                    (e) => ({ name, failure: e.message }));
  // Puts a fetched file where the game looks for it; a failed fetch leaves it missing, which
  // the game reports in its own words. Returns the fetch's failure, if any.
  async function intoFolder(file) {
    const f = await file;
    if (f.bytes) M.FS.writeFile(M.folder + f.name, f.bytes);
    return f.failure || null;
  }
  const fetchIntoFolder = (name) => intoFolder(fetchFile(name));

  // --- music ---
  const music = corvanta.music = {
    F: null, synthError: null, sfError: null, sfLoaded: false, tune: false,
    audio: null, audioError: null, synth: 0, player: 0, playing: false, starts: 0, out: 0, node: null,
    analyser: null,
  };
  function musicReady() { return music.F && music.sfLoaded && music.tune && music.audio; }

  function withString(F, s, f) {
    const bytes = new TextEncoder().encode(s + '\0');
    const p = F._malloc(bytes.length);
    F.HEAPU8.set(bytes, p);
    try { return f(p); } finally { F._free(p); }
  }

  // FluidSynth as a WebAssembly module of its own; it lives in the page's global Module.
  function loadSynthesiser() {
    if (music.F) return Promise.resolve();
    return fetch(SYNTH).then((r) => {
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      return r.text();
    }).then((code) => new Promise((resolve, reject) => {
      const F = window.Module = {
        print() {}, printErr() {},
        onRuntimeInitialized() { music.F = globalThis.corvantaFluidSynth = F; resolve(); },
        onAbort: reject,
      };
      // An inline script runs as it is added; a broken one stops before its last line.
      const script = document.createElement('script');
      script.textContent = `${code}\n;window.corvantaSynthRan = true;`;
      document.head.appendChild(script);
      if (!window.corvantaSynthRan) reject(new Error('it does not run'));
    })).then(() => { music.synthError = null; }, (e) => {
      music.synthError = `the synthesiser ${SYNTH} could not be loaded (${e.message || e})`;
    });
  }

  async function loadSoundFont(bytes) {
    const F = music.F;
    const settings = F._new_fluid_settings();
    const set = (name, value) => withString(F, name, (p) => (typeof value === 'string'
      ? withString(F, value, (v) => F._fluid_settings_setstr(settings, p, v))
      : F._fluid_settings_setnum(settings, p, value)));
    set('synth.sample-rate', music.audio ? music.audio.sampleRate : 44100);
    set('player.timing-source', 'sample');  // the tune's clock is the rendered sound
    set('synth.gain', 0.5);
    const synth = F._new_fluid_synth(settings);
    const path = '/' + SOUNDFONT;
    F.FS.writeFile(path, bytes);
    const ok = withString(F, path, (p) => F._fluid_is_soundfont(p) && F._fluid_synth_sfload(synth, p, 1) >= 0);
    F.FS.unlink(path);
    if (!ok) {
      F._delete_fluid_synth(synth);
      F._delete_fluid_settings(settings);
      throw new Error(`${SOUNDFONT} is not a SoundFont that can be loaded`);
    }
    music.synth = synth;
    music.sfLoaded = true;
  }

  // Inside the key press: the audio output, then everything fetched that is still missing.
  function prepareMusic() {
    if (!music.audio) {
      try {
        music.audio = new AudioContext({ sampleRate: 44100 });  // the desktop's rate
        music.audioError = null;
      } catch (e) {
        music.audioError = `there is no audio output (${e.message})`;
      }
    }
    const sf = music.sfLoaded ? null : fetchBytes(SOUNDFONT);
    if (sf) sf.catch(() => {});
    return Promise.all([
      loadSynthesiser().then(() => sf && music.F && sf.then(loadSoundFont)).then(
        () => { music.sfError = null; },
        (e) => { music.sfError = 'the soundfont ' + e.message; }),
      music.tune ? null : fetchIntoFolder(TUNE).then((failed) => { music.tune = !failed; }),
    ]);
  }

  function musicProblem(what) {
    if (what === 0) return music.F ? null : music.synthError || `the synthesiser ${SYNTH} is not loaded`;
    if (what === 1) return music.sfLoaded ? null : music.sfError || `the soundfont ${SOUNDFONT} is not loaded`;
    return music.audio ? null : music.audioError || 'there is no audio output';
  }

  function render(e) {
    const left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
    const n = left.length, F = music.F;
    if (!music.player) {
      left.fill(0);
      right.fill(0);
      return;
    }
    if (!music.out) music.out = F._malloc(8 * n);
    F._fluid_synth_write_float(music.synth, n, music.out, 0, 2, music.out, 1, 2);
    const f = F.HEAPF32.subarray(music.out >> 2, (music.out >> 2) + 2 * n);
    for (let i = 0; i < n; ++i) {
      left[i] = f[2 * i];
      right[i] = f[2 * i + 1];
    }
    // The playback ends with the tune's last tick, as on the desktop: the dying notes still
    // sound while the game starts the tune again.
    if (music.playing && (F._fluid_player_get_status(music.player) === PLAYER_DONE ||
        F._fluid_player_get_current_tick(music.player) >= F._fluid_player_get_total_ticks(music.player))) {
      music.playing = false;
      input(() => api.musicEnded());
    }
  }

  function startMusic(bytes) {
    const F = music.F;
    stopMusic(false, false);
    if (!music.node) {
      music.node = music.audio.createScriptProcessor(2048, 0, 2);
      music.analyser = music.audio.createAnalyser();
      music.node.onaudioprocess = render;
      music.node.connect(music.analyser);
      music.analyser.connect(music.audio.destination);
    }
    music.player = F._new_fluid_player(music.synth);
    const p = F._malloc(bytes.length);
    F.HEAPU8.set(bytes, p);
    F._fluid_player_add_mem(music.player, p, bytes.length);
    F._free(p);
    F._fluid_player_play(music.player);
    music.playing = true;
    music.starts += 1;
    music.audio.resume();
  }

  // A playback the game breaks off (Close) is reported as ended, later, like any other input,
  // and the output pauses until the next tune; a playback the next one replaces is not.
  function stopMusic(report, pause = true) {
    const F = music.F, was = music.playing;
    music.playing = false;
    if (music.player) F._delete_fluid_player(music.player);
    music.player = 0;
    if (music.synth) F._fluid_synth_system_reset(music.synth);  // every voice silent
    if (pause && music.audio) music.audio.suspend();
    if (report && was) setTimeout(() => input(() => api.musicEnded()));
  }

  // Loudest sample the output has just played (0 when silent).
  music.level = () => {
    if (!music.analyser) return 0;
    const a = new Float32Array(music.analyser.fftSize);
    music.analyser.getFloatTimeDomainData(a);
    return a.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  };

  // --- start ---
  async function startGame(pictures = PICTURES.map(fetchFile)) {
    stopMusic(false);
    waiting.length = 0;
    const failures = (await Promise.all(pictures.map(intoFolder))).filter((f) => f);
    if (!api.start(here)) {
      if (failures.length) showMessage(failures.join('\n'), 'fatal');
      return false;
    }
    ended = false;
    present();
    corvanta.stats.titleShownMs = performance.now();
    return true;
  }

  corvanta.ready = (async () => {
    const pictures = PICTURES.map(fetchFile);  // on their way while the module compiles
    try {
      M = await CorvantaModule({
        showError: (text) => showMessage(text, api && !ended ? 'error' : 'fatal'),
        musicProblem, musicStart: startMusic, musicStop: (closing) => stopMusic(closing, closing),
      });
    } catch (e) {
      showMessage(`The game could not be loaded (corvanta-core.js, corvanta-core.wasm): ${e.message || e}`, 'fatal');
      return false;
    }
    api = {
      start: M.cwrap('corv_start', 'number', ['string']),
      key: M._corv_key, down: M._corv_mouse_down, up: M._corv_mouse_up,
      musicEnded: M._corv_music_ended, ended: M._corv_ended, frame: M._corv_frame,
      replay: M.cwrap('corv_replay', 'string', ['string', 'string', 'number']),
    };
    M.folder = here.endsWith('/') ? here : here + '/';
    M.FS.mkdirTree('/' + M.folder.replace(/\/+/g, '/'));
    return startGame(pictures);
  })();

  // Runs a replay script as corvanta-replay does (the page's folder as --assets), on a game of
  // its own. Resolves to { trace, state, pictureHash, errors }; rejects with the driver's message.
  corvanta.replay = async (script, options = {}) => {
    if (!(await corvanta.ready) && !api) throw new Error('the game could not be loaded');
    await loadSynthesiser();  // the tune's check needs FluidSynth, as on the desktop
    if (!music.tune) music.tune = !(await fetchIntoFolder(TUNE));
    const lines = api.replay(script, here, options.noText ? 1 : 0).split('\n').filter((l) => l);
    if (lines.length && lines[0].startsWith('F ')) throw new Error(lines[0].slice(2));
    const trace = lines.filter((l) => l.startsWith('T ')).map((l) => l.slice(2));
    const state = trace[trace.length - 1];
    return {
      trace: trace.join('\n') + '\n', state, pictureHash: JSON.parse(state).picture,
      errors: lines.filter((l) => l.startsWith('E ')).map((l) => l.slice(2)),
    };
  };
})();
