#!/usr/bin/env bash
# Start-up time and memory of the desktop program (not a test: it prints figures).
#   tests/window/measure.sh BUILD_DIR [RUNS=10]
# Start-up: from launching the program to its window being mapped (polled every 10 ms; the
# program draws the title picture right after mapping, which is then checked, untimed).
# Memory: VmRSS once the title shows.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: measure.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-10}
. "$here/xdrive.sh"
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$(mktemp -d)
xd_start 1920x1080x24 96 || exit 1
trap 'xd_kill "$XD_PID"; xd_stop; rm -rf "$XDG_CONFIG_HOME"' EXIT
(cd "$build" && ./corvanta-replay - --png "$XD_TMP/z1.png" </dev/null) &&
  convert "$XD_TMP/z1.png" -scale 200% "png24:$XD_TMP/z2.png" || exit 1
for zoom in 1 2; do
  times=() rss=()
  for ((i = 0; i < runs; i++)); do
    start=$(xd_now_ms)
    xd_launch /dev/null "$XD_TMP/err" "$build/corvanta" --zoom "$zoom"
    until xdotool search --onlyvisible --name '^Corvanta$' >/dev/null 2>&1; do sleep 0.01; done
    times+=($(($(xd_now_ms) - start)))
    wid=$(xd_wait_window Corvanta 20) && xd_wait_like "$wid" "$XD_TMP/z$zoom.png" 10 || exit 1
    rss+=($(awk '/^VmRSS:/ {print $2}' "/proc/$XD_PID/status"))
    xd_key "$wid" Escape && xd_wait_exit "$XD_PID" 10 || exit 1
  done
  printf 'zoom %d: start-up to a mapped window %s ms (median of %d; min %s, max %s); RSS %s KiB (median)\n' \
    "$zoom" "$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" "$runs" \
    "$(printf '%s\n' "${times[@]}" | sort -n | head -n1)" "$(printf '%s\n' "${times[@]}" | sort -n | tail -n1)" \
    "$(printf '%s\n' "${rss[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
done
