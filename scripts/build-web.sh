#!/usr/bin/env bash
# Builds the browser edition: the page folder build-web/ (the CMake tree is build-emscripten/).
# Needs what `scripts/install-deps.sh --web` installs; fetches the page's npm packages (pinned in
# apps/corvanta-web/package-lock.json) when they are missing or changed, with npm running on the
# node that scripts/node-env.sh picks. Later runs only rebuild what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
web=apps/corvanta-web
stamp=$web/node_modules/.installed-package-lock.json
if ! cmp -s "$web/package-lock.json" "$stamp"; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$stamp"
fi
# Debian's emscripten finds its JavaScript tools (acorn) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-emscripten -DCMAKE_BUILD_TYPE=Release \
  -DCORVANTA_WEB_DIR="$PWD/build-web" >/dev/null
cmake --build build-emscripten -j"$(nproc)" "$@"
