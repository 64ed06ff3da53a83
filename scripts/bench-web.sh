#!/usr/bin/env bash
# Speed figures of the browser edition, with the native ComputerTurn benchmark in the same run
# (apps/corvanta-web/tests/bench.mjs). Needs what `scripts/install-deps.sh --test` installs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
scripts/build-web.sh
scripts/build-web.sh --target corvanta-web-bench
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-test --target corvanta-bench -j"$(nproc)"
node apps/corvanta-web/tests/bench.mjs
# Aiming on a phone: taps with a 5 px error, looked at and tapped again, then Play (fails below 99 %).
node apps/corvanta-web/bench/aim-bench.mjs
