#!/usr/bin/env bash
# The game server's load benchmark (not a test), on 127.0.0.1 only: MATCHES matches (default
# 1000), two bots each, about one input a second per match, for SECONDS (default 60), first
# against one server process, then against three sharing a redis-server started for the run;
# then, against one process, the load stepped up from RAMP_START matches (default 100) by
# RAMP_STEP (default 100) for STEP_SECONDS each (default 30) while the 99th percentile stays
# under 50 ms. The
# servers get the machine's first processor, the bots (lean clients in 4 processes) the others,
# unless --server-cpus and --bot-cpus (taskset lists: 3, 4-7) say otherwise. Each one-process run
# is followed by the floor: the same bots against a bare server (server/bench/bare-server.mjs)
# on the same processors, and the ratio of the two. See server/bench/bench-online.mjs for what
# it prints.
#   scripts/bench-online.sh [--server-cpus LIST] [--bot-cpus LIST] [--time-inputs] [MATCHES] [SECONDS]
#   RAMP_STEP=0 scripts/bench-online.sh ...   skips the stepping up
#   RAMP_MAX=N                                 steps up to N matches at the most
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
[[ -n ${CORVANTA_BENCH_NO_BUILD:-} ]] || scripts/build-server.sh >/dev/null
command -v redis-server >/dev/null || { echo "error: needs redis-server (scripts/install-deps.sh --test)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "error: needs taskset (util-linux)" >&2; exit 1; }
options=()
while [[ ${1:-} == --* ]]; do
  case $1 in
    --server-cpus | --bot-cpus) options+=("$1" "$2"); shift 2 ;;
    --time-inputs) options+=("$1"); shift ;;
    *) echo "error: no such option: $1" >&2; exit 2 ;;
  esac
done
matches=${1:-1000}
seconds=${2:-60}
step=${RAMP_STEP:-100}
start=${RAMP_START:-$step}
step_seconds=${STEP_SECONDS:-30}
# Every bot holds a socket, and each server process one for each of its bots.
ulimit -n "$(ulimit -Hn)"
nice=${BENCH_NICE:--10}
cd server
# setsid: a session (and so a priority) of the benchmark's own; Ctrl+C here still ends it.
run=
trap '[[ -n $run ]] && kill -- -"$run" 2>/dev/null' INT TERM
bench() {
  setsid -w node bench/bench-online.mjs --nice="$nice" "${options[@]}" "$@" &
  run=$!
  wait "$run"
  run=
}
for processes in 1 3; do
  echo "=== $matches matches, $seconds s, $processes server process(es)"
  bench --matches "$matches" --seconds "$seconds" --processes "$processes"
done
if ((step > 0)); then
  echo "=== stepping up from $start matches by $step, $step_seconds s a step, 1 server process"
  bench --matches "$start" --ramp "$step" --seconds "$step_seconds" --processes 1 \
    --max-matches "${RAMP_MAX:-20000}"
fi
