// corvanta-music.js: the music's sound, on the audio thread (an AudioWorklet module). It brings
// its own FluidSynth: the page's libfluidsynth build runs in a worklet and leaves its module in
// AudioWorkletGlobalScope.wasmModule. The page's script (corvanta.js) talks to the processor
// through its port:
//   to it:    { soundFont: bytes }, { play: bytes, id }, { stop: true }   (bytes: a Uint8Array)
//   from it:  { ready: true } or { failure } once, { soundFont: true } or { failure },
//             { ended: id } when the playback `id` reaches the tune's end
// It renders what the desktop's player renders: the same settings, and the playback ends with
// the tune's last tick while the dying notes ring on.
//
// Imported rather than added by the page beforehand: FluidSynth's start-up is asynchronous, so
// its outcome (the runtime is ready, or it aborted) always comes after this module has listened.
// Its WebAssembly is a file of its own (split_synth.mjs), which a worklet cannot fetch: the page
// hands the bytes to the first processor (processorOptions.synth), which starts FluidSynth.
import './libfluidsynth-2.3.0.js';

const F = AudioWorkletGlobalScope.wasmModule;
// fluidsynth.h's fluid_player_status.
const PlayerStatus = Object.freeze({ Ready: 0, Playing: 1, Stopping: 2, Done: 3 });
// fluid_synth_sfload's reset_presets: every channel takes its preset from the new soundfont.
const RESET_PRESETS = 1;
const FLOAT_BYTES = 4;
const SOUNDFONT_PATH = '/soundfont.sf2';

const fluidReady = new Promise((resolve, reject) => {
  if (!F) throw new Error('FluidSynth did not start in the worklet');
  if (F.calledRun) return resolve();
  F.onRuntimeInitialized = resolve;
  F.onAbort = (what) => reject(new Error(`FluidSynth stopped (${what})`));
});

let instantiated = null;
function instantiate(bytes) {
  instantiated ||= bytes && AudioWorkletGlobalScope.wasmInstantiate
    ? AudioWorkletGlobalScope.wasmInstantiate(bytes)
    : Promise.reject(new Error('the page gave the worklet no FluidSynth'));
  return instantiated;
}

// FluidSynth's calls that take strings (the worklet has no TextEncoder of its own).
let fluid = null;
const bindStringCalls = () => ({
  setnum: F.cwrap('fluid_settings_setnum', 'number', ['number', 'string', 'number']),
  setstr: F.cwrap('fluid_settings_setstr', 'number', ['number', 'string', 'string']),
  isSoundFont: F.cwrap('fluid_is_soundfont', 'number', ['string']),
  sfload: F.cwrap('fluid_synth_sfload', 'number', ['number', 'string', 'number']),
});

class CorvantaMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.synth = 0;
    this.player = 0;
    this.playing = 0;  // the id of the playback whose end is still to be reported, or 0
    this.out = 0;
    this.frames = 0;
    this.settings = 0;
    this.port.onmessage = (e) => this.receive(e.data);
    instantiate(options.processorOptions && options.processorOptions.synth).then(() => fluidReady).then(() => {
      fluid = fluid || bindStringCalls();
      this.settings = F._new_fluid_settings();
      fluid.setnum(this.settings, 'synth.sample-rate', sampleRate);
      // The tune's clock is the rendered sound.
      fluid.setstr(this.settings, 'player.timing-source', 'sample');
      fluid.setnum(this.settings, 'synth.gain', 0.5);
    }).then(() => this.port.postMessage({ ready: true }),
            (e) => this.port.postMessage({ failure: String(e.message || e) }));
  }

  receive(m) {
    if (m.soundFont) {
      // The page waits for this answer, so an exception is answered too.
      let reply;
      try {
        reply = this.loadSoundFont(m.soundFont);
      } catch (e) {
        reply = { failure: `could not be loaded (${e.message || e})` };
      }
      this.port.postMessage(reply);
    } else if (m.play) {
      this.play(m.play, m.id);
    } else if (m.stop) {
      this.drop();
    }
  }

  loadSoundFont(bytes) {
    if (this.synth) return { soundFont: true };
    const synth = F._new_fluid_synth(this.settings);
    F.FS.writeFile(SOUNDFONT_PATH, bytes);
    const ok = synth && fluid.isSoundFont(SOUNDFONT_PATH) &&
               fluid.sfload(synth, SOUNDFONT_PATH, RESET_PRESETS) >= 0;
    F.FS.unlink(SOUNDFONT_PATH);
    if (!ok) {
      if (synth) F._delete_fluid_synth(synth);
      return { failure: 'is not a SoundFont that can be loaded' };
    }
    this.synth = synth;
    return { soundFont: true };
  }

  // Every voice silent: a new playback begins in silence, like the first.
  drop() {
    this.playing = 0;
    if (this.player) F._delete_fluid_player(this.player);
    this.player = 0;
    if (this.synth) F._fluid_synth_system_reset(this.synth);
  }

  play(tune, id) {
    this.drop();
    if (!this.synth) return;
    this.player = F._new_fluid_player(this.synth);
    const p = F._malloc(tune.length);
    F.HEAPU8.set(tune, p);
    F._fluid_player_add_mem(this.player, p, tune.length);  // FluidSynth keeps a copy
    F._free(p);
    F._fluid_player_play(this.player);
    this.playing = id;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const n = left.length;
    if (!this.player) return true;  // outputs start as silence
    if (n > this.frames) {
      if (this.out) F._free(this.out);
      this.out = F._malloc(2 * FLOAT_BYTES * n);
      this.frames = n;
    }
    // The left channel's n samples, then the right's (offsets 0 and n, each with a stride of 1).
    F._fluid_synth_write_float(this.synth, n, this.out, 0, 1, this.out, n, 1);
    const rendered = F.HEAPF32.subarray(this.out / FLOAT_BYTES, this.out / FLOAT_BYTES + 2 * n);
    left.set(rendered.subarray(0, n));
    if (right) right.set(rendered.subarray(n));
    // The playback ends with the tune's last tick, as on the desktop: FluidSynth's player would
    // go on until every note has died away, a gap in the loop.
    if (this.playing && (F._fluid_player_get_status(this.player) === PlayerStatus.Done ||
        F._fluid_player_get_current_tick(this.player) >= F._fluid_player_get_total_ticks(this.player))) {
      this.port.postMessage({ ended: this.playing });
      this.playing = 0;
    }
    return true;
  }
}

registerProcessor('corvanta-music', CorvantaMusic);
