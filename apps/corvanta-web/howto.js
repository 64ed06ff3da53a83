// howto.js: the pictures of the How to play page (howto.html), drawn by the game itself: each
// canvas names a kept script of inputs (data-script), which the page's game plays on a silent game
// of its own; the canvas shows the part of the final picture given by data-crop, at data-zoom.
'use strict';
(async () => {
  const W = 641, H = 481;
  const here = new URL('.', location.href).href;
  const folder = here.endsWith('/') ? here : here + '/';
  const problem = (text) => { document.getElementById('problem').textContent = text; };
  const bytes = async (name) => {
    const r = await fetch(name);
    if (!r.ok) throw new Error(`${name}: HTTP ${r.status}`);
    return new Uint8Array(await r.arrayBuffer());
  };
  try {
    const M = await CorvantaModule({ showError: problem, musicProblem: () => 'the pictures play no music',
                                     musicStart() {}, musicStop() {} });
    M.FS.mkdirTree('/' + folder.replace(/\/+/g, '/'));
    await Promise.all(['corv1.bmp', 'corv2.bmp', 'corv3.bmp', 'corv4.bmp'].map(async (name) => {
      M.FS.writeFile(folder + name, await bytes(name));
    }));
    const load = M.cwrap('corv_view_load', 'string', ['string', 'string']);
    for (const canvas of document.querySelectorAll('canvas[data-script]')) {
      const script = new TextDecoder().decode(await bytes(canvas.dataset.script));
      const answer = load(script, here);
      if (!answer.startsWith('OK ')) throw new Error(`${canvas.dataset.script}: ${answer.slice(2)}`);
      const p = M._corv_view_seek(Number(answer.split(' ')[1]));
      const image = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, p, W * H * 4).slice(), W, H);
      const [x, y, w, h] = canvas.dataset.crop.split(' ').map(Number);
      const zoom = Number(canvas.dataset.zoom);
      canvas.width = w;
      canvas.height = h;
      canvas.style.width = `${w * zoom}px`;
      canvas.getContext('2d').putImageData(image, -x, -y, x, y, w, h);
      canvas.dataset.drawn = 'true';
    }
    M._corv_view_close();
  } catch (e) {
    problem(`The pictures could not be drawn: ${e.message || e}`);
  }
})();
