#!/usr/bin/env bash
# Quick pairing's benchmark (not a test), on 127.0.0.1 only, against one server process: the
# pairing time of one pair at a time (median of ROUNDS, default 20), then BOTS bots (default
# 500) joining the queue over SECONDS (default 30), every one paired once. See
# server/bench/bench-queue.mjs for what it prints.
#   scripts/bench-queue.sh [ROUNDS] [BOTS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
scripts/build-server.sh >/dev/null
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
cd server
node bench/bench-queue.mjs --rounds "${1:-20}" --bots "${2:-500}" --seconds "${3:-30}" 2>&1 | grep -v "onMessage() not registered"
