#!/usr/bin/env bash
# Builds what the game server needs: the page and the server's game module (scripts/build-web.sh
# builds both), and the server's npm packages (pinned in server/package-lock.json), fetched when
# they are missing or changed, with npm on the node that scripts/node-env.sh picks.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
stamp=server/node_modules/.installed-package-lock.json
if ! cmp -s server/package-lock.json "$stamp"; then
  (cd server && npm ci --no-audit --no-fund --loglevel=error)
  cp server/package-lock.json "$stamp"
fi
scripts/build-web.sh "$@"
