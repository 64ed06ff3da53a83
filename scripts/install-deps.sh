#!/usr/bin/env bash
# Installs the Debian packages the game needs that are not installed yet.
#   scripts/install-deps.sh          what building and playing need
#   scripts/install-deps.sh --web    also what the browser edition needs (emscripten, Node.js)
#   scripts/install-deps.sh --test   also what the full test run needs (with the browser tests)
# Uses apt-get as root, or through sudo otherwise. Does nothing when all is present, so that
# repeated runs cost no time and need no network.
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libx11-dev libstb-dev libgtest-dev libbenchmark-dev
          libfluidsynth-dev timgm6mb-soundfont)
if [[ "${1:-}" == "--web" || "${1:-}" == "--test" ]]; then
  # Debian's emscripten finds acorn (for optimised builds) in node-acorn.
  packages+=(emscripten node-acorn)
fi
if [[ "${1:-}" == "--test" ]]; then
  # clang and its runtime build the fuzzers and the sanitizer run; the browser tests drive
  # Debian's Chromium; the window tests drive the game under a headless X server (xvfb, with the
  # bitmap fonts SDL's message box needs), with real input (xdotool), and read windows
  # (x11-utils) and screenshots (imagemagick); the package checks build a .deb and validate it
  # as a distribution would.
  packages+=(clang libclang-rt-14-dev chromium xvfb xfonts-base xdotool x11-utils imagemagick
             dpkg-dev desktop-file-utils appstream lintian man-db python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js and npm: any that is on the PATH already will do, else Debian's.
if [[ "${1:-}" == "--web" || "${1:-}" == "--test" ]]; then
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "error: need root (or sudo) to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
# Another apt-get may be running (an unattended upgrade, a second shell): wait for it.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "${missing[@]}"
