// account.js: signing up, in and out (the server's HTTP API, docs/records.md). The session is an
// HttpOnly cookie the page never sees: GET /api/me tells whether there is one. Signed in, the
// page plays under the account's name (panel.js) and may ask for rated matches; signed out, it
// plays as a guest. The server's refusals are shown in its own words.
'use strict';
(() => {
  const corvanta = window.corvanta;
  const $ = (id) => document.getElementById(id);
  const MIN_PASSWORD = 8;
  const form = $('account-form');
  const fields = form.querySelector('form');
  const nameInput = fields.elements.namedItem('name'), passwordInput = fields.elements.namedItem('password');
  let mode = 'signin';
  let me = null;

  // Answers [status, body]; a server that does not answer is status 0.
  async function call(method, path, body) {
    try {
      const r = await fetch(`api/${path}`, {
        method, headers: body ? { 'Content-Type': 'application/json' } : {}, body: body && JSON.stringify(body),
      });
      return [r.status, await r.json().catch(() => ({}))];
    } catch {
      return [0, { error: 'The server does not answer: try again.' }];
    }
  }

  function show() {
    $('account').hidden = false;
    const name = me?.name ?? null;
    corvanta.useAccount(name);
    $('signed-in').textContent = name ? `Signed in as ${name} \u00b7 ${corvanta.ratingText(me.rating, me.deviation)}` : '';
    $('sign-in').hidden = $('sign-up').hidden = name !== null;
    $('sign-out').hidden = $('my-profile').hidden = name === null;
    if (name) $('my-profile').href = `#player=${encodeURIComponent(name)}`;
    $('rated').disabled = name === null;
    if (!name) $('rated').checked = false;
  }
  async function refresh() {
    const [status, body] = await call('GET', 'me');
    me = status === 200 ? body : null;
    show();
  }
  corvanta.refreshAccount = refresh;

  function open(which) {
    mode = which;
    const up = which === 'signup';
    $('account-title').textContent = $('account-go').textContent = up ? 'Sign up' : 'Sign in';
    passwordInput.autocomplete = up ? 'new-password' : 'current-password';
    nameInput.value = passwordInput.value = '';
    $('account-problem').textContent = '';
    form.showModal();
    nameInput.focus();
  }
  fields.addEventListener('submit', async (e) => {
    e.preventDefault();
    const name = nameInput.value.trim(), password = passwordInput.value;
    const problem = corvanta.nameProblem(name) ||
      (password.length < MIN_PASSWORD ? `Passwords are at least ${MIN_PASSWORD} characters.` : null);
    if (problem) {
      $('account-problem').textContent = problem;
      return;
    }
    $('account-go').disabled = true;
    $('account-problem').textContent = '';
    const [status, body] = await call('POST', mode, { name, password });
    $('account-go').disabled = false;
    if (status !== 200 && status !== 201) {
      $('account-problem').textContent = body.error || `The server refused (HTTP ${status}).`;
      return;
    }
    form.close();
    await refresh();
  });
  $('account-cancel').addEventListener('click', () => form.close());
  $('sign-in').addEventListener('click', () => open('signin'));
  $('sign-up').addEventListener('click', () => open('signup'));
  $('sign-out').addEventListener('click', async () => {
    const [status, body] = await call('POST', 'signout');
    if (status !== 200) corvanta.online.status(`Not signed out: ${body.error || `HTTP ${status}`}`);
    await refresh();
  });

  // Accounts live on the game server: without it the page has no account part.
  corvanta.signedIn = corvanta.lobby.then((online) => online && refresh()).then(() => me?.name ?? null);
})();
