// Where a server process's processor time goes, from `perf script` output of a `perf record -g`
// of it (bench-online.mjs --perf makes one while playing): the share of the samples of its main
// thread in each part, each sample counted once, in the first part of this list whose frames its
// stack holds (so the store's statements count as the store even when they ran inside a
// message's handler), and the other threads' share of the process.
//   perf script -F comm,pid,tid,ip,sym -i FILE | node server/bench/perf-split.mjs [MS_PER_INPUT]
// With MS_PER_INPUT (the benchmark's processor time per input), each part in µs per input too.
import { createInterface } from 'node:readline';

export const PARTS = [
  ['garbage collection', /v8::internal::(Heap|Scavenger|Mark|ConcurrentMarking|Sweeper|MinorMark|IncrementalMarking|Evacuat)|MarkingVisitor/],
  ['the store (SQLite, Kysely, archive, records)', /sqlite3|better_sqlite3|kysely|archive\.mjs|group-commit|records\.mjs|match-records|store\/db|checkpointer/],
  ['the game module', /wasm-function|corvanta-node|game-core/],
  ['the state patch (schema)', /@colyseus\/schema/],
  ['sending (ws, the socket writes)', /ws\/lib\/sender|tcp_sendmsg|do_writev|sock_write_iter|StreamBase::Write|Writev|clearBuffer/],
  ['receiving and decoding (ws, msgpack, Colyseus)', /ws\/lib\/receiver|tcp_recvmsg|onStreamRead|sock_read_iter|OnStreamRead|msgpackr\/unpack|RoomMessages/],
  ['timers', /listOnTimeout|processTimers/],
  ['waiting in epoll', /epoll_wait/],
];

export async function split(lines) {
  const main = new Map(), threads = new Map();
  let stack = null, tid = null, pid = null, total = 0;
  const done = () => {
    if (stack === null) return;
    total += 1;
    const key = tid === pid ? 'main' : 'other threads';
    threads.set(key, (threads.get(key) ?? 0) + 1);
    if (key === 'main') {
      const text = stack.join('\n');
      const part = PARTS.find(([, re]) => re.test(text))?.[0] ?? 'the rest (rooms, Colyseus, Node)';
      main.set(part, (main.get(part) ?? 0) + 1);
    }
    stack = null;
  };
  for await (const line of lines) {
    if (!line.trim()) {
      done();
    } else if (!/^\s/.test(line)) {
      done();
      const ids = /(\d+)\/(\d+)\s*$/.exec(line);
      if (ids) [pid, tid, stack] = [Number(ids[1]), Number(ids[2]), []];
    } else if (stack) {
      stack.push(line.trim());
    }
  }
  done();
  return { total, threads, main };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const perInput = Number(process.argv[2]);
  const { total, threads, main } = await split(createInterface({ input: process.stdin }));
  const mainSamples = threads.get('main') ?? 0;
  const pct = (n, of) => `${((100 * n) / of).toFixed(1)} %`;
  console.log(`${total} samples: main thread ${pct(mainSamples, total)}, other threads ${pct(threads.get('other threads') ?? 0, total)}`);
  for (const [part, n] of [...main].sort((a, b) => b[1] - a[1])) {
    const us = perInput > 0 ? `, ${((1000 * perInput * n) / total).toFixed(0)} µs per input` : '';
    console.log(`  ${part}: ${pct(n, mainSamples)} of the main thread${us}`);
  }
}
