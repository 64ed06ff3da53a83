// Loaded into a server process with NODE_OPTIONS=--import=<this file> (bench-online.mjs does in
// every run): the event loop's delay (perf_hooks' histogram; its timer every 10 ms costs about
// a millisecond of processor a second) and the garbage collector's pauses, written as JSON to
// CORVANTA_LOOP_DELAY four times a second. The figures start again when the file
// CORVANTA_LOOP_DELAY.start appears (the benchmark makes it as play begins), which is then
// removed. What the bots' latency cannot tell apart: a server that
// stalls, and bots that were slow to read.
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { PerformanceObserver, constants, monitorEventLoopDelay } from 'node:perf_hooks';
import { isMainThread } from 'node:worker_threads';

const out = process.env.CORVANTA_LOOP_DELAY;
const RESOLUTION_MS = 10;
if (out && isMainThread) {
  const delay = monitorEventLoopDelay({ resolution: RESOLUTION_MS });
  delay.enable();
  let gc;
  const reset = () => {
    delay.reset();
    gc = { minor: 0, major: 0, pausedMs: 0, longestMs: 0 };
  };
  reset();
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.detail?.kind === constants.NODE_PERFORMANCE_GC_MINOR) gc.minor += 1;
      else if (e.detail?.kind === constants.NODE_PERFORMANCE_GC_MAJOR || e.detail?.kind === constants.NODE_PERFORMANCE_GC_INCREMENTAL) gc.major += 1;
      gc.pausedMs += e.duration;
      gc.longestMs = Math.max(gc.longestMs, e.duration);
    }
  }).observe({ entryTypes: ['gc'] });
  // The histogram holds the time from one of its timer's turns to the next: the delay is what
  // goes past the period.
  const ms = (ns) => Math.max(0, ns / 1e6 - RESOLUTION_MS);
  setInterval(() => {
    if (existsSync(`${out}.start`)) {
      rmSync(`${out}.start`, { force: true });
      reset();
    }
    writeFileSync(out, JSON.stringify({ at: Date.now(), count: delay.count, p50: ms(delay.percentile(50)),
                                        p99: ms(delay.percentile(99)), max: ms(delay.max), gc }));
  }, 250).unref();
}
