# Sourced by the real-input checks of the two windows: the X server and
# window manager they run on, waiting, and finding the window.

# need_tools HINT TOOL...: exits 77 (skipped), naming the first TOOL that
# is missing and HINT (where to get it), unless all are there.
need_tools() {
  local hint=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing ($hint)"
      exit 77
    fi
  done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_for SECONDS COMMAND...: runs COMMAND, its output dropped, until it
# succeeds; fails when it has not within SECONDS.
wait_for() {
  local until=$(($(now_ms) + $1 * 1000))
  shift
  while true; do
    "$@" >/dev/null 2>&1 && return 0
    [ "$(now_ms)" -lt "$until" ] || return 1
    sleep 0.05
  done
}

# start_display FOLDER [openbox]: starts Xvfb on a display of its own,
# whichever number is free, and exports DISPLAY; with "openbox", that window
# manager too, waited for until it runs. FOLDER gets their logs (xvfb.log,
# openbox.log). Fails when the server did not start (the reason is the last
# line of xvfb.log). stop_display ends both.
xvfb_pid=
wm_pid=
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 test -s "$1/display" || return 1
  export DISPLAY=":$(head -n 1 "$1/display")"
  [ "${2:-}" = openbox ] || return 0
  openbox >"$1/openbox.log" 2>&1 &
  wm_pid=$!
  if command -v xprop >/dev/null; then
    # xprop exits 0 also while the property is not there yet.
    wait_for 20 window_manager_runs
  else
    sleep 2
  fi
}
window_manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
stop_display() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wm_pid=
  xvfb_pid=
}

# shown_windows_named NAME: the shown X windows whose name is exactly NAME,
# one id a line. xdotool matches names without regard to case, and a
# program has windows named like it that are not the main window (Qt's
# hidden leader window "orvelta", the message boxes titled "orvelta").
shown_windows_named() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
}

# main_window: the window titled "Orvelta"; fails while there is none.
main_window() {
  shown_windows_named Orvelta | head -n 1 | grep .
}
