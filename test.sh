#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the unit and replay tests, release build;
#   2. the desktop program in a real window under a headless X server (tests/window/);
#   3. the browser edition, built as WebAssembly and tested in headless Chromium against the
#      native replay driver;
#   4. the same unit and replay tests built with the address and undefined-behaviour sanitizers;
#   5. the Debian package: built, then checked (tests/package/check.sh);
#   6. the fuzzers: the picture decoder for about 30 s, the others briefly;
#   7. the benchmarks, once, briefly.
# Each build has its own directory, so a second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")"
start=$SECONDS
jobs=$(nproc)
section() { printf '\n=== %s (at %d s)\n' "$*" $((SECONDS - start)); }

section "Packages"
scripts/install-deps.sh --test

# A failing stage does not stop the others: one run shows every problem. The exit status is
# non-zero when any stage failed.
failed=()
stage() {
  local name=$1
  shift
  section "$name"
  "$@" || failed+=("$name")
}

release_tests() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release || return 1
  cmake --build build-test -j"$jobs" || return 1
  ctest --test-dir build-test --output-on-failure --timeout 600 -j"$jobs" | tee build-test/ctest.log
  return "${PIPESTATUS[0]}"
}

# Needs the release build: the window tests run its desktop program and replay driver.
window_tests() {
  [[ -x build-test/corvanta && -x build-test/corvanta-replay ]] || return 1
  tests/window/run.sh build-test | tee build-test/window.log
  return "${PIPESTATUS[0]}"
}

sanitizer_tests() {
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCORVANTA_APPS=OFF -DCORVANTA_BENCH=OFF || return 1
  cmake --build build-sanitize -j"$jobs" || return 1
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure --timeout 1200 -j"$jobs" |
    tee build-sanitize/ctest.log
  return "${PIPESTATUS[0]}"
}

# The Debian package is built in build-deb/ and checked as a distribution would check it.
package_checks() {
  mkdir -p build-deb
  tests/package/check.sh build-deb | tee build-deb/package.log
  return "${PIPESTATUS[0]}"
}

# The page is built in build-web/ and compared with the release build's corvanta-replay.
browser_tests() {
  scripts/build-web.sh || return 1
  cmake --build build-test --target corvanta-replay -j"$jobs" || return 1
  CORVANTA_WEB_DIR=$PWD/build-web CORVANTA_REPLAY=$PWD/build-test/corvanta-replay \
    node --test --test-reporter=spec apps/corvanta-web/tests/ |
    tee build-emscripten/browser-tests.log
  return "${PIPESTATUS[0]}"
}

# The test counts of both ctest runs, the window tests, the package checks and the browser tests,
# closed with one plain "N passed, N failed" line.
summary() {
  local passed=0 failed_count=0 bad all good
  for log in build-test/ctest.log build-sanitize/ctest.log; do
    [[ -f $log ]] || continue
    read -r bad all < <(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' "$log")
    [[ -n ${all:-} ]] || continue
    passed=$((passed + all - bad))
    failed_count=$((failed_count + bad))
  done
  if [[ -f build-test/window.log ]]; then
    read -r good bad < <(sed -nE 's/^window: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' build-test/window.log) || true
    passed=$((passed + ${good:-0}))
    failed_count=$((failed_count + ${bad:-0}))
  fi
  if [[ -f build-deb/package.log ]]; then
    read -r good bad < <(sed -nE 's/^package checks: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' build-deb/package.log) || true
    passed=$((passed + ${good:-0}))
    failed_count=$((failed_count + ${bad:-0}))
  fi
  local log=build-emscripten/browser-tests.log
  if [[ -f $log ]]; then
    bad=$(sed -nE 's/^[^ ]* fail ([0-9]+)$/\1/p' "$log" | tail -n 1)
    all=$(sed -nE 's/^[^ ]* tests ([0-9]+)$/\1/p' "$log" | tail -n 1)
    passed=$((passed + ${all:-0} - ${bad:-0}))
    failed_count=$((failed_count + ${bad:-0}))
  fi
  echo "tests: $passed passed, $failed_count failed"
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
  mkdir -p "$corpus"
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
  build-test/corvanta-bench --benchmark_min_time=0.05
}

rm -f build-test/ctest.log build-sanitize/ctest.log build-test/window.log build-emscripten/browser-tests.log \
  build-deb/package.log
stage "Release build and tests" release_tests
stage "Window tests" window_tests
stage "Browser build and tests" browser_tests
stage "Sanitizer build and tests" sanitizer_tests
stage "Debian package" package_checks
stage "Fuzz build" fuzz_build
if [[ ! " ${failed[*]} " =~ " Fuzz build " ]]; then
  for src in fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    seconds=10
    [[ $name == fuzz_bitmap ]] && seconds=30
    stage "Fuzzing ${name#fuzz_} for $seconds s" fuzz "$name" "$seconds"
  done
fi
if [[ -x build-test/corvanta-bench ]]; then
  stage "Benchmarks" benchmarks
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  section "FAILED:$(printf ' [%s]' "${failed[@]}")"
  summary
  exit 1
fi
section "All tests passed"
summary
