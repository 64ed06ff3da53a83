// analysis-worker.js: the analysis of a finished match (analysis.js), off the page's thread. It
// loads the game's WebAssembly module of its own with the four pictures, and answers each
// message {script, nodes, music} with {json} or {error}. A script that turns the music on has
// the game check the tune, as on the page: then the synthesiser and the tune are loaded first.
'use strict';
importScripts('corvanta-core.js');

const PICTURES = ['corv1.bmp', 'corv2.bmp', 'corv3.bmp', 'corv4.bmp'];
const TUNE = 'corvanti.mid', SYNTH = 'libfluidsynth-2.3.0.js', SYNTH_WASM = 'libfluidsynth-2.3.0.wasm';
const here = new URL('.', self.location.href).href;

async function fetchBytes(name) {
  const answer = await fetch(here + name);
  if (!answer.ok) throw new Error(`${here + name} could not be loaded`);
  return new Uint8Array(await answer.arrayBuffer());
}

// FluidSynth in the worker's global Module, where the game's tune check looks for it.
let synthesiser = null;
function loadSynthesiser(M) {
  synthesiser ||= (async () => {
    const [wasm, tune] = await Promise.all([fetchBytes(SYNTH_WASM), fetchBytes(TUNE)]);
    M.FS.writeFile(here + TUNE, tune);
    await new Promise((resolve, reject) => {
      const F = self.Module = {
        wasmBinary: wasm.buffer, print() {}, printErr() {},
        onRuntimeInitialized() { globalThis.corvantaFluidSynth = F; resolve(); },
        onAbort: reject,
      };
      importScripts(here + SYNTH);
    });
  })();
  return synthesiser;
}

const ready = (async () => {
  const files = await Promise.all(PICTURES.map(async (name) => [name, await fetchBytes(name)]));
  // The folder is named after the page's address, as on the page, so that messages name the files
  // as the player knows them.
  const M = await CorvantaModule({ showError: () => {} });
  M.FS.mkdirTree('/' + here.replace(/\/+/g, '/'));
  for (const [name, bytes] of files) M.FS.writeFile(here + name, bytes);
  return { M, analyse: M.cwrap('corv_analyse', 'string', ['string', 'string', 'number']) };
})();

self.onmessage = async ({ data }) => {
  try {
    const { M, analyse } = await ready;
    if (data.music) {
      try {
        await loadSynthesiser(M);
      } catch (e) {
        synthesiser = null;
        throw new Error(`it turns the music on, and the synthesiser could not be loaded (${e && e.message || e})`);
      }
    }
    const answer = analyse(String(data.script), here, Number(data.nodes) | 0);
    if (answer.startsWith('F ')) self.postMessage({ error: answer.slice(2) });
    else self.postMessage({ json: answer });
  } catch (e) {
    self.postMessage({ error: String(e && e.message || e) });
  }
};
