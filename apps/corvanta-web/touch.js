// touch.js: the game with taps alone. While a person is to step or kick, a tap on the field only
// aims: the game's marker moves, by arrow keys, to the point the ball may go to nearest the tap
// (aim.js), and the bar's large Play button (Enter) plays it, so a finger that lands beside the
// point it meant can look and tap again. Any other tap on the picture is a left press and
// release at the picture pixel under it (choosing a mode, the computer's turn, the next rally).
// The bar gives what has no tap: Play (Enter), Computer (Space), Title (Esc) and Music (M). The
// bar is shown on touch screens, and on any screen when the player switches it on (the Buttons
// switch in the panel, beside Sound; remembered for the next visit).
// viewer.js puts its buttons there too.
'use strict';
(() => {
  const { page } = window.corvanta;
  const { canvas, VK } = page;
  const LEFT = 0;
  const touchScreen = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  const REMEMBER = 'corvanta.bar';

  const bar = document.createElement('div');
  bar.id = 'bar';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', 'Game');
  const group = document.createElement('div');
  group.id = 'game-buttons';
  bar.append(group);

  // A button of the bar; it never keeps the focus, so keys still go to the game.
  page.barButton = (label, action, into = group) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', (e) => {
      b.blur();
      action(e);
    });
    into.append(b);
    return b;
  };
  const play = page.barButton('Play', (e) => page.key(VK.Enter, e.timeStamp));
  play.id = 'play-aimed';
  // Buttons that mean nothing in an online match (the room takes no Space from a page for the
  // computer, and leaving is the panel's Leave) are hidden there.
  const local = [];
  for (const [label, vk] of [['Computer', VK.Space], ['Title', VK.Esc], ['Music', VK.M]]) {
    const b = page.barButton(label, (e) => page.key(vk, e.timeStamp));
    if (vk !== VK.M) local.push(b);
  }
  page.onlineBar = (online) => { for (const b of local) b.hidden = online; };

  // Play is offered while there is something to play.
  const showPlay = () => { play.disabled = !mayAim(); };
  page.addEventListener('picture', showPlay);

  const toggle = document.createElement('button');
  toggle.id = 'bar-switch';
  toggle.type = 'button';
  toggle.textContent = 'Buttons';
  toggle.hidden = touchScreen;
  let asked = false;
  try {
    asked = localStorage.getItem(REMEMBER) === 'on';
  } catch {
    // No storage (a private window may refuse it): the bar starts hidden.
  }
  // The viewer needs the bar whatever the screen.
  let needed = false;
  function showBar() {
    bar.hidden = !(touchScreen || asked || needed);
    toggle.setAttribute('aria-pressed', String(!bar.hidden));
    page.layout();
  }
  page.needBar = (yes) => {
    needed = yes;
    showBar();
  };
  toggle.addEventListener('click', () => {
    toggle.blur();
    asked = !asked;
    try {
      localStorage.setItem(REMEMBER, asked ? 'on' : 'off');
    } catch {
      // Remembered for this visit only.
    }
    showBar();
  });
  // The switch sits in the panel beside Sound, never over the picture.
  canvas.parentElement.append(bar);
  document.getElementById('sound').after(toggle);
  showBar();
  // A bar that gains buttons, or wraps anew, leaves the picture another room.
  if (window.ResizeObserver) new ResizeObserver(() => page.layout()).observe(bar);
  // Touch and pen on the picture: the first finger down is the left button. Its release counts
  // wherever it happens (the pointer is captured); a gesture the browser breaks off releases the
  // button where it was last seen.
  let finger = null, last = null, aiming = false;
  // Where the marker goes once the arrow keys sent last are in: online they come back from the
  // room a moment later, and while the music is fetched they wait their turn. The page's script
  // has every input the game took, so it is long enough once they are in.
  let expected = null, expectedLines = 0, sentAt = 0;
  const PENDING_MS = 3000;
  const { nearestTarget, arrowsBetween } = window.corvantaAim;
  // Online only the side to move aims; a watcher's taps are the page's as ever.
  const mayAim = () => {
    const c = window.corvanta;
    if (c.viewer || !c.gameState?.()?.aiming) return false;
    return !c.online?.inMatch() || c.onlineMatch.seat() === c.onlineMatch.toMove();
  };
  function aimAt(x, y, since) {
    const s = window.corvanta.gameState?.();
    if (!s || !s.aiming || s.targets.length === 0) return;
    const target = nearestTarget(s.targets, x, y);
    const pending = expected && performance.now() - sentAt < PENDING_MS && page.script.length < expectedLines;
    const keys = arrowsBetween(pending ? expected : s.marker, target);
    expected = target;
    expectedLines = (pending ? expectedLines : page.script.length) + keys.length;
    sentAt = performance.now();
    for (const vk of keys) page.key(vk, since);
  }
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' || !e.isPrimary || finger !== null) return;
    e.preventDefault();
    finger = e.pointerId;
    try {
      canvas.setPointerCapture(e.pointerId);
    } catch {
      // Without capture a release off the picture is still seen by the window below.
    }
    last = page.at(e);
    aiming = mayAim();
    if (!aiming) page.down(LEFT, ...last, e.timeStamp);
  });
  canvas.addEventListener('pointermove', (e) => { if (e.pointerId === finger) last = page.at(e); });
  const release = (e) => {
    if (e.pointerId !== finger) return;
    e.preventDefault();
    finger = null;
    if (e.type === 'pointerup') last = page.at(e);
    // An aiming tap counts where the finger leaves the glass; a gesture broken off aims nowhere.
    if (aiming) {
      if (e.type === 'pointerup') aimAt(...last, e.timeStamp);
    } else {
      page.up(LEFT, ...last, e.timeStamp);
    }
  };
  addEventListener('pointerup', release);
  addEventListener('pointercancel', release);
  // No scrolling, zooming (double tap, pinch), text selection or callout on the picture, and no
  // mouse events made up from the touches (they would press the button a second time).
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
    canvas.addEventListener(type, (e) => { if (e.cancelable) e.preventDefault(); }, { passive: false });
  }
})();
