// analysis-worker.js: the analysis of a finished match (analysis.js), off the page's thread. It
// loads the game's WebAssembly module of its own with the four pictures, and answers each
// message {script, nodes} with {json} or {error}.
'use strict';
importScripts('corvanta-core.js');

const PICTURES = ['corv1.bmp', 'corv2.bmp', 'corv3.bmp', 'corv4.bmp'];
const here = new URL('.', self.location.href).href;

const ready = (async () => {
  const files = await Promise.all(PICTURES.map(async (name) => {
    const answer = await fetch(here + name);
    if (!answer.ok) throw new Error(`${here + name} could not be loaded`);
    return [name, new Uint8Array(await answer.arrayBuffer())];
  }));
  // The folder is named after the page's address, as on the page, so that messages name the files
  // as the player knows them.
  const M = await CorvantaModule({ showError: () => {} });
  M.FS.mkdirTree('/' + here.replace(/\/+/g, '/'));
  for (const [name, bytes] of files) M.FS.writeFile(here + name, bytes);
  return M.cwrap('corv_analyse', 'string', ['string', 'string', 'number']);
})();

self.onmessage = async ({ data }) => {
  try {
    const analyse = await ready;
    const answer = analyse(String(data.script), here, Number(data.nodes) | 0);
    if (answer.startsWith('F ')) self.postMessage({ error: answer.slice(2) });
    else self.postMessage({ json: answer });
  } catch (e) {
    self.postMessage({ error: String(e && e.message || e) });
  }
};
