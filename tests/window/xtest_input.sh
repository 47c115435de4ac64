#!/bin/bash
# Input made during a run, through a real X server and real input: starts
# Xvfb, starts the window (and checks with xprop, where it is installed,
# that it asks for one size and a close box only, no minimise or maximise
# button) on a generated tree, clicks "Start" and, while the run lasts,
# sends with XTEST (xdotool without --window) one of
#   space  the space bar on the focused "Start",
#   start  a second click on "Start",
#   box    a click on "Pfade in Anführungszeichen einschließen",
# then checks that the run was the only one, that its summary stayed in the
# title and that the box is not ticked. After every try a click on the box
# right after the run must tick it (input after a run is taken at once),
# and a second click unticks it again.
#
#   xtest_input.sh [--tries N] [--only KIND] [--files N] [--tree DIR] [--keep-going] ORVELTA
#
# ORVELTA is the window program. --tries: tries per kind of input (default
# 3); --only: one kind of input alone. --tree: run over an existing tree
# (its tables are overwritten) instead of a generated one of --files empty
# files (default 100000, more when a run over them is too short to send
# input into). --keep-going: count the misfires instead of stopping at the
# first. Exits 0 when every try was clean and each kind of input had at
# least one try sent while a run lasted, 1 otherwise, 77 (skipped) when
# Xvfb, xdotool or ImageMagick's import and compare (which look at the box
# itself) are missing, or after all other checks when xprop is.
set -uo pipefail

tries=3
kinds="space start box"
files=100000
tree=
keep_going=0
while [ $# -gt 1 ]; do
  case $1 in
    --tries) tries=$2; shift 2 ;;
    --only) kinds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    --keep-going) keep_going=1; shift ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: xtest_input.sh [--tries N] [--only KIND] [--files N] [--tree DIR] [--keep-going] ORVELTA" >&2
  exit 64
fi
program=$1
. "$(dirname "$(realpath "$0")")/x_windows.sh"

need_tools "packages xvfb, xdotool, imagemagick" Xvfb xdotool import compare

work=$(mktemp -d)
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  stop_display
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  # What the window was doing, for a failure seen only elsewhere.
  if [ -n "$window_pid" ]; then
    echo "window process: $(ps -o stat=,wchan=,etime=,time= -p "$window_pid" 2>/dev/null || echo gone)"
    echo "its threads: $(ps -L -o stat=,wchan= -p "$window_pid" 2>/dev/null | sort | uniq -c | tr -s ' \n' ' ')"
  fi
  if [ -n "${tree:-}" ] && [ -e "$tree/Fotos_Vemlo.txt" ]; then
    echo "photo table: $(wc -l <"$tree/Fotos_Vemlo.txt") rows; series table: $(wc -l <"$tree/Serien_Vemlo.txt" 2>/dev/null) rows"
  fi
  [ -n "${wid:-}" ] && echo "window name: '$(xdotool getwindowname "$wid" 2>&1)'; windows named Orvelta or orvelta: $(xdotool search --name '^[Oo]rvelta$' 2>/dev/null | tr '\n' ' ')"
  [ -s "$work/window.log" ] && { echo "the window's output:"; tail -n 20 "$work/window.log"; }
  exit 1
}

# --- the X server, without a window manager ---------------------------------
start_display "$work" || { echo "SKIP: Xvfb did not start: $(tail -1 "$work/xvfb.log")"; exit 77; }

# --- the tree ----------------------------------------------------------------
# add_folders FROM TO: folders FROM..TO of 1000 empty files each.
add_folders() {
  local folder
  for folder in $(seq -w "$1" "$2"); do
    mkdir -p "$tree/$folder"
    (cd "$tree/$folder" && seq -f "bild_%04g.txt" 1 1000 | xargs touch) || fail "cannot make the tree"
  done
}
generated=0
folders=0
if [ -z "$tree" ]; then
  generated=1
  tree=$work/tree
  folders=$(((files + 999) / 1000))
  add_folders 1 "$folders"
fi
tree=$(cd "$tree" && pwd)

# --- the window --------------------------------------------------------------
mkdir -p "$work/home"
HOME=$work/home LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" >"$work/window.log" 2>&1 &
window_pid=$!
wid=
wait_for 10 main_window && wid=$(main_window)
[ -n "$wid" ] || fail "the window did not appear: $(cat "$work/window.log")"
sleep 0.5  # mapped and focused

# --- what the window asks of a window manager: a close box, no minimise or
# maximise button, one size ----------------------------------------------------
if command -v xprop >/dev/null; then
  # _MOTIF_WM_HINTS = flags, functions, decorations, ...: functions 1 (all),
  # 8 (minimise), 16 (maximise); decorations 1 (all), 32, 64 (the buttons).
  read -r mwm_flags functions decorations < <(xprop -id "$wid" _MOTIF_WM_HINTS |
    awk -F' = ' '{ gsub(/,/, ""); split($2, v, " "); print v[1], v[2], v[3] }')
  [ -n "${decorations:-}" ] || fail "the window sets no _MOTIF_WM_HINTS"
  if (((mwm_flags & 1) == 0 || (functions & (1 | 8 | 16)) != 0 || (mwm_flags & 2) == 0 ||
       (decorations & (1 | 32 | 64)) != 0)); then
    fail "the window asks for more than a close box: _MOTIF_WM_HINTS $mwm_flags $functions $decorations"
  fi
  sizes=$(xprop -id "$wid" WM_NORMAL_HINTS)
  min_size=$(sed -n 's/.*minimum size: //p' <<<"$sizes")
  max_size=$(sed -n 's/.*maximum size: //p' <<<"$sizes")
  [ -n "$min_size" ] && [ "$min_size" = "$max_size" ] || fail "the window's size is not fixed: $sizes"
else
  hints_unchecked=1
fi
# Without a window manager the client area starts at the window's position;
# the controls sit at fixed places in it.
read -r left top < <(xdotool getwindowgeometry "$wid" | awk '/Position/ { split($2, a, ","); print a[1], a[2] }')
start_x=$((left + 584 + 48)); start_y=$((top + 320 + 12))        # "Start"
box_x=$((left + 8 + 6)); box_y=$((top + 368 + 8))                # the quote box
path_x=$((left + 8 + 300)); path_y=$((top + 216 + 10))           # "Start-Pfad :"
away_x=$((left + 600)); away_y=$((top + 60))                     # a display field

title() { xdotool getwindowname "$wid" 2>/dev/null; }
is_summary() { [[ $1 == *" Dateien belegen "* ]]; }

# The quote box as it looks now, compared with its look before any run.
# A look that fails fails the test: without it no check of the box is made.
box_look() {
  xdotool mousemove "$away_x" "$away_y"
  sleep 0.1
  import -window root -crop "15x15+$((left + 8))+$((top + 369))" "$1" 2>"$work/import.log" && [ -s "$1" ] ||
    fail "cannot look at the quote box: $(tail -1 "$work/import.log")"
}
box_unchanged() {
  box_look "$work/box-now.png"
  [ "$(compare -metric AE "$work/box-clear.png" "$work/box-now.png" null: 2>&1)" = 0 ]
}

# Unticks the quote box if a try left it ticked.
clear_box() {
  local _
  for _ in 1 2; do
    box_unchanged && return 0
    xdotool mousemove "$box_x" "$box_y" click 1
    sleep 0.3
  done
  box_unchanged || fail "the quote box cannot be cleared"
}

is_progress() { ! is_summary "$1" && [ "$1" != Orvelta ]; }

# What the title shows now: a run's summary; no progress (the summary, or
# the title put back by a refresh); a run's progress; exactly TEXT.
shows_summary() { is_summary "$(title)"; }
shows_no_progress() { ! is_progress "$(title)"; }
shows_progress() { is_progress "$(title)"; }
shows_title() { [ "$(title)" = "$1" ]; }

xdotool mousemove "$path_x" "$path_y" click 1
xdotool key ctrl+a
xdotool type --delay 2 "$tree"
box_look "$work/box-clear.png"

# The first run, plain, also shows how long a run over the tree lasts; a
# generated tree grows until input can be sent well inside a run.
while true; do
  begin=$(now_ms)
  xdotool mousemove "$start_x" "$start_y" click 1
  wait_for 600 shows_summary || fail "the first run did not end: '$(title)'"
  length=$(($(now_ms) - begin))
  echo "a run over $tree lasts $length ms"
  [ "$length" -ge 2000 ] && break
  [ "$generated" = 1 ] && [ "$folders" -lt 2000 ] ||
    fail "a run over $tree is too short ($length ms) to send input into"
  add_folders $((folders + 1)) $((folders * 2))
  folders=$((folders * 2))
done
[ "$(head -c 1 "$tree/Fotos_Vemlo.txt")" != '"' ] || fail "the first run already wrote quoted paths"
# A second run or a refresh would come within a run's length.
settle=$(awk -v ms="$length" 'BEGIN { printf "%.2f", ms / 1000 + 1 }')

misfires=0
total=0
for kind in $kinds; do
  bad=0
  counted=0
  for try in $(seq "$tries"); do
    xdotool mousemove "$start_x" "$start_y" click 1
    wait_for 10 shows_progress || fail "the run did not start: '$(title)'"
    sleep 0.2
    case $kind in
      space) xdotool key space ;;
      start) xdotool click 1 ;;
      box) xdotool mousemove "$box_x" "$box_y" click 1 ;;
    esac
    if ! is_progress "$(title)"; then
      echo "try $try ($kind): the run had ended before the input was sent; not counted"
      sleep "$settle"
      wait_for 600 shows_no_progress
      clear_box
      continue
    fi
    wait_for $((length * 4 / 1000 + 10)) shows_no_progress || fail "the run did not end: '$(title)'"
    # A line after the rows: a second run would empty the table (it starts
    # later) or write rows after the line (it had started).
    table=$tree/Fotos_Vemlo.txt
    sentinel="-- try $try $kind --"
    size=$(stat -c %s "$table")
    printf '%s\n' "$sentinel" >>"$table"
    sleep "$settle"
    problem=
    if [ "$(tail -n 1 "$table")" != "$sentinel" ] || [ "$(stat -c %s "$table")" != $((size + ${#sentinel} + 1)) ]; then
      problem="a second run"
    fi
    is_summary "$(title)" || problem="$problem${problem:+, }the title shows '$(title)', not the summary"
    box_unchanged || problem="$problem${problem:+, }the quote box changed"
    total=$((total + 1))
    counted=$((counted + 1))
    if [ -n "$problem" ]; then
      bad=$((bad + 1))
      echo "try $try ($kind): MISFIRE: $problem"
      [ "$keep_going" = 1 ] || fail "input made during the run was carried out after it ($kind)"
    else
      echo "try $try ($kind): one run, summary kept"
    fi

    # Input after the run is taken at once: the box ticks and unticks.
    if [ "$(title)" != Orvelta ]; then
      xdotool mousemove "$box_x" "$box_y" click 1
      wait_for 3 shows_title Orvelta || fail "a click on the box after the run was not taken: '$(title)'"
    fi
    clear_box
  done
  echo "$kind: $bad of $counted tries misfired"
  # A kind whose every run ended before its input was sent checked nothing.
  [ "$counted" -gt 0 ] || fail "no try of '$kind' reached a run in progress: nothing was checked"
  misfires=$((misfires + bad))
done

# Right after a run's end, a click is taken: the box is ticked at once, and
# the next run writes quoted paths.
xdotool mousemove "$start_x" "$start_y" click 1
wait_for $((length * 4 / 1000 + 10)) shows_summary || fail "the last run did not end"
sleep 0.2
xdotool mousemove "$box_x" "$box_y" click 1
wait_for 3 shows_title Orvelta || fail "a click on the box right after the run was not taken: '$(title)'"
xdotool mousemove "$start_x" "$start_y" click 1
sleep 0.3
wait_for $((length * 4 / 1000 + 10)) shows_summary || fail "the quoted run did not end"
[ "$(head -c 1 "$tree/Fotos_Vemlo.txt")" = '"' ] || fail "the box ticked after a run did not reach the next run"

echo "$misfires of $total tries misfired"
[ "$total" -gt 0 ] || fail "no try was counted"
[ "$misfires" = 0 ] || exit 1
echo "input during a run: all dropped; input after a run: taken"
# Every other check has run: without xprop the test is a skip, not a pass.
if [ "${hints_unchecked:-0}" = 1 ]; then
  echo "SKIP: xprop is missing (package x11-utils): the window's hints were not checked"
  exit 77
fi
