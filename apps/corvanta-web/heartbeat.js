// heartbeat.js: a match's connection that went silent. Behind a cut network, or with its server
// process stopped, nothing closes the connection, and the page would wait for many minutes. So
// while in a match the page sends `ping` once it has heard nothing from the room for the silent
// time, and when nothing at all has come the answer's time after it, online.js lets the
// connection go and comes back as when it closes. Both times are the server's (GET /api/config).
'use strict';
(() => {
  const corvanta = window.corvanta;
  const DEFAULTS = { silentSeconds: 5, answerSeconds: 5 };
  const positive = (v, d) => (typeof v === 'number' && v > 0 ? v * 1000 : d * 1000);
  let figures = null;
  const times = () => (figures ||= fetch('api/config').then((r) => r.json())
    .catch(() => { figures = null; return DEFAULTS; })
    .then((c) => ({ silentMs: positive(c.silentSeconds, DEFAULTS.silentSeconds),
                    answerMs: positive(c.answerSeconds, DEFAULTS.answerSeconds) })));
  let stopLast = null;
  // What the page heard and did, for its tests.
  const counts = corvanta.heartbeatStats = { pongs: 0, silent: 0 };

  // Watches room `r` (one at a time) until its connection closes for good; `lost()` when it went
  // silent. While the SDK reconnects a closed connection itself, nothing is sent or counted.
  corvanta.heartbeat = (r, lost) => {
    stopLast?.();
    let heard = performance.now(), pinged = 0, timer = null, stopped = false;
    const events = r.connection.events, take = events.onmessage;
    const wrapped = (e) => { heard = performance.now(); pinged = 0; take(e); };
    events.onmessage = wrapped;
    r.onMessage('pong', () => { counts.pongs += 1; });
    const stop = stopLast = () => {
      stopped = true;
      clearInterval(timer);
      if (events.onmessage === wrapped) events.onmessage = take;
      if (stopLast === stop) stopLast = null;
    };
    times().then(({ silentMs, answerMs }) => {
      if (stopped) return;
      timer = setInterval(() => {
        const now = performance.now();
        if (!r.connection.isOpen) {
          if (!r.reconnection.isReconnecting) stop();
          heard = now;
          pinged = 0;
        } else if (pinged && now - pinged >= answerMs) {
          stop();
          counts.silent += 1;
          lost();
        } else if (!pinged && now - heard >= silentMs) {
          pinged = now;
          r.send('ping');
        }
      }, Math.max(50, Math.min(silentMs, answerMs) / 4));
    });
  };
})();
