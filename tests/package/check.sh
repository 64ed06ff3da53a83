#!/usr/bin/env bash
# Builds the Debian package (scripts/build-deb.sh) and checks it as a distribution would:
# what it holds, its dependencies, the menu entry, the AppStream metadata, the manual pages, the
# icons, lintian, and that the packaged programs play the recorded games exactly as the tests
# expect. Prints one line per check and exits non-zero when any failed.
#   tests/package/check.sh [BUILD_DIR]   (default: build-deb)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-deb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, output shown only when it fails
  local name=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    sed 's/^/    /' "$work/out"
  fi
}

check "icons in assets/icons are what tools/make_icons.py makes" \
  python3 tools/make_icons.py --check assets/icons
if ! scripts/build-deb.sh "$build" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "FAIL: building the package"
  echo "package checks: $passed passed, $((failed + 1)) failed"
  exit 1
fi
deb=$(ls "$build"/corvanta_*.deb)
echo "package: $deb, $(stat -c %s "$deb") bytes"
dpkg-deb -x "$deb" "$work/root"

files_of_package() {
  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $2, $6 }' | sort
}
check "the package holds exactly the files in tests/package/contents.txt" \
  diff -u <(sort tests/package/contents.txt) <(files_of_package)

# `cmake --install` puts the same files in the same places as the package.
DESTDIR="$work/install" cmake --install "$build" >/dev/null
check "cmake --install installs what the package holds" \
  diff -u <(cd "$work/root" && find . -type f | sort) <(cd "$work/install" && find . -type f | sort)

depends_on() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for p in timgm6mb-soundfont libc6 libstdc++6 libfluidsynth3 libsdl2-2.0-0; do
    [[ ", $depends," =~ ,\ "$p"[\ ,] ]] || { echo "missing: $p"; return 1; }
  done
}
check "dependencies: the shared libraries (dpkg-shlibdeps) and the soundfont" depends_on

check "desktop-file-validate" \
  desktop-file-validate "$work"/root/usr/share/applications/*.desktop
check "appstreamcli validate --no-net" \
  appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml

man_pages_render_cleanly() {
  local page warnings
  for page in "$work"/root/usr/share/man/man6/*.6.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { echo "$page: $warnings"; return 1; }
  done
}
check "manual pages render without warnings" man_pages_render_cleanly

icon_sizes_match() {
  python3 - "$work/root/usr/share/icons/hicolor" <<'PY'
import pathlib, struct, sys
bad = 0
for png in sorted(pathlib.Path(sys.argv[1]).glob("*/apps/corvanta.png")):
    data = png.read_bytes()
    width, height = struct.unpack(">II", data[16:24])
    if data[:8] != b"\x89PNG\r\n\x1a\n" or f"{width}x{height}" != png.parts[-3]:
        print(f"{png}: {width} x {height}")
        bad = 1
sys.exit(bad)
PY
}
check "icons are PNGs of the size their directory names" icon_sizes_match

# Warnings and notes are shown but do not fail the check.
lintian_has_no_errors() {
  lintian --display-info "$deb" 2>&1 | grep -v 'running with root privileges' >"$work/lintian"
  cat "$work/lintian"
  ! grep -q '^E:' "$work/lintian"
}
check "lintian reports no errors" lintian_has_no_errors
sed 's/^/    lintian: /' "$work/lintian"

# The package is built with Debian's hardening flags; the games it plays must not change.
replays_match() {
  local script state
  for script in tests/replays/*.txt; do
    state=${script%.txt}.state
    [[ -f $state ]] || continue
    "$work/root/usr/games/corvanta-replay" "$script" --assets "$work/root/usr/share/corvanta" \
      --no-text --state "$work/state" || return 1
    cmp "$state" "$work/state" || { echo "$script ends differently"; return 1; }
  done
}
check "the packaged corvanta-replay plays every recorded game to its recorded end" replays_match

echo "package checks: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
