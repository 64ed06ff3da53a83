#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the unit and replay tests, release build;
#   2. the desktop program in a real window under a headless X server (tests/window/);
#   3. the browser edition, built as WebAssembly and tested in headless Chromium against the
#      native replay driver: on phones, offline, from replay links, online matches included;
#   3b. the game server (server/), its rooms played by clients against the native replay driver;
#   4. the same unit and replay tests built with the address and undefined-behaviour sanitizers;
#   5. the Debian package: built, then checked (tests/package/check.sh);
#   6. the fuzzers: the picture decoder for about 30 s, the others briefly;
#   7. the benchmarks, once, briefly.
# Each build has its own directory, so a second run only rebuilds what changed. Each stage ends
# with one line "NAME: N passed, M failed" (kept with the stage's output in build-logs/); the last
# line, "tests: N passed, M failed", is their sum.
set -euo pipefail
cd "$(dirname "$0")"
start=$SECONDS
jobs=$(nproc)
section() { printf '\n=== %s (at %d s)\n' "$*" $((SECONDS - start)); }

section "Packages"
scripts/install-deps.sh --test
source scripts/node-env.sh
echo "Node.js $(node --version) ($(command -v node))"

logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"

# logged LOG COMMAND [ARGS...]: runs COMMAND with its output (standard error too) shown and
# written to LOG; returns COMMAND's status.
logged() {
  local log=$1
  shift
  "$@" 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}

# A stage's closing line, and the counts of every such line in the given logs ("PASSED FAILED").
closing_re='^[a-z][a-z0-9 -]*: ([0-9]+) passed, ([0-9]+) failed$'
counts() { sed -nE "s/$closing_re/\1 \2/p" "$@"; }

# stage NAME TITLE FUNCTION [ARGS...]: runs one stage, its output also in build-logs/NN-NAME.log.
# A stage whose runner counts its tests prints the closing line "NAME: N passed, M failed" itself
# (see ctest_counts, node_test_counts). For one that counts nothing (a build, a fuzz run, a
# benchmark run), or that failed without a failure counted, stage adds it: "1 passed, 0 failed"
# or "0 passed, 1 failed". A failing stage does not stop the others: one run shows every problem.
failed=()
stage_count=0
stage() {
  local name=$1 title=$2 status=0 lines=0 bad=0 p f
  shift 2
  section "$title"
  stage_count=$((stage_count + 1))
  local log
  log=$(printf '%s/%02d-%s.log' "$logs" "$stage_count" "${name// /-}")
  logged "$log" "$@" || status=$?
  while read -r p f; do
    lines=$((lines + 1))
    bad=$((bad + f))
  done < <(counts "$log")
  if ((status != 0 && bad == 0)); then
    echo "$name: 0 passed, 1 failed" | tee -a "$log"
    bad=1
  elif ((lines == 0)); then
    echo "$name: 1 passed, 0 failed" | tee -a "$log"
  fi
  ((bad == 0)) || failed+=("$name")
}

# ctest_counts NAME LOG: ctest's count ("...tests passed, F tests failed out of T") as a closing
# line.
ctest_counts() {
  local bad all
  read -r bad all < <(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' \
    "$2") || return 0
  echo "$1: $((all - bad)) passed, $bad failed"
}

# node_test_counts NAME LOG: the count of node --test's spec reporter ("ℹ pass N", "ℹ fail N",
# "ℹ cancelled N" at the end) as a closing line.
node_test_counts() {
  local pass fail cancelled
  pass=$(sed -nE 's/^[^ ]* pass ([0-9]+)$/\1/p' "$2" | tail -n 1)
  fail=$(sed -nE 's/^[^ ]* fail ([0-9]+)$/\1/p' "$2" | tail -n 1)
  cancelled=$(sed -nE 's/^[^ ]* cancelled ([0-9]+)$/\1/p' "$2" | tail -n 1)
  [[ -n $pass ]] || return 0
  echo "$1: $pass passed, $((${fail:-0} + ${cancelled:-0})) failed"
}

# The stage functions. Each of their steps ends in "|| return 1": bash turns set -e off inside a
# function called where its status is tested (stage calls them in "... || status=$?"), so
# without it a failing step would be ignored and the stage go on as if it had passed.

release_tests() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release || return 1
  cmake --build build-test -j"$jobs" || return 1
  local status=0
  logged build-test/ctest.log ctest --test-dir build-test --output-on-failure --timeout 600 \
    -j"$jobs" || status=$?
  ctest_counts release build-test/ctest.log
  return "$status"
}

# Needs the release build: the window tests run its desktop program and replay driver. They print
# their own closing line ("window: ...").
window_tests() {
  [[ -x build-test/corvanta && -x build-test/corvanta-replay ]] || return 1
  tests/window/run.sh build-test
}

# The page is built in build-web/ and compared with the release build's corvanta-replay, on the
# node that scripts/node-env.sh picked; its online tests start the game server (server/). The
# test files are named one by one: since Node.js 21, node --test takes files and globs, not a
# folder. A test that hangs fails after ten minutes rather than holding the whole run.
browser_tests() {
  scripts/build-server.sh || return 1
  cmake --build build-test --target corvanta-replay -j"$jobs" || return 1
  local status=0
  CORVANTA_WEB_DIR=$PWD/build-web CORVANTA_REPLAY=$PWD/build-test/corvanta-replay \
    logged build-emscripten/browser-tests.log \
    node --test --test-reporter=spec --test-timeout=600000 apps/corvanta-web/tests/*.test.mjs || status=$?
  node_test_counts browser build-emscripten/browser-tests.log
  return "$status"
}

# The game server (server/) with the game module the browser build made, against the release
# build's corvanta-replay; its tests start their own server processes and redis-server.
server_tests() {
  scripts/build-server.sh || return 1
  cmake --build build-test --target corvanta-replay -j"$jobs" || return 1
  local status=0
  (cd server && CORVANTA_REPLAY=$PWD/../build-test/corvanta-replay \
    logged ../build-emscripten/server-tests.log \
    node --test --test-reporter=spec --test-timeout=300000 tests/*.test.mjs) || status=$?
  node_test_counts server build-emscripten/server-tests.log
  return "$status"
}

sanitizer_tests() {
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCORVANTA_APPS=OFF -DCORVANTA_BENCH=OFF || return 1
  cmake --build build-sanitize -j"$jobs" || return 1
  local status=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    logged build-sanitize/ctest.log \
    ctest --test-dir build-sanitize --output-on-failure --timeout 1200 -j"$jobs" || status=$?
  ctest_counts sanitizer build-sanitize/ctest.log
  return "$status"
}

# The Debian package is built in build-deb/ and checked as a distribution would check it. The
# checks print their own closing line ("package checks: ...").
package_checks() {
  mkdir -p build-deb || return 1
  tests/package/check.sh build-deb
}

fuzz_build() {
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCORVANTA_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCORVANTA_APPS=OFF -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF || return 1
  cmake --build build-fuzz -j"$jobs"
}

# fuzz NAME SECONDS: runs one fuzz target from its seeds (fuzz/corpus/KIND) and the inputs it
# found before (build-fuzz/corpus-KIND). A crash leaves the input as build-fuzz/NAME-crash-*.
fuzz() {
  local name=$1 seconds=$2
  local kind=${name#fuzz_}
  local corpus=build-fuzz/corpus-$kind
  mkdir -p "$corpus" || return 1
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix=build-fuzz/"$name"-)
  [[ -f fuzz/$kind.dict ]] && args+=(-dict=fuzz/"$kind".dict)
  local seeds=()
  [[ -d fuzz/corpus/$kind ]] && seeds=(fuzz/corpus/"$kind")
  if ! build-fuzz/"$name" "${args[@]}" "$corpus" "${seeds[@]}" >build-fuzz/"$name".log 2>&1; then
    tail -n 60 build-fuzz/"$name".log
    echo "$name failed; full log: build-fuzz/$name.log" >&2
    return 1
  fi
  grep -E '^Done' build-fuzz/"$name".log || true
}

benchmarks() {
  build-test/corvanta-bench --benchmark_min_time=0.05 || return 1
  # The game server's load benchmark, tiny: that it still runs and every match's hashes agree.
  RAMP_STEP=10 RAMP_MAX=40 STEP_SECONDS=3 scripts/bench-online.sh 20 3
}

# summary: the closing lines of all stages again, then their sum (the line CI reads).
summary() {
  local passed=0 bad=0 p f
  grep -hE "$closing_re" "$logs"/*.log
  while read -r p f; do
    passed=$((passed + p))
    bad=$((bad + f))
  done < <(counts "$logs"/*.log)
  echo "tests: $passed passed, $bad failed"
}

stage release "Release build and tests" release_tests
stage window "Window tests" window_tests
stage browser "Browser build and tests" browser_tests
stage server "Game server tests" server_tests
stage sanitizer "Sanitizer build and tests" sanitizer_tests
stage "package checks" "Debian package" package_checks
stage "fuzz build" "Fuzz build" fuzz_build
if [[ " ${failed[*]} " != *" fuzz build "* ]]; then
  for src in fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    seconds=10
    [[ $name == fuzz_bitmap ]] && seconds=30
    stage "fuzz ${name#fuzz_}" "Fuzzing ${name#fuzz_} for $seconds s" fuzz "$name" "$seconds"
  done
fi
if [[ -x build-test/corvanta-bench ]]; then
  stage benchmarks "Benchmarks" benchmarks
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  section "FAILED:$(printf ' [%s]' "${failed[@]}")"
  summary
  exit 1
fi
section "All tests passed"
summary
