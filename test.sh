#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the unit and replay tests, release build;
#   2. the same tests built with the address and undefined-behaviour sanitizers;
#   3. the fuzzers: the picture decoder for about 30 s, the others briefly;
#   4. the benchmarks, once, briefly.
# Each build has its own directory, so a second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")"
start=$SECONDS
jobs=$(nproc)
section() { printf '\n=== %s (at %d s)\n' "$*" $((SECONDS - start)); }

section "Packages"
scripts/install-deps.sh --test

section "Release build and tests"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure --timeout 600 -j"$jobs"

section "Sanitizer build and tests"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_SANITIZE=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCORVANTA_APPS=OFF -DCORVANTA_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --timeout 1200 -j"$jobs"

section "Fuzz build"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCORVANTA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCORVANTA_APPS=OFF -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF
cmake --build build-fuzz -j"$jobs"

for src in fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  kind=${name#fuzz_}
  seconds=10
  [[ $kind == bitmap ]] && seconds=30
  section "Fuzzing $kind for $seconds s"
  corpus=build-fuzz/corpus-$kind
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix=build-fuzz/"$name"-)
  [[ -f fuzz/$kind.dict ]] && args+=(-dict=fuzz/"$kind".dict)
  seeds=()
  [[ -d fuzz/corpus/$kind ]] && seeds=(fuzz/corpus/"$kind")
  if ! build-fuzz/"$name" "${args[@]}" "$corpus" "${seeds[@]}" >build-fuzz/"$name".log 2>&1; then
    tail -n 60 build-fuzz/"$name".log
    echo "FAILED: $name (log: build-fuzz/$name.log; the input is saved as build-fuzz/$name-*)" >&2
    exit 1
  fi
  grep -E '^Done|stat::number_of_executed_units' build-fuzz/"$name".log || true
done

if [[ -x build-test/corvanta-bench ]]; then
  section "Benchmarks"
  build-test/corvanta-bench --benchmark_min_time=0.05
fi

section "All tests passed in $((SECONDS - start)) s"
