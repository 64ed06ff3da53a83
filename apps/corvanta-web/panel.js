// panel.js: the panel beside or under the picture (fit.js places it): the title screen's modes
// as buttons, the player's name and id for online play (the account's name while signed in,
// account.js), how names and ratings are shown, and the Sound switch. A mode button feeds
// the game the keys a player would press (corvanta.js, page.chooseMode). The panel's buttons
// give the keyboard back to the game once clicked.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const { page } = corvanta;
  const panel = document.getElementById('panel');
  const $ = (id) => document.getElementById(id);
  const NAME = 'corvanta-name', PLAYER = 'corvanta-player', SOUND = 'corvanta-sound';
  // The server holds names to the same rule, with the same words.
  const NAME_RULE = /^[\p{L}\p{M}\p{N} _-]{2,20}$/u;
  const NAME_PROBLEM = 'Names are 2 to 20 letters, digits, spaces, - or _.';

  // A private window may refuse storage: then the page remembers for this visit only.
  const kept = new Map();
  const load = (key) => { try { return localStorage.getItem(key); } catch { return kept.get(key) ?? null; } };
  const save = (key, value) => { try { localStorage.setItem(key, value); } catch { kept.set(key, value); } };

  panel.addEventListener('click', (e) => e.target.closest('button')?.blur());
  panel.addEventListener('change', (e) => { if (e.target.matches('select, input[type=checkbox]')) e.target.blur(); });

  $('play-computer').addEventListener('click', (e) => page.chooseLevel(Number($('computer-level').value), e.timeStamp));
  for (const b of document.querySelectorAll('#modes button[data-key]')) {
    b.addEventListener('click', (e) => page.chooseMode(Number(b.dataset.key), e.timeStamp));
  }

  // --- who plays ---
  let player = load(PLAYER);
  if (!/^[0-9a-f]{32}$/.test(player || '')) {
    player = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
    save(PLAYER, player);
  }
  const nameField = $('name');
  const guestName = () => load(NAME) || `Guest${String(Math.floor(Math.random() * 10000)).padStart(4, '0')}`;
  nameField.value = guestName();
  const nameProblem = corvanta.nameProblem = (text) => (NAME_RULE.test(text.trim()) ? null : NAME_PROBLEM);
  let account = null;  // the signed-in account's name: the name the page plays under
  function checkName() {
    const problem = nameProblem(nameField.value);
    $('name-problem').textContent = problem || '';
    nameField.setAttribute('aria-invalid', String(problem !== null));
    if (!problem && !account) save(NAME, nameField.value.trim());
    return problem;
  }
  // Signed in, the name is the account's and cannot be edited; signed out, the guest name is back.
  corvanta.useAccount = (name) => {
    account = name;
    nameField.readOnly = name !== null;
    nameField.value = name ?? guestName();
    checkName();
  };
  corvanta.account = () => account;
  nameField.addEventListener('input', checkName);
  nameField.addEventListener('keydown', (e) => { if (e.key === 'Enter') nameField.blur(); });
  checkName();
  // What a room is told about the player; null (and the reason shown) while the name is refused.
  corvanta.identity = () => (checkName() ? null : { name: nameField.value.trim(), player });

  // A guest's name never passes for an account's; a rating whose deviation is 110 or more is
  // provisional (docs/records.md).
  corvanta.shownName = (name, guest) => (guest ? `${name} (guest)` : name);
  corvanta.ratingText = (rating, deviation) => `${Math.round(rating)}${deviation >= 110 ? '?' : ''}`;
  // A time control as the page writes it: "3+5" (minutes + seconds added a turn) is
  // "3 min + 5 s"; none is "no clock".
  corvanta.timeControlText = (tc) => {
    const m = /^(\d+)\+(\d+)$/.exec(tc || '');
    return m ? `${m[1]} min + ${m[2]} s` : tc || 'no clock';
  };

  // --- the sound of "your move" (online.js) ---
  const soundButton = $('sound');
  let soundOn = load(SOUND) !== 'off';
  let audio = null;
  const showSound = () => {
    soundButton.setAttribute('aria-pressed', String(soundOn));
    soundButton.textContent = soundOn ? 'Sound' : 'Sound off';
    soundButton.setAttribute('aria-label', 'Sound');
  };
  soundButton.addEventListener('click', () => {
    soundOn = !soundOn;
    save(SOUND, soundOn ? 'on' : 'off');
    showSound();
  });
  showSound();
  corvanta.stats.beeps = 0;
  corvanta.stats.sounds = { step: 0, goal: 0 };
  // Short tones made on the spot: [start s, frequency Hz, length s, loudness].
  function tones(list) {
    // Browsers let a page sound once the player has done something on it (its sticky user
    // activation); the audio output is made when first needed, apart from the music's.
    try {
      audio ||= new AudioContext();
      if (audio.state === 'suspended') audio.resume();
    } catch {
      return;  // no audio output
    }
    const t = audio.currentTime;
    for (const [at, hz, length, loud] of list) {
      const osc = audio.createOscillator(), gain = audio.createGain();
      osc.frequency.value = hz;
      gain.gain.setValueAtTime(loud, t + at);
      gain.gain.exponentialRampToValueAtTime(0.001, t + at + length);
      osc.connect(gain).connect(audio.destination);
      osc.start(t + at);
      osc.stop(t + at + length + 0.01);
    }
  }
  // "Your move" (online.js): a short double tone.
  corvanta.beep = () => {
    if (!soundOn) return false;
    corvanta.stats.beeps += 1;
    tones([[0, 660, 0.1, 0.15], [0.12, 880, 0.1, 0.15]]);
    return true;
  };
  // A step or kick (a click), and a goal (a rising chord), as the turn list sees them (turns.js).
  const SOUNDS = {
    step: [[0, 1400, 0.035, 0.08]],
    goal: [[0, 523, 0.14, 0.15], [0.12, 659, 0.14, 0.15], [0.24, 784, 0.3, 0.15]],
  };
  corvanta.sound = (kind) => {
    if (!soundOn || !SOUNDS[kind]) return false;
    corvanta.stats.sounds[kind] += 1;
    tones(SOUNDS[kind]);
    return true;
  };
})();
