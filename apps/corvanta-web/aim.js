// aim.js: where a tap on the field aims (touch.js), kept apart so that the aiming benchmark
// (bench/aim-bench.mjs) runs the very same function. The lattice points are 16 picture pixels
// apart; a phone shows them under 10 CSS pixels apart, so a tap only aims: the game's own marker
// moves to the point the ball may go to nearest the tap, with the arrow keys the game has always
// had, and the Play button (Enter) plays it.
'use strict';
(function (root) {
  const CENTRE_X = 320, CENTRE_Y = 224, STEP = 16;
  const Keys = Object.freeze({ Left: 37, Up: 38, Right: 39, Down: 40 });

  // The target nearest picture pixel (x, y), of `targets` (offsets from the centre spot).
  function nearestTarget(targets, x, y) {
    let best = null, bestD = Infinity;
    for (const t of targets) {
      const dx = CENTRE_X + t[0] - x, dy = CENTRE_Y + t[1] - y;
      const d = dx * dx + dy * dy;
      if (d < bestD) {
        best = t;
        bestD = d;
      }
    }
    return best;
  }

  // The arrow keys that take the marker from `from` to `to` (offsets, multiples of 16).
  function arrowsBetween(from, to) {
    const keys = [];
    const dx = Math.round((to[0] - from[0]) / STEP), dy = Math.round((to[1] - from[1]) / STEP);
    for (let i = 0; i < Math.abs(dx); ++i) keys.push(dx < 0 ? Keys.Left : Keys.Right);
    for (let i = 0; i < Math.abs(dy); ++i) keys.push(dy < 0 ? Keys.Up : Keys.Down);
    return keys;
  }

  const aim = { nearestTarget, arrowsBetween, CENTRE_X, CENTRE_Y, STEP };
  if (typeof module !== 'undefined' && module.exports) module.exports = aim;
  else root.corvantaAim = aim;
})(typeof window !== 'undefined' ? window : globalThis);
