#!/usr/bin/env bash
# The game server's load benchmark (not a test), on 127.0.0.1 only: MATCHES matches (default
# 1000), two bot clients each, about one input a second per match, for SECONDS (default 60),
# first against one server process, then against three sharing a redis-server started for the
# run. See server/bench/bench-online.mjs for what it prints.
#   scripts/bench-online.sh [MATCHES] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
scripts/build-server.sh >/dev/null
command -v redis-server >/dev/null || { echo "error: needs redis-server (scripts/install-deps.sh --test)" >&2; exit 1; }
matches=${1:-1000}
seconds=${2:-60}
# 2,000 bots hold 2,000 sockets, and each server process as many again.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
cd server
for processes in 1 3; do
  echo "=== $matches matches, $seconds s, $processes server process(es)"
  node --max-old-space-size=4096 bench/bench-online.mjs --matches "$matches" --seconds "$seconds" \
    --processes "$processes" 2>&1 | grep -v "onMessage() not registered"
done
