#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
#   ./run.sh          the desktop program
#   ./run.sh --web    the browser edition: builds build-web/ and serves it, with the game server
#                     for online matches, on http://localhost:8000 (PORT, REDIS_URL and
#                     PUBLIC_ADDRESS as server/src/main.mjs reads them)
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${1:-}" == "--web" ]]; then
  scripts/install-deps.sh --web
  source scripts/node-env.sh
  scripts/build-server.sh
  exec node server/src/main.mjs
fi
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
# The tune is looked up in the current directory; the build puts a copy next to the program.
cd build
exec ./corvanta
