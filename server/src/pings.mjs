// The connections' pings, spread over the ping interval. The transport's own pinger pings every
// connection at once: with thousands of them that is one task of tens of milliseconds every
// interval, and every room's inputs wait behind it. Here each connection is still pinged once an
// interval and dropped after `maxRetries` pings in a row without a pong (the transport counts
// them on the socket: `pingCount`, set to 0 by every pong), but a few at a time, every `stepMs`:
// a pass over the connections begins every interval and pings them in the course of it.
export const STEPS = 50;  // steps of one interval

export function spreadPings(wss, intervalMs, { maxRetries = 2, stepMs = Math.max(10, intervalMs / STEPS) } = {}) {
  let walk = null, began = -Infinity, count = 0, done = 0;
  const step = () => {
    const now = performance.now();
    if (!walk) {
      if (now - began < intervalMs) return;
      [walk, began, count, done] = [wss.clients.values(), now, wss.clients.size, 0];
    }
    // As many as the time into the pass asks for (a late timer catches up).
    const due = Math.min(count, Math.ceil((count * (now - began + stepMs)) / intervalMs));
    for (; done < due; ++done) {
      const next = walk.next();
      if (next.done) {
        done = count;  // fewer than at the pass's start: it is over
        break;
      }
      const socket = next.value;
      if (socket.pingCount >= maxRetries) {
        socket.terminate();
        continue;
      }
      socket.pingCount = (socket.pingCount ?? 0) + 1;
      socket.ping(noop);
    }
    // The connections made during the pass wait for the next one.
    if (done >= count) walk = null;
  };
  const timer = setInterval(step, stepMs);
  timer.unref();
  return { stop: () => clearInterval(timer) };
}

function noop() {}
