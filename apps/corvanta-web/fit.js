// fit.js: where the picture goes on the screen, and which picture pixel a pointer is over.
//
// The picture keeps the largest whole zoom (each picture pixel a square of device pixels) when
// that fills at least 70 % of the free width or height. Otherwise it is scaled to fit: a canvas
// of its own, one canvas pixel per device pixel, each the colour of the picture pixel nearest to
// it. Colours stay exact; lines are 1 or 2 device pixels wide. The free room is the window less
// the panel (the modes and online play) and the bar of buttons (touch.js).
'use strict';
(() => {
  const corvanta = window.corvanta;
  const { page } = corvanta;
  const { canvas, W, H } = page;
  const FILL = 0.7;

  // The fitted picture lies over the canvas and lets pointers through to it, so input handling
  // does not care which of the two is seen.
  const fitted = document.createElement('canvas');
  fitted.id = 'fitted';
  fitted.hidden = true;
  fitted.setAttribute('aria-hidden', 'true');
  canvas.after(fitted);
  const paint = fitted.getContext('2d');
  let frame = null, cols = null, rows = null;
  // The picture the fitted canvas shows, to redraw only what changed (a step changes a few
  // hundred of its 308,321 pixels), unless all of it must be drawn.
  const shown = new Uint32Array(W * H);
  let whole = true;

  // Device pixel i of n shows picture pixel floor((i + 1/2) * size / n): the one its centre lies in.
  const nearest = (i, size, n) => Math.floor((2 * i + 1) * size / (2 * n));

  function resample(width, height) {
    fitted.width = width;
    fitted.height = height;
    frame = new ImageData(width, height);
    cols = Int32Array.from({ length: width }, (_, i) => nearest(i, W, width));
    rows = Int32Array.from({ length: height }, (_, j) => nearest(j, H, height));
    whole = true;
  }

  // The first and last of the device pixels that show picture pixels first to last (in order:
  // `map` only ever grows).
  function span(map, first, last) {
    let a = 0, b = map.length - 1;
    while (map[a] < first) ++a;
    while (map[b] > last) --b;
    return [a, b];
  }

  function draw(image) {
    const src = new Uint32Array(image.data.buffer, image.data.byteOffset, W * H);
    // The rectangle of picture pixels that changed.
    let top = 0, bottom = H - 1, left = 0, right = W - 1;
    if (!whole) {
      [top, bottom, left, right] = [H, -1, W, -1];
      for (let y = 0, k = 0; y < H; ++y) {
        for (let x = 0; x < W; ++x, ++k) {
          if (src[k] === shown[k]) continue;
          if (y < top) top = y;
          bottom = y;
          if (x < left) left = x;
          if (x > right) right = x;
        }
      }
      if (bottom < 0) return;
    }
    shown.set(src);
    whole = false;
    // A fitted picture smaller than the picture may show none of the changed pixels.
    const [i0, i1] = span(cols, left, right), [j0, j1] = span(rows, top, bottom);
    if (i1 < i0 || j1 < j0) return;
    const out = new Uint32Array(frame.data.buffer);
    const width = frame.width;
    for (let j = j0; j <= j1; ++j) {
      const k = j * width;
      if (j > j0 && rows[j] === rows[j - 1]) {
        out.copyWithin(k + i0, k - width + i0, k - width + i1 + 1);
        continue;
      }
      const row = rows[j] * W;
      for (let i = i0; i <= i1; ++i) out[k + i] = src[row + cols[i]];
    }
    paint.putImageData(frame, 0, 0, i0, j0, i1 - i0 + 1, j1 - j0 + 1);
  }
  const redraw = () => {
    whole = true;
    draw(canvas.getContext('2d').getImageData(0, 0, W, H));
  };
  page.addEventListener('picture', (e) => { if (!fitted.hidden) draw(e.detail); });

  // Device pixels: the whole zoom if it fills enough, else the largest size that fits. A fitted
  // size is a whole number of CSS pixels where a CSS pixel is a whole number of device pixels
  // (`unit`), else the browser would stretch it by a device pixel somewhere.
  function choose(roomW, roomH, unit) {
    const zoom = Math.floor(Math.min(roomW / W, roomH / H));
    if (zoom >= 1 && (W * zoom >= FILL * roomW || H * zoom >= FILL * roomH)) {
      return { whole: true, zoom, width: W * zoom, height: H * zoom };
    }
    const scale = Math.max(0, Math.min(roomW / W, roomH / H));
    const whole = (length) => Math.max(unit, Math.floor(length / unit) * unit);
    return { whole: false, zoom: scale, width: whole(W * scale), height: whole(H * scale) };
  }

  // The panel (index.html's #panel: the modes and online play) lies beside the picture on a
  // screen wider than high, and under it otherwise, where it gets at least PANEL_SHARE of the
  // height; the bar of buttons (touch.js) goes below or at the right edge, wherever the picture
  // gets larger.
  const PANEL_SHARE = 0.4;
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const unit = Number.isInteger(dpr) ? dpr : 1;
    const bar = document.getElementById('bar');
    const panel = document.getElementById('panel');
    const beside = innerWidth > innerHeight;
    if (panel) panel.dataset.side = beside ? 'right' : 'bottom';
    let best = null;
    for (const side of bar && !bar.hidden ? ['bottom', 'right'] : [null]) {
      if (side) bar.dataset.side = side;
      const barW = side === 'right' ? bar.offsetWidth : 0, barH = side === 'bottom' ? bar.offsetHeight : 0;
      const panelW = panel && beside ? panel.offsetWidth : 0;
      const roomW = innerWidth - barW - panelW;
      const roomH = (innerHeight - barH) * (panel && !beside ? 1 - PANEL_SHARE : 1);
      const size = choose(roomW * dpr, roomH * dpr, unit);
      if (!best || size.width > best.size.width) best = { side, roomW, roomH, barW, barH, size };
    }
    if (best.side) bar.dataset.side = best.side;
    const { size } = best;
    // On whole device pixels (whole CSS pixels where they are whole device pixels): a canvas
    // between pixels would be shown resampled. Under the picture the panel takes the rest.
    const place = (room, length) => Math.max(0, Math.floor((room * dpr - length) / 2 / unit) * unit) / dpr;
    const top = beside || !panel ? place(best.roomH, size.height) : 0;
    const style = { width: size.width / dpr + 'px', height: size.height / dpr + 'px',
                    left: place(best.roomW, size.width) + 'px', top: top + 'px' };
    Object.assign(canvas.style, style);
    Object.assign(fitted.style, style);
    if (panel) {
      Object.assign(panel.style, beside
        ? { top: '0px', bottom: best.barH + 'px', right: best.barW + 'px', left: '' }
        : { top: Math.ceil(top + size.height / dpr) + 'px', bottom: best.barH + 'px', right: best.barW + 'px', left: '0px' });
    }
    corvanta.zoom = size.zoom;
    fitted.hidden = size.whole;
    if (!size.whole && (fitted.width !== size.width || fitted.height !== size.height || !frame)) {
      resample(size.width, size.height);
    }
    if (!size.whole) redraw();
  }
  page.layout = layout;
  addEventListener('resize', layout);
  // A new device pixel ratio (a window moved to another screen, a phone turned) changes the
  // room too.
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  layout();

  // Where the browser rounds the fitted canvas to other device pixels than asked for (a scale
  // that is not a whole number), it is drawn anew at the size it really has.
  try {
    new ResizeObserver(([entry]) => {
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (!box || fitted.hidden || (box.inlineSize === fitted.width && box.blockSize === fitted.height)) return;
      resample(box.inlineSize, box.blockSize);
      redraw();
    }).observe(fitted, { box: 'device-pixel-content-box' });
  } catch {
    // Browsers without device-pixel boxes keep the size asked for.
  }

  // The picture pixel under a pointer event: through the device pixel under it, as shown. Off
  // the picture the same rule goes on, so a release outside gives a position outside.
  page.at = (e) => {
    const r = canvas.getBoundingClientRect();
    const across = fitted.hidden ? W * corvanta.zoom : fitted.width;
    const down = fitted.hidden ? H * corvanta.zoom : fitted.height;
    const x = Math.floor((e.clientX - r.left) * across / r.width);
    const y = Math.floor((e.clientY - r.top) * down / r.height);
    return [nearest(x, W, across), nearest(y, H, down)];
  };
})();
