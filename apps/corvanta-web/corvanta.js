// corvanta.js: the page around the game. It hands keys, mouse buttons and the end of the tune
// to the game (corvanta-core.js and its WebAssembly), copies the picture to the canvas when it
// changed, has the music played (FluidSynth compiled to WebAssembly, on the audio thread in
// corvanta-music.js), and shows messages in the page. Nothing runs between inputs.
'use strict';
(() => {
  const W = 641, H = 481, RGBA_BYTES = 4;
  const PICTURES = ['corv1.bmp', 'corv2.bmp', 'corv3.bmp', 'corv4.bmp'];
  const TUNE = 'corvanti.mid', SOUNDFONT = 'TimGM6mb.sf2', SYNTH = 'libfluidsynth-2.3.0.js';
  const SYNTH_WASM = 'libfluidsynth-2.3.0.wasm';  // the synthesiser's WebAssembly (split_synth.mjs)
  const WORKLET = 'corvanta-music.js', PROCESSOR = 'corvanta-music';
  const SAMPLE_RATE = 44100;  // the desktop's
  // The game takes keyCode as it is, and it must stay Windows virtual-key numbers: the game's key
  // table and the replay scripts use them (13 Enter, 27 Esc, 32 Space, 37-40 arrows, 65-90 letters,
  // 112-123 F1-F12), and browsers give the same numbers in keyCode, not in key or code.
  const VK = Object.freeze({
    Enter: 13, Esc: 27, Space: 32, Left: 37, Up: 38, Right: 39, Down: 40, M: 77, F1: 112, F2: 113, F3: 114, F4: 115,
  });
  // Keys the game uses that would otherwise scroll the page or work the browser.
  const GAME_KEYS = new Set([VK.Enter, VK.Esc, VK.Space, VK.Left, VK.Up, VK.Right, VK.Down, VK.F1, VK.F2, VK.F3, VK.F4]);
  // MouseEvent.button, which corv_mouse_down and corv_mouse_up take as it is, and the buttons'
  // names in a replay script.
  const MouseButton = Object.freeze({ Left: 0, Middle: 1, Right: 2 });
  const BUTTONS = ['left', 'middle', 'right'];
  // A key as a replay script names it (as the desktop's recordings do), else its number.
  const KEY_NAMES = { 13: 'Enter', 27: 'Esc', 32: 'Space', 37: 'Left', 38: 'Up', 39: 'Right', 40: 'Down' };
  const keyName = (vk) => KEY_NAMES[vk] || (vk >= 65 && vk <= 90 ? String.fromCharCode(vk)
    : vk >= 112 && vk <= 123 ? `F${vk - 111}` : String(vk));
  // What the game asks the page about before it plays (musicProblem): web_player.cpp's Need,
  // name for name and number for number.
  const Need = Object.freeze({ Synthesiser: 0, SoundFont: 1, AudioOutput: 2 });
  // The page's folder counts as the game's current directory; the module's file system holds
  // the fetched files under that name.
  const here = new URL('.', location.href).href;

  const canvas = document.getElementById('picture');
  const picture = canvas.getContext('2d');
  const dialog = document.getElementById('message');
  const corvanta = window.corvanta = { stats: {} };
  let M = null, api = null;

  // What the page's other scripts build on (fit.js, touch.js, viewer.js): the canvas, keys and
  // pointer presses as the game's inputs, the inputs given so far as a replay script, and events:
  //   'picture' (detail: the ImageData just put on the canvas), 'message' (detail: its kind),
  //   'start' (a new game is on the title screen).
  const page = corvanta.page = Object.assign(new EventTarget(), { canvas, W, H, VK, script: [] });
  const tell = (type, detail) => page.dispatchEvent(new CustomEvent(type, { detail }));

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
    tell('message', kind);
  }
  dialog.addEventListener('cancel', (e) => { if (dialog.dataset.kind === 'fatal') e.preventDefault(); });
  dialog.addEventListener('close', () => { if (dialog.dataset.kind === 'ended') corvanta.ready = startGame(); });
  corvanta.message = () => (dialog.open ? dialog.querySelector('p').textContent : null);
  page.message = showMessage;

  // --- the picture ---
  // Where the canvas is shown, and how large, is fit.js's business; it also tells which
  // picture pixel a pointer is over (page.at).

  // Puts a 641 x 481 RGBA picture from the module's memory on the canvas.
  page.show = (p) => {
    const image = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, p, W * H * RGBA_BYTES), W, H);
    picture.putImageData(image, 0, 0);
    tell('picture', image);
  };

  // While a replay link is watched the live game steps aside: the player's inputs do not reach
  // it (an online match's still do), and its picture waits until it is back.
  let away = false;
  page.away = (yes) => {
    away = yes;
    if (!yes && api) present(undefined, true);
  };

  function present(since, again = false) {
    if (away) return;
    const p = api.frame(again ? 1 : 0);
    if (!p) return;
    page.show(p);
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
      stopMusic();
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

  // The player's inputs, from the keyboard, the mouse, taps and the page's buttons. In an online
  // match they go to the server first (online.js takes them). The sound is switched on inside
  // the key press or tap: browsers allow audio only from there.
  page.key = (vk, since, e = {}) => {
    if (ended || away) return;
    if (corvanta.online?.key(vk, e)) return;
    if (vk === VK.M && !held && !musicReady()) hold(prepareMusic());
    input(() => api.key(vk), since);
  };
  // A press or release of a mouse button (0 left, 1 middle, 2 right) at a picture pixel.
  page.down = (button, x, y, since) => {
    if (!away && !corvanta.online?.down(button, x, y)) input(() => api.down(button, x, y), since);
  };
  page.up = (button, x, y, since) => {
    if (!away && !corvanta.online?.up(button, x, y)) input(() => api.up(button, x, y), since);
  };

  // A mode of the title screen, as its key would choose it there; from anywhere else the game
  // goes back to the title first (Esc), as a player would, so the script replays the same.
  page.chooseMode = (vk, since) => {
    if (away || corvanta.online?.inMatch()) return;
    input(() => {
      if (!api.onTitle()) api.key(VK.Esc);
      api.key(vk);
    }, since);
  };

  // A match against the computer's level 1..8 (the script line `level N`), chosen as a mode is.
  page.chooseLevel = (level, since) => {
    if (away || corvanta.online?.inMatch() || !(level >= 1 && level <= 8)) return;
    input(() => {
      if (!api.onTitle()) api.key(VK.Esc);
      api.level(level);
    }, since);
  };

  addEventListener('keydown', (e) => {
    if (document.querySelector('dialog[open]') || away) return;  // a dialog's own keys, or the viewer's
    // The panel's own controls keep their keys (typing a name, Enter on a focused button). Only
    // the panel's: a button of a message that has just closed may still hold the focus for a
    // moment, and the next key is the game's.
    if (e.target.closest?.('#panel input, #panel select, #panel textarea, #panel button, #panel summary')) return;
    const vk = e.keyCode;
    if (GAME_KEYS.has(vk)) e.preventDefault();
    if (vk) page.key(vk, e.timeStamp, e);
  });

  const at = (e) => page.at(e);
  let pressed = 0;  // buttons pressed on the canvas, whose release belongs to the game too
  canvas.addEventListener('mousedown', (e) => {
    if (e.button > MouseButton.Right) return;
    e.preventDefault();  // no autoscroll with the middle button, no selection
    pressed |= 1 << e.button;
    const [x, y] = at(e);
    page.down(e.button, x, y, e.timeStamp);
  });
  addEventListener('mouseup', (e) => {
    if (e.button > MouseButton.Right) return;
    const ours = (pressed & (1 << e.button)) !== 0 || e.target === canvas;
    pressed &= ~(1 << e.button);
    if (!ours || dialog.open) return;
    const [x, y] = at(e);
    page.up(e.button, x, y, e.timeStamp);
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
  // FluidSynth runs twice: on the page, where the game's tune check calls it (fluidsynth_bridge.js),
  // and on the audio thread, where it makes the sound (corvanta-music.js, an AudioWorklet). Both
  // come on the first M.
  const music = corvanta.music = {
    F: null, synthError: null, audio: null, audioError: null, node: null, analyser: null,
    workletAdded: false, sfError: null, sfLoaded: false, tune: false, playing: false, starts: 0,
  };
  let answer = null;  // takes the audio thread's answer to the soundfont
  function musicReady() { return music.F && music.node && music.sfLoaded && music.tune; }

  // FluidSynth as a WebAssembly module of its own; it lives in the page's global Module. Its
  // WebAssembly is kept for the audio thread's copy, which cannot fetch it.
  function loadSynthesiser() {
    if (music.F) return Promise.resolve();
    const get = (name, read) => fetch(name).then((r) => {
      if (!r.ok) throw new Error(`${name === SYNTH ? '' : `${name}: `}HTTP ${r.status}`);
      return r[read]();
    });
    return Promise.all([get(SYNTH, 'text'), get(SYNTH_WASM, 'arrayBuffer')]).then(([code, wasm]) => new Promise((resolve, reject) => {
      music.synthWasm = wasm;
      const F = window.Module = {
        wasmBinary: wasm, print() {}, printErr() {},
        onRuntimeInitialized() { music.F = globalThis.corvantaFluidSynth = F; resolve(); },
        onAbort: reject,
      };
      // Loaded from its file, not as inline text: the game server's Content-Security-Policy
      // runs no inline script. A broken file still loads, and says so as an error of its own.
      const script = document.createElement('script');
      let broken = false;
      const heard = (e) => { if (String(e.filename).endsWith(SYNTH)) broken = true; };
      window.addEventListener('error', heard);
      script.onload = () => {
        window.removeEventListener('error', heard);
        if (broken || !code.length) reject(new Error('it does not run'));
      };
      script.onerror = () => { window.removeEventListener('error', heard); reject(new Error('it does not run')); };
      script.src = SYNTH;
      document.head.appendChild(script);
    })).then(() => { music.synthError = null; }, (e) => {
      music.synthError = `the synthesiser ${SYNTH} could not be loaded (${e.message || e})`;
    });
  }

  // The audio thread's synthesiser, played through an analyser (which music.level reads).
  // Browsers offer AudioWorklet only to secure pages (https://, or http://localhost).
  async function startOutput() {
    const audio = music.audio;
    try {
      if (!audio.audioWorklet) {
        throw new Error('the browser offers AudioWorklet only to pages served over https:// or from localhost');
      }
      if (!music.workletAdded) await audio.audioWorklet.addModule(WORKLET);
      music.workletAdded = true;
      const node = new AudioWorkletNode(audio, PROCESSOR, { numberOfInputs: 0, outputChannelCount: [2],
                                                            processorOptions: { synth: music.synthWasm } });
      await new Promise((resolve, reject) => {
        node.onprocessorerror = () => reject(new Error('its processor failed'));
        node.port.onmessage = (e) => (e.data.ready ? resolve() : reject(new Error(e.data.failure)));
      });
      // A broken processor is made anew, soundfont and all, on the next M.
      node.onprocessorerror = () => {
        Object.assign(music, { node: null, sfLoaded: false, playing: false });
        music.audioError = `the synthesiser of the audio output (${WORKLET}) failed`;
      };
      node.port.onmessage = (e) => heard(e.data);
      music.analyser = audio.createAnalyser();
      node.connect(music.analyser);
      music.analyser.connect(audio.destination);
      music.node = node;
      music.audioError = null;
    } catch (e) {
      music.audioError = `the audio output cannot run the synthesiser ${WORKLET} (${e.message || e})`;
    }
  }

  function heard(m) {
    if ('ended' in m) {
      // The end of a playback since stopped or replaced is old news.
      if (music.playing && m.ended === music.starts) {
        music.playing = false;
        input(() => api.musicEnded());
      }
    } else if (answer) {
      answer(m);
    }
  }

  function loadSoundFont(bytes) {
    return new Promise((resolve, reject) => {
      answer = (m) => {
        answer = null;
        if (m.soundFont) resolve();
        else reject(new Error(`${SOUNDFONT} ${m.failure}`));
      };
      music.node.port.postMessage({ soundFont: bytes }, [bytes.buffer]);
    }).then(() => { music.sfLoaded = true; });
  }

  // Inside the key press: the audio output, then everything fetched that is still missing. The
  // soundfont goes into the audio output's synthesiser, so with no audio output it is not fetched.
  function prepareMusic() {
    if (!music.audio) {
      try {
        music.audio = new AudioContext({ sampleRate: SAMPLE_RATE });
        music.audioError = null;
      } catch (e) {
        music.audioError = `there is no audio output (${e.message})`;
      }
    }
    const sf = music.sfLoaded || !music.audio ? null : fetchBytes(SOUNDFONT);
    if (sf) sf.catch(() => {});
    return Promise.all([
      loadSynthesiser()
        .then(() => sf && music.F && !music.node && startOutput())
        .then(() => sf && music.node && sf.then(loadSoundFont))
        .then(() => { music.sfError = null; }, (e) => { music.sfError = 'the soundfont ' + e.message; }),
      music.tune ? null : fetchIntoFolder(TUNE).then((failed) => { music.tune = !failed; }),
    ]);
  }

  const outputProblem = () => music.audioError || 'there is no audio output';
  function musicProblem(what) {
    switch (what) {
      case Need.Synthesiser:
        return music.F ? null : music.synthError || `the synthesiser ${SYNTH} is not loaded`;
      case Need.SoundFont:
        if (music.sfLoaded) return null;
        return music.sfError || (music.node ? null : outputProblem()) || `the soundfont ${SOUNDFONT} is not loaded`;
      case Need.AudioOutput:
        return music.node ? null : outputProblem();
      default:
        return `the page does not know what the music needs as ${what}`;
    }
  }

  function startMusic(tune) {
    stopMusic({ pause: false });
    music.starts += 1;
    music.node.port.postMessage({ play: tune, id: music.starts }, [tune.buffer]);
    music.playing = true;
    music.audio.resume();
  }

  // A playback the game breaks off (Close) is reported as ended, later, like any other input,
  // and the output pauses until the next tune; a playback the next one replaces is not.
  function stopMusic({ report = false, pause = true } = {}) {
    const was = music.playing;
    music.playing = false;
    if (music.node) music.node.port.postMessage({ stop: true });  // every voice silent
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

  // A replay's game checks the tune on M as the desktop does, with FluidSynth and the tune.
  // Resolves to what could not be loaded, or null.
  page.readyToCheckTune = async () => {
    await loadSynthesiser();
    if (!music.tune) music.tune = !(await fetchIntoFolder(TUNE));
    return music.synthError;
  };

  // --- start ---
  async function startGame(pictures = PICTURES.map(fetchFile)) {
    stopMusic();
    waiting.length = 0;
    page.script = [];
    const failures = (await Promise.all(pictures.map(intoFolder))).filter((f) => f);
    if (!api.start(here)) {
      if (failures.length) showMessage(failures.join('\n'), 'fatal');
      return false;
    }
    ended = false;
    present();
    corvanta.stats.titleShownMs = performance.now();
    tell('start');
    return true;
  }

  corvanta.ready = (async () => {
    const pictures = PICTURES.map(fetchFile);  // on their way while the module compiles
    try {
      M = await CorvantaModule({
        showError: (text) => showMessage(text, api && !ended ? 'error' : 'fatal'),
        musicProblem, musicStart: startMusic, musicStop: (closing) => stopMusic({ report: closing, pause: closing }),
      });
    } catch (e) {
      showMessage(`The game could not be loaded (corvanta-core.js, corvanta-core.wasm): ${e.message || e}`, 'fatal');
      return false;
    }
    // Every input the game gets is also written down as a line of a replay script.
    const record = (line) => page.script.push(line);
    api = {
      start: M.cwrap('corv_start', 'number', ['string']),
      key: (vk) => { record(`key ${keyName(vk)}`); M._corv_key(vk); },
      down: (b, x, y) => { record(`down ${BUTTONS[b]} ${x} ${y}`); M._corv_mouse_down(b, x, y); },
      up: (b, x, y) => { record(`up ${BUTTONS[b]} ${x} ${y}`); M._corv_mouse_up(b, x, y); },
      musicEnded: () => { record('notify'); M._corv_music_ended(); },
      level: (n) => { record(`level ${n}`); M._corv_level(n); },
      ended: M._corv_ended, frame: M._corv_frame, onTitle: M._corv_on_title,
      replay: M.cwrap('corv_replay', 'string', ['string', 'string', 'number']),
      hash: M.cwrap('corv_picture_hash', 'string', []),
    };
    page.module = M;
    M.folder = here.endsWith('/') ? here : here + '/';
    M.FS.mkdirTree('/' + M.folder.replace(/\/+/g, '/'));
    return startGame(pictures);
  })();

  // --- online play (online.js) ---
  // A match's game is the page's game fed the room's log: a new game, then every line the room
  // accepted, in its order. `event` applies one line's event: ['key', vk] or [down|up, button, x, y].
  corvanta.play = {
    restart() {
      stopMusic();
      waiting.length = 0;
      page.script = [];
      if (!api.start(here)) return false;
      ended = false;
      present();
      return true;
    },
    event([kind, a, x, y]) {
      const calls = { key: () => api.key(a), down: () => api.down(a, x, y), up: () => api.up(a, x, y) };
      if (calls[kind]) input(calls[kind]);
    },
    hash: () => api.hash(),
  };

  // Runs a replay script as corvanta-replay does (the page's folder as --assets), on a game of
  // its own. Resolves to { trace, state, pictureHash, errors }; rejects with the driver's message.
  corvanta.replay = async (script, options = {}) => {
    if (!(await corvanta.ready) && !api) throw new Error('the game could not be loaded');
    await page.readyToCheckTune();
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
