#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
#   ./run.sh          the desktop program
#   ./run.sh --web    the browser edition: builds build-web/ and serves it on http://localhost:8000
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${1:-}" == "--web" ]]; then
  scripts/install-deps.sh --web
  source scripts/node-env.sh
  scripts/build-web.sh
  exec node apps/corvanta-web/serve.mjs build-web 8000
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
# The tune is looked up in the current directory; the build puts a copy next to the program.
cd build
exec ./corvanta
