#!/usr/bin/env bash
# The desktop program in a real window, driven from outside under a headless X server:
#   tests/window/run.sh BUILD_DIR [TEST...]
# BUILD_DIR holds corvanta and corvanta-replay (and is installable with cmake --install). Every
# picture the window shows is compared with the replay driver's picture for the same inputs.
# Ends with "window: N passed, N failed"; exits non-zero when a test failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [TEST...]}" && pwd)
shift
. "$here/xdrive.sh"

game=$build/corvanta
replay=$build/corvanta-replay
: "${QUIT_RUNS:=20}"  # runs of each way to quit

work=$(mktemp -d -t corvanta-window.XXXXXX)
XD_WMCLOSE=$work/wmclose
cc -O1 -o "$XD_WMCLOSE" "$here/wmclose.c" -lX11 || { echo "cannot build wmclose" >&2; exit 1; }
cleanup() {
  xd_busy_stop
  xd_kill "$XD_PID"
  xd_stop
  rm -rf "$work"
}
trap cleanup EXIT

# Every game runs with its own empty settings folder and no sound device.
export SDL_AUDIODRIVER=dummy
export XDG_CONFIG_HOME=$work/config

fail() {
  echo "FAIL: $*" >&2
  return 1
}

# expect_eq WHAT GOT WANT
expect_eq() { [[ $2 == "$3" ]] || fail "$1: got '$2', want '$3'"; }

# replay_png SCRIPT_TEXT OUT.png [ZOOM]: the replay driver's picture for these inputs, scaled
# pixel for pixel (no smoothing) to ZOOM.
replay_png() {
  local text=$1 out=$2 zoom=${3:-1}
  printf '%s\n' "$text" | (cd "$build" && "$replay" - --png "$out.1.png") || return 1
  if [[ $zoom == 1 ]]; then mv "$out.1.png" "$out"; else convert "$out.1.png" -scale "$((zoom * 100))%" "png24:$out"; fi
}

# launch [ARGS...]: starts the game from $build (unless RUN_DIR says otherwise), waits for its
# window (id in $wid) and for the title screen.
launch() {
  local dir=${RUN_DIR:-$build} bin=${GAME:-$game}
  XD_PID=
  xd_launch "$work/out" "$work/err" bash -c 'cd "$1" && shift && exec "$@"' _ "$dir" "$bin" "$@"
  wid=$(xd_wait_window Corvanta 20) || { cat "$work/err" >&2; return 1; }
}

# ends_clean [SECONDS]: the game ends by itself, with status 0 and nothing on standard error.
ends_clean() {
  xd_wait_exit "$XD_PID" "${1:-10}" || { xd_kill "$XD_PID"; fail "the game did not end"; return 1; }
  XD_PID=
  [[ $XD_STATUS == 0 ]] || { fail "exit status $XD_STATUS: $(head -c 400 "$work/err")"; return 1; }
  [[ ! -s $work/err ]] || { fail "standard error: $(head -c 400 "$work/err")"; return 1; }
}

# shows SCRIPT [ZOOM]: the window shows what the replay driver draws for SCRIPT.
shows() {
  replay_png "$1" "$work/want.png" "${2:-1}" && xd_wait_like "$wid" "$work/want.png" 5
}

# --- tests ------------------------------------------------------------------------------------

test_command_line() {
  local out version
  out=$("$game" --help) && [[ $out == *"usage: corvanta"*"--zoom N"*"--record FILE"* ]] ||
    fail "--help: $out" || return 1
  version=$(sed -nE 's/^project\(corvanta VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
  expect_eq "--version" "$("$game" --version)" "corvanta $version" || return 1
  local args
  for args in "--fullscreen" "--zoom 0" "--zoom" "extra" "--record"; do
    # shellcheck disable=SC2086
    out=$(DISPLAY= "$game" $args 2>"$work/err")
    expect_eq "status of corvanta $args" "$?" 2 || return 1
    expect_eq "standard output of corvanta $args" "$out" "" || return 1
    grep -q '^usage: corvanta' "$work/err" || fail "no usage for $args: $(cat "$work/err")" || return 1
  done
}

# The window's title, place, size and size hints, and its first pictures.
test_window_and_pictures() {
  launch || return 1
  expect_eq "title" "$(xdotool getwindowname "$wid")" "Corvanta" || return 1
  expect_eq "geometry" "$(xd_geometry "$wid")" "311 20 641 481" || return 1
  expect_eq "size hints" "$(xd_size_hints "$wid")" "641 481 641 481" || return 1
  shows "" || return 1
  xd_key "$wid" F2 && shows "key F2" || return 1
  xd_key "$wid" Escape Escape && ends_clean
}

# Keys, clicks and right releases do what the replay driver does with them, and a game played
# under --record replays to the window's last picture.
test_inputs_and_recording() {
  local rec=$work/recorded.txt script="" step
  launch --record "$rec" || return 1
  # Each step: what the driver sends, and the same inputs as script lines.
  local steps=(
    "key F2|key F2"
    "key Right Return|key Right
key Enter"
    "key Up Return|key Up
key Enter"
    "click left 352 240|down left 352 240
up left 352 240"
    "key Down Down Return|key Down
key Down
key Enter"
    "key space s|key Space
key S"
    "release 200 200|down right 200 200
up right 200 200"
    "key F1|key F1"
    "key Left Return|key Left
key Enter"
    "key space|key Space"
    "click middle 336 224|down middle 336 224
up middle 336 224"
    "key Escape|key Esc"
    "click left 450 250|down left 450 250
up left 450 250"
    "key Left Left Return|key Left
key Left
key Enter"
    "key space|key Space"
    "key Up Left Return|key Up
key Left
key Enter"
  )
  for step in "${steps[@]}"; do
    local action=${step%%|*} lines=${step#*|}
    read -r -a a <<<"$action"
    case ${a[0]} in
      key) xd_key "$wid" "${a[@]:1}" ;;
      click) xd_click "$wid" "${a[1]}" "${a[2]}" "${a[3]}" ;;
      release) xd_press "$wid" right "${a[1]}" "${a[2]}" && xd_release "$wid" right "${a[1]}" "${a[2]}" ;;
    esac || return 1
    script+="$lines"$'\n'
    shows "$script" || fail "after: $action" || return 1
  done
  cp "$XD_TMP/last.png" "$work/window-last.png"
  xd_close "$wid" && ends_clean || return 1
  # The recording holds exactly these inputs, and plays back to the window's last picture.
  expect_eq "recorded inputs" "$(grep -v '^#' "$rec")" "${script%$'\n'}" || return 1
  (cd "$build" && "$replay" "$rec" --png "$work/replayed.png") || return 1
  expect_eq "replayed picture" "$(xd_diff "$work/replayed.png" "$work/window-last.png")" 0
}

# Zoom from the command line, the keys and the settings file; fullscreen; the mouse at zoom 2.
test_zoom_and_fullscreen() {
  local settings=$XDG_CONFIG_HOME/corvanta/settings
  rm -rf "$XDG_CONFIG_HOME"
  launch --zoom 2 || return 1
  expect_eq "geometry at zoom 2" "$(xd_geometry "$wid")" "622 40 1282 962" || return 1
  expect_eq "size hints at zoom 2" "$(xd_size_hints "$wid")" "1282 962 1282 962" || return 1
  shows "" 2 || return 1
  # A click on the picture pixel (200,250) lands in the Novice frame whichever of its four
  # screen pixels it hits.
  xd_click "$wid" left 401 501 && shows "down left 200 250
up left 200 250" 2 || return 1
  local inputs="down left 200 250
up left 200 250"
  # Zoom 3 does not fit 1920x1080: nothing changes, and the keys never reach the game.
  xd_key "$wid" ctrl+plus ctrl+equal && sleep 0.3 || return 1
  expect_eq "geometry after a zoom that does not fit" "$(xd_geometry "$wid")" "622 40 1282 962" || return 1
  [[ ! -e $settings ]] || fail "a refused zoom was kept" || return 1
  xd_key "$wid" ctrl+minus && xd_wait_geometry "$wid" "622 40 641 481" || return 1
  expect_eq "kept zoom" "$(grep -v '^#' "$settings")" "zoom=1" || return 1
  shows "$inputs" || return 1
  xd_key "$wid" ctrl+minus && sleep 0.3 && xd_key "$wid" ctrl+plus && xd_wait_geometry "$wid" "622 40 1282 962" || return 1
  expect_eq "kept zoom" "$(grep -v '^#' "$settings")" "zoom=2" || return 1
  xd_key "$wid" Right Return && inputs+=$'\nkey Right\nkey Enter' && shows "$inputs" 2 || return 1
  # Fullscreen: the largest zoom (2 on 1920x1080), centred on black.
  xd_key "$wid" F11 && xd_wait_geometry "$wid" "0 0 1920 1080" || return 1
  replay_png "$inputs" "$work/want2.png" 2 &&
    convert -size 1920x1080 xc:black "$work/want2.png" -geometry +319+59 -composite "png24:$work/wantfs.png" &&
    xd_wait_like "$wid" "$work/wantfs.png" 5 || return 1
  # The mouse maps through the centring: picture pixel (352,240) is screen (319+704, 59+480).
  xd_click "$wid" left 1023 539 && inputs+=$'\ndown left 352 240\nup left 352 240' || return 1
  replay_png "$inputs" "$work/want2.png" 2 &&
    convert -size 1920x1080 xc:black "$work/want2.png" -geometry +319+59 -composite "png24:$work/wantfs.png" &&
    xd_wait_like "$wid" "$work/wantfs.png" 5 || return 1
  xd_key "$wid" F11 && xd_wait_geometry "$wid" "622 40 1282 962" && shows "$inputs" 2 || return 1
  xd_key "$wid" Escape Escape && ends_clean || return 1
  # The next start takes the kept zoom.
  launch && expect_eq "geometry from the settings" "$(xd_geometry "$wid")" "622 40 1282 962" || return 1
  xd_key "$wid" Escape && ends_clean || return 1
  # A broken settings file: one warning line, then the default zoom.
  printf 'zoom=huge\n' >"$settings"
  launch && expect_eq "geometry with broken settings" "$(xd_geometry "$wid")" "311 20 641 481" || return 1
  xd_key "$wid" Escape && xd_wait_exit "$XD_PID" 10 && XD_PID= || return 1
  expect_eq "exit status" "$XD_STATUS" 0 || return 1
  expect_eq "warning lines" "$(wc -l <"$work/err")" 1 || return 1
  grep -q "ignoring the settings file $settings" "$work/err" || fail "warning: $(cat "$work/err")" || return 1
  rm -rf "$XDG_CONFIG_HOME"
}

# A display of more than 144 DPI opens the game at zoom 2, its place doubled as well.
test_high_dpi() {
  xd_stop && xd_start 2560x1440x24 192 || return 1
  local ok=0
  launch && expect_eq "geometry at 192 DPI" "$(xd_geometry "$wid")" "622 40 1282 962" &&
    shows "" 2 && xd_key "$wid" Escape && ends_clean && ok=1
  xd_kill "$XD_PID"
  XD_PID=
  xd_stop && xd_start 1920x1080x24 96 || return 1
  ((ok == 1))
}

# A broken tune: the message box appears, is dismissed, and the game goes on.
test_broken_tune() {
  local dir=$work/broken-tune box
  mkdir -p "$dir" && printf 'MThd but not a tune\n' >"$dir/corvanti.mid"
  RUN_DIR=$dir launch || return 1
  shows "" || return 1
  xd_key "$wid" m || return 1
  box=$(xd_wait_new_window "$wid" 5) || return 1
  xd_focus "$box" && xdotool key Return && xd_wait_gone "$box" 5 || return 1
  grep -q 'Cannot play the music' "$work/err" || fail "no message: $(cat "$work/err")" || return 1
  xd_key "$wid" F3 && shows "key M
key F3" || return 1
  xd_key "$wid" Escape Escape && xd_wait_exit "$XD_PID" 10 && XD_PID= || return 1
  expect_eq "exit status after a broken tune" "$XD_STATUS" 0
}

# Every way to quit, many times, with two busy loops beside the game: always status 0 and
# nothing on standard error. The first way is the flow that showed SDL's late wake-up error.
test_quit_under_load() {
  local way i runs=0
  xd_busy_start 2
  for ((i = 1; i <= QUIT_RUNS; i++)); do
    for way in right-release esc-twice close; do
      runs=$((runs + 1))
      launch && xd_shot "$wid" "$work/shot.png" || return 1
      case $way in
        right-release)
          xd_key "$wid" F2 Escape && xd_click "$wid" left 100 250 &&
            xd_press "$wid" right 50 50 && xd_release "$wid" right 50 50 &&
            xd_press "$wid" right 50 50 && xd_release "$wid" right 50 50 ;;
        esc-twice) xd_key "$wid" F2 Escape Escape ;;
        close) xd_key "$wid" F1 && xd_close "$wid" ;;
      esac || return 1
      ends_clean 15 || fail "run $i, $way" || return 1
    done
  done
  xd_busy_stop
  echo "    $runs quits under load, all clean"
}

# An installed copy, started from another directory, finds its pictures and plays its music.
test_installed_copy() {
  local prefix=$work/installed raw=$work/music.raw
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(tail -n 5 "$work/install.log")" || return 1
  mkdir -p "$work/elsewhere"
  # First with a broken tune in the installed copy: the message names that copy, so the tune is
  # taken from the copy's own prefix (not from an older install elsewhere on the machine).
  local tune
  tune=$(find "$prefix" -name corvanti.mid) && [[ -n $tune ]] || fail "no tune installed" || return 1
  mv "$tune" "$tune.good" && printf 'not a tune\n' >"$tune" || return 1
  RUN_DIR=$work/elsewhere GAME=$prefix/bin/corvanta launch && shows "" && xd_key "$wid" m || return 1
  local box
  box=$(xd_wait_new_window "$wid" 5) && xd_focus "$box" && xdotool key Return && xd_wait_gone "$box" 5 || return 1
  xd_key "$wid" Escape && xd_wait_exit "$XD_PID" 10 && XD_PID= || return 1
  grep -q "$tune" "$work/err" || fail "the message does not name $tune: $(cat "$work/err")" || return 1
  mv "$tune.good" "$tune" || return 1
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$raw RUN_DIR=$work/elsewhere GAME=$prefix/bin/corvanta launch ||
    return 1
  shows "" || return 1
  xd_key "$wid" m || return 1
  # The disk audio driver writes what is played: some of it must be sound, not silence.
  local end=$(($(xd_now_ms) + 10000)) loud=0
  while (($(xd_now_ms) < end)); do
    loud=$(od -An -v -tx1 -w64 "$raw" 2>/dev/null | grep -cv '^\( 00\)*$') || true
    ((loud > 0)) && break
    sleep 0.2
  done
  ((loud > 0)) || fail "no music from the installed copy: $(cat "$work/err")" || return 1
  [[ -z $(xd_viewable_toplevels | grep -vx "$wid") ]] || fail "a message box appeared" || return 1
  xd_key "$wid" m Escape && xd_wait_exit "$XD_PID" 10 && XD_PID= || return 1
  expect_eq "exit status of the installed copy" "$XD_STATUS" 0 || return 1
  # The disk driver announces itself on standard error; nothing else may be there.
  expect_eq "standard error" "$(grep -v '^CRITICAL: ' "$work/err")" ""
}

# ----------------------------------------------------------------------------------------------

all=(command_line window_and_pictures inputs_and_recording zoom_and_fullscreen high_dpi broken_tune
     installed_copy quit_under_load)
[[ $# -gt 0 ]] && all=("$@")

xd_start 1920x1080x24 96 || exit 1
passed=0
failed=0
for t in "${all[@]}"; do
  started=$(xd_now_ms)
  rm -rf "$XDG_CONFIG_HOME"
  if "test_$t"; then
    passed=$((passed + 1))
    printf 'ok     %-24s %5.1f s\n' "$t" "$((($(xd_now_ms) - started) / 100))e-1"
  else
    failed=$((failed + 1))
    printf 'FAILED %-24s %5.1f s\n' "$t" "$((($(xd_now_ms) - started) / 100))e-1"
    xd_busy_stop
    xd_kill "$XD_PID"
    XD_PID=
  fi
done
echo "window: $passed passed, $failed failed"
((failed == 0))
