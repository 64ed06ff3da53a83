// offline.js: installs the page's service worker (sw.js), which keeps the page for visits with
// no network. Browsers offer service workers only to pages served over https:// or from
// localhost; elsewhere the page simply needs the network every time.
//
// A visit after a new build is first served by the build before, while the new one installs;
// once that has taken over, a page that nobody has played on yet loads again, so the visit gets
// the new build at once. A page in use keeps its build until the next visit.
'use strict';
(() => {
  const corvanta = window.corvanta;
  if (!('serviceWorker' in navigator) || !window.isSecureContext) {
    corvanta.offline = Promise.resolve(false);
    return;
  }
  // The build that served this page, if one did. A build that has just installed takes over
  // every page open then, maybe this one a moment before this line ran, with the change still to
  // be told: only a change from the build that served the page to another loads it again.
  const served = navigator.serviceWorker.controller;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    const now = navigator.serviceWorker.controller;
    if (served && now !== served && corvanta.page.script.length === 0 && !corvanta.viewer) location.reload();
  });
  // Resolves to true once a build of the page is kept for offline use.
  corvanta.offline = navigator.serviceWorker.register('sw.js')
    .then(() => navigator.serviceWorker.ready)
    .then(() => true, () => false);
})();
