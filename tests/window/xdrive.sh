# shellcheck shell=bash
# xdrive.sh: drives the desktop program's real window under a headless X server. Sourced by the
# window tests. Every function returns non-zero with "xdrive: ..." on stderr when it fails, and
# none calls exit. Window ids are decimal; coordinates are client-area pixels.
#
# Things learned the hard way (and handled here):
# - Without a window manager, keys go to the window under the pointer unless the focus is set
#   explicitly; xd_key sets it (XSetInputFocus) whenever it moved.
# - SDL drops a click that comes within 10 ms of a focus change: after a focus change we wait.
# - xdotool's `--window` sends synthetic events that SDL sees without keyboard focus: only real
#   XTEST input is used.
# - xdotool's mousemove --sync can wait for a motion event that never comes: we poll instead.
# - SDL's message box is a separate top-level window, drawn by a child process of the game, and
#   needs the server's bitmap fonts (xfonts-base).

: "${XD_SETTLE:=0.2}"        # after a focus change
: "${XD_CLICK_DELAY:=0.03}"  # pointer move -> press -> release

XD_XVFB_PID=
XD_TMP=
XD_PID=
XD_STATUS=

_xd_err() { printf 'xdrive: %s\n' "$*" >&2; return 1; }

# xd_now_ms: milliseconds since the epoch.
xd_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# xd_start [SCREEN=1280x1024x24] [DPI=96]: starts Xvfb on a display number it picks itself
# (-displayfd: no race with other servers) and exports DISPLAY. Call directly, not in $(...).
xd_start() {
  local screen=${1:-1280x1024x24} dpi=${2:-96} n= i
  XD_TMP=$(mktemp -d -t xdrive.XXXXXX) || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -dpi "$dpi" -nolisten tcp -noreset \
    3>"$XD_TMP/display" </dev/null >"$XD_TMP/xvfb.log" 2>&1 &
  XD_XVFB_PID=$!
  for ((i = 0; i < 100; i++)); do
    n=$(head -n1 "$XD_TMP/display" 2>/dev/null) || true
    [[ -n $n ]] && break
    kill -0 "$XD_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $n ]] || { _xd_err "Xvfb did not start: $(tail -n3 "$XD_TMP/xvfb.log")"; xd_stop; return 1; }
  export DISPLAY=":$n"
  for ((i = 0; i < 50; i++)); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  _xd_err "Xvfb on $DISPLAY does not answer"
  xd_stop
  return 1
}

# xd_stop: ends the Xvfb that xd_start started (only that one).
xd_stop() {
  local i
  if [[ -n $XD_XVFB_PID ]]; then
    kill "$XD_XVFB_PID" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do kill -0 "$XD_XVFB_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$XD_XVFB_PID" 2>/dev/null || true
    wait "$XD_XVFB_PID" 2>/dev/null || true
  fi
  XD_XVFB_PID=
  [[ -n $XD_TMP ]] && rm -rf "$XD_TMP"
  XD_TMP=
  unset DISPLAY
  return 0
}

# xd_launch OUT ERR CMD...: starts the program in the background (stdin /dev/null), pid in
# XD_PID. Call directly, not in $(...).
xd_launch() {
  local out=$1 err=$2
  shift 2
  "$@" </dev/null >"$out" 2>"$err" &
  XD_PID=$!
}

# xd_alive PID: true while PID runs (a zombie counts as ended).
xd_alive() {
  local st
  st=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  st=${st##*) }
  case ${st%% *} in Z | X | x) return 1 ;; esac
  return 0
}

# xd_wait_exit PID [SECONDS=10]: waits for our child PID to end; its status goes in XD_STATUS.
xd_wait_exit() {
  local pid=$1 t=${2:-10} end rc
  end=$(($(xd_now_ms) + t * 1000))
  XD_STATUS=
  while xd_alive "$pid"; do
    (($(xd_now_ms) < end)) || { _xd_err "pid $pid still running after ${t}s"; return 1; }
    sleep 0.05
  done
  if wait "$pid" 2>/dev/null; then rc=0; else rc=$?; fi
  XD_STATUS=$rc
}

# xd_kill PID: TERM, then KILL; reaps it.
xd_kill() {
  local pid=$1 i
  [[ -n $pid ]] || return 0
  if xd_alive "$pid"; then
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 30; i++)); do xd_alive "$pid" || break; sleep 0.1; done
    xd_alive "$pid" && kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null || true
  return 0
}

# xd_viewable_toplevels: ids (decimal) of the root's mapped children.
xd_viewable_toplevels() {
  local w
  for w in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && printf '%d\n' "$w"
  done
  return 0
}

# xd_wait_window TITLE [SECONDS=10]: waits for a mapped window titled exactly TITLE; prints the
# id of the first one.
xd_wait_window() {
  local title=$1 t=${2:-10} end w
  end=$(($(xd_now_ms) + t * 1000))
  while (($(xd_now_ms) < end)); do
    for w in $(xd_viewable_toplevels); do
      [[ $(xdotool getwindowname "$w" 2>/dev/null) == "$title" ]] && { echo "$w"; return 0; }
    done
    sleep 0.05
  done
  _xd_err "no mapped window titled \"$title\" after ${t}s"
}

# xd_wait_new_window KNOWN [SECONDS=5]: waits for a mapped top-level window other than KNOWN
# (a message box: SDL shows it from a child process, so it carries no pid of the game's); prints
# its id.
xd_wait_new_window() {
  local known=$1 t=${2:-5} end w
  end=$(($(xd_now_ms) + t * 1000))
  while (($(xd_now_ms) < end)); do
    for w in $(xd_viewable_toplevels); do
      [[ $w != "$known" ]] && { echo "$w"; return 0; }
    done
    sleep 0.05
  done
  _xd_err "no window besides $known after ${t}s"
}

# xd_wait_gone WID [SECONDS=5]: waits until WID is no longer mapped.
xd_wait_gone() {
  local wid=$1 t=${2:-5} end
  end=$(($(xd_now_ms) + t * 1000))
  while xwininfo -id "$wid" 2>/dev/null | grep -q 'IsViewable'; do
    (($(xd_now_ms) < end)) || { _xd_err "window $wid still mapped after ${t}s"; return 1; }
    sleep 0.05
  done
}

# xd_geometry WID: "X Y W H" of the client area on the screen.
xd_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk -F: '
    /Absolute upper-left X/ {x=$2+0} /Absolute upper-left Y/ {y=$2+0}
    /^ *Width:/ {w=$2+0} /^ *Height:/ {h=$2+0}
    END {if (w == 0) exit 1; print x, y, w, h}' || _xd_err "no window $1"
}

# xd_size_hints WID: "MINW MINH MAXW MAXH" from WM_NORMAL_HINTS (0 where missing).
xd_size_hints() {
  xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null | awk '
    /minimum size:/ {mw=$(NF-2); mh=$NF} /maximum size:/ {xw=$(NF-2); xh=$NF}
    END {print mw+0, mh+0, xw+0, xh+0}'
}

# xd_wait_geometry WID "X Y W H" [SECONDS=5]: waits until the window has that geometry.
xd_wait_geometry() {
  local wid=$1 want=$2 t=${3:-5} end got=
  end=$(($(xd_now_ms) + t * 1000))
  while (($(xd_now_ms) < end)); do
    got=$(xd_geometry "$wid" 2>/dev/null) || got=
    [[ $got == "$want" ]] && return 0
    sleep 0.05
  done
  _xd_err "window $wid is at '$got', not '$want'"
}

# xd_focus WID: gives WID the keyboard focus if it does not have it.
xd_focus() {
  [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]] && return 0
  timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || { _xd_err "cannot focus window $1"; return 1; }
  sleep "$XD_SETTLE"
}

# xd_key WID KEY...: real key presses (xdotool key names: Return Escape space Left F1 ctrl+plus).
xd_key() {
  local wid=$1
  shift
  xd_focus "$wid" || return 1
  xdotool key --delay 12 "$@" || _xd_err "xdotool key $* failed"
}

_xd_button() {
  case $1 in
    left) echo 1 ;; middle) echo 2 ;; right) echo 3 ;; *) _xd_err "bad button $1" ;;
  esac
}

# xd_move WID X Y: puts the pointer at client coordinates X,Y and waits until it is there.
xd_move() {
  local wid=$1 x=$2 y=$3 gx gy i
  read -r gx gy _ _ < <(xd_geometry "$wid") || return 1
  xdotool mousemove --window "$wid" "$x" "$y" || return 1
  for ((i = 0; i < 100; i++)); do
    [[ $(xdotool getmouselocation) == "x:$((gx + x)) y:$((gy + y)) "* ]] && return 0
    sleep 0.02
  done
  _xd_err "pointer did not reach $x,$y"
}

# xd_press / xd_release WID BUTTON X Y, xd_click WID BUTTON X Y.
xd_press() {
  local b
  b=$(_xd_button "$2") || return 1
  xd_focus "$1" && xd_move "$1" "$3" "$4" && sleep "$XD_CLICK_DELAY" && xdotool mousedown "$b"
}
xd_release() {
  local b
  b=$(_xd_button "$2") || return 1
  xd_move "$1" "$3" "$4" && sleep "$XD_CLICK_DELAY" && xdotool mouseup "$b"
}
xd_click() { xd_press "$@" && xd_release "$@"; }

# xd_close WID: asks the window to close, as a window manager's close button does.
xd_close() { "$XD_WMCLOSE" "$1" || _xd_err "cannot send WM_DELETE_WINDOW to $1"; }

# xd_shot WID FILE.png [X Y W H]: screenshot of the client area (or a part of the screen).
xd_shot() {
  local wid=$1 file=$2
  if [[ $# -ge 6 ]]; then
    import -silent -window root -crop "${5}x${6}+${3}+${4}" +repage "png24:$file" 2>/dev/null
  else
    import -silent -window "$wid" "png24:$file" 2>/dev/null
  fi || _xd_err "screenshot of $wid failed"
}

# xd_diff A.png B.png: number of differing pixels (images of another size count as all).
xd_diff() {
  local out
  out=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [[ $out =~ ^[0-9.e+]+$ ]] || { echo 999999999; return 0; }
  printf '%.0f\n' "$out"
}

# xd_wait_like WID REF.png [SECONDS=5] [X Y W H]: takes screenshots until one equals REF; the
# last one is left in $XD_TMP/last.png.
xd_wait_like() {
  local wid=$1 ref=$2 t=${3:-5} end
  shift 3 || shift $#
  end=$(($(xd_now_ms) + t * 1000))
  while :; do
    if xd_shot "$wid" "$XD_TMP/last.png" "$@" 2>/dev/null &&
      [[ $(xd_diff "$XD_TMP/last.png" "$ref") == 0 ]]; then
      return 0
    fi
    (($(xd_now_ms) < end)) || break
    sleep 0.05
  done
  _xd_err "window $wid does not show $ref ($(xd_diff "$XD_TMP/last.png" "$ref") pixels differ)"
}

# xd_busy_start N: starts N busy loops beside the game (pids in XD_BUSY); xd_busy_stop ends them.
XD_BUSY=()
xd_busy_start() {
  local i
  for ((i = 0; i < $1; i++)); do
    (while :; do :; done) &
    XD_BUSY+=($!)
  done
}
xd_busy_stop() {
  local p
  for p in "${XD_BUSY[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  XD_BUSY=()
}
