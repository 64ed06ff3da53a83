// touch.js: the game with taps alone. A tap on the picture is a left press and release at the
// picture pixel under it (choosing a mode, a step, a landing point, the computer's turn, the
// next rally); the bar gives what has no tap: Computer (Space), Title (Esc) and Music (M). The
// bar is shown on touch screens, and on any screen when the player switches it on (the Buttons
// switch in the corner, which shows while the mouse moves; remembered for the next visit).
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
  for (const [label, vk] of [['Computer', VK.Space], ['Title', VK.Esc], ['Music', VK.M]]) {
    page.barButton(label, (e) => page.key(vk, e.timeStamp));
  }

  const toggle = document.createElement('button');
  toggle.id = 'bar-switch';
  toggle.type = 'button';
  toggle.textContent = '\u2630';
  toggle.setAttribute('aria-label', 'Buttons');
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
  canvas.parentElement.append(bar, toggle);
  showBar();
  // A bar that gains buttons, or wraps anew, leaves the picture another room.
  if (window.ResizeObserver) new ResizeObserver(() => page.layout()).observe(bar);
  // The switch may lie over a corner of the picture: it shows while the mouse moves, and when
  // it has the keyboard's focus.
  let idle = null;
  addEventListener('mousemove', () => {
    toggle.classList.add('awake');
    clearTimeout(idle);
    idle = setTimeout(() => toggle.classList.remove('awake'), 3000);
  });

  // Touch and pen on the picture: the first finger down is the left button. Its release counts
  // wherever it happens (the pointer is captured); a gesture the browser breaks off releases the
  // button where it was last seen.
  let finger = null, last = null;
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
    page.down(LEFT, ...last, e.timeStamp);
  });
  canvas.addEventListener('pointermove', (e) => { if (e.pointerId === finger) last = page.at(e); });
  const release = (e) => {
    if (e.pointerId !== finger) return;
    e.preventDefault();
    finger = null;
    if (e.type === 'pointerup') last = page.at(e);
    page.up(LEFT, ...last, e.timeStamp);
  };
  addEventListener('pointerup', release);
  addEventListener('pointercancel', release);
  // No scrolling, zooming (double tap, pinch), text selection or callout on the picture, and no
  // mouse events made up from the touches (they would press the button a second time).
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) {
    canvas.addEventListener(type, (e) => { if (e.cancelable) e.preventDefault(); }, { passive: false });
  }
})();
