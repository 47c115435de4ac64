#!/bin/bash
# The Win32 window under wine with real input: starts Xvfb with openbox,
# starts orvelta.exe in a wine prefix of its own, and with XTEST (xdotool
# without --window) does what a user does with the keyboard alone:
#   Tab to the start path, type the path of a small tree (Z:\...), Tab on
#   through the target fields into the path form group, Up to "Absolute
#   Pfade", Tab on to "Pfade in Anführungszeichen einschließen", Space,
#   Tab (wrapping to "Start"), Space;
# waits for the summary in the title, compares both tables with the rows
# the tree must give and with the ones orvelta-export.exe writes for the
# same folder and options, opens the "?"
# box with Tab and Space and closes it with Enter, and ends the program
# with Alt+F4, which must give exit code 0. In between, a run over many
# files gets the space bar, a click and Alt+F4 while it lasts, none of which
# may be carried out after it (ORVELTA_XTEST_FILES, default 100000, sets the
# number of files, for a run long enough to send them into).
#
#   win32_xtest.sh ORVELTA_EXE ORVELTA_EXPORT_EXE
#
# Exits 0 when all went as it should, 1 otherwise, 77 (skipped) when Xvfb,
# openbox, xdotool or wine is missing.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 ORVELTA_EXE ORVELTA_EXPORT_EXE" >&2
  exit 2
fi
window_exe=$(realpath "$1")
export_exe=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/x_windows.sh"
need_tools "packages xvfb, openbox, xdotool, wine" Xvfb openbox xdotool wine wineserver

work=$(mktemp -d "${TMPDIR:-/tmp}/orvelta-win32-xtest-XXXXXX")
window_pid=
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# A display of our own, with a window manager.
start_display "$work" openbox || fail "Xvfb did not start: $(tail -1 "$work/xvfb.log")"

# A fresh prefix: the window must see the real display, whatever driver a
# prefix of the caller uses.
# The prefix's time zone comes from TZ when its server starts: UTC, the
# zone the tree's file times are set in, so that the rows' dates are known.
export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all TZ=UTC LC_ALL=C.UTF-8 WINEDLLOVERRIDES=winemenubuilder.exe=d
WINEDLLOVERRIDES="mscoree,mshtml=;$WINEDLLOVERRIDES" wineboot -i >/dev/null 2>&1
# Wine's own Tahoma and MS Sans Serif (fonts-wine), which the prefix does
# not find by itself, so that the window is laid out in the font it is made
# for rather than the wider DejaVu Sans.
[ -d /usr/share/wine/fonts ] && cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
wineserver -p

# The tree: a file in the start folder and one in a sub-folder.
tree=$work/fotos
mkdir -p "$tree/Ordner"
printf 12345 >"$tree/eins.txt"
printf abc >"$tree/Ordner/zwei.txt"
TZ=UTC touch -d '2005-06-08 12:00:00' "$tree/eins.txt" "$tree/Ordner/zwei.txt"
win_tree="Z:${tree//\//\\}"
# A tree of many empty files in many folders, for a run long enough to type
# and click into that shows its progress from the start.
many=$work/viele
folders=$((${ORVELTA_XTEST_FILES:-100000} / 50))
mkdir -p "$many"
(cd "$many" && for i in $(seq 1 "$folders"); do
  mkdir "d$i" && (cd "d$i" && for j in $(seq 1 50); do : >"f$j.txt"; done)
done)
win_many="Z:${many//\//\\}"

wine "$window_exe" >"$work/window.log" 2>&1 &
window_pid=$!
wait_for 60 main_window || fail "no window titled Orvelta"
window=$(main_window)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
sleep 0.5

keys() { xdotool key --delay 60 "$@"; sleep 0.2; }

keys Tab                            # the start path, its text selected
xdotool type --delay 30 "$win_tree"
keys Tab Tab Tab                    # leaves the field; targets; path form group
keys Up                             # "Absolute Pfade"
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab   # on to the quote box (tab 14)
keys space
keys Tab                            # wraps to "Start"
keys space

summary() { xdotool getwindowname "$window" | grep -q ' Dateien belegen '; }
wait_for 60 summary || fail "no summary in the title: \"$(xdotool getwindowname "$window")\""
title=$(xdotool getwindowname "$window")
[ "$title" = "4 Dateien belegen 8 Byte" ] || fail "summary \"$title\""

# The photo table with the date of the tables' own rows, the moment of the
# run, as "(jetzt)" when it has the form of a date (the prefix's regional
# settings are those of the C locale).
rows() {
  sed -E 's#^("[^"]*_Vemlo\.txt";.*;)[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M\r$#\1(jetzt)\r#' "$1"
}
rows "$tree/Fotos_Vemlo.txt" >"$work/window-photos"
cp "$tree/Serien_Vemlo.txt" "$work/window-series"
# What the tree gives with absolute, quoted paths: every name with its
# folder, in the walk's order (names and folders together, letters folded),
# the series row again where the walk comes back to the start folder; the
# files' own sizes and times (12:00 UTC), CR LF after every row.
printf '"%s";"%s";txt;%s;0;0;%s\r\n' \
  "$win_tree\\eins.txt" "$win_tree" 5 '6/8/2005 12:00:00 PM' \
  "$win_tree\\Fotos_Vemlo.txt" "$win_tree" 0 '(jetzt)' \
  "$win_tree\\Ordner\\zwei.txt" "$win_tree\\Ordner" 3 '6/8/2005 12:00:00 PM' \
  "$win_tree\\Serien_Vemlo.txt" "$win_tree" 0 '(jetzt)' >"$work/expected-photos"
printf '"%s"\r\n' "$win_tree" "$win_tree\\Ordner" "$win_tree" >"$work/expected-series"
cmp -s "$work/window-photos" "$work/expected-photos" ||
  fail "photo table not as the tree gives it: $(diff "$work/expected-photos" "$work/window-photos" | cat -A)"
cmp -s "$work/window-series" "$work/expected-series" ||
  fail "series table not as the tree gives it: $(diff "$work/expected-series" "$work/window-series" | cat -A)"
wine "$export_exe" --path-form absolute --quote "$win_tree" >"$work/export.log" 2>&1 ||
  fail "orvelta-export.exe: $(cat "$work/export.log")"
rows "$tree/Fotos_Vemlo.txt" >"$work/export-photos"
cmp -s "$work/window-photos" "$work/export-photos" ||
  fail "photo tables differ: $(diff "$work/window-photos" "$work/export-photos")"
cmp -s "$work/window-series" "$tree/Serien_Vemlo.txt" ||
  fail "series tables differ: $(diff "$work/window-series" "$tree/Serien_Vemlo.txt")"

# Input during a run: a run over the many files, started from "Start" with
# the space bar; while its progress shows in the title the space bar again,
# a click on the quote box and Alt+F4. None of them may be carried out after
# the run: the summary stays in the title (a second run or a refresh would
# replace it), the tables are not written again and the window stays open.
# A click on the quote box after the run is taken at once: it unticks the
# box, and the refresh puts the title back.
keys Tab                            # the start path
xdotool type --delay 10 "$win_many"
keys shift+Tab                      # leaves the field for "Start"
progress() {
  local name
  name=$(xdotool getwindowname "$window")
  [[ $name == *\\* && $name != *" Dateien belegen "* ]]
}
read -r width height < <(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd' ')
border=$(((width - 689) / 2))
caption=$((height - 397 - border))
click_quote_box() { xdotool mousemove --window "$window" $((border + 15)) $((caption + 376)) click 1; }
xdotool key space
wait_for 30 progress || fail "no progress in the title: \"$(xdotool getwindowname "$window")\""
xdotool key space
click_quote_box
xdotool key alt+F4
progress || fail "the run ended before the input was sent; make it longer with ORVELTA_XTEST_FILES"
wait_for 120 summary || fail "no summary after the run: \"$(xdotool getwindowname "$window")\""
run_summary=$(xdotool getwindowname "$window")
written=$(stat -c %Y.%y "$many/Fotos_Vemlo.txt")
sleep 2
[ "$(xdotool getwindowname "$window")" = "$run_summary" ] ||
  fail "input of the run was carried out after it: title \"$(xdotool getwindowname "$window")\""
kill -0 "$window_pid" 2>/dev/null || fail "Alt+F4 during the run closed the window after it"
[ "$(stat -c %Y.%y "$many/Fotos_Vemlo.txt")" = "$written" ] || fail "a second run wrote the tables again"
# The quote box, ticked before the run, gave its rows their quotes.
grep -aq '^"' "$many/Fotos_Vemlo.txt" || fail "the run's rows are not quoted as the box said"
click_quote_box
title_back() { [ "$(xdotool getwindowname "$window")" = Orvelta ]; }
wait_for 10 title_back || fail "a click on the quote box after the run was not taken"
keys Tab                            # from the quote box on to "Start"

# The "?" box (tab 9, from "Start"), closed with Enter: a window titled
# with the application title that was not there before.
titled_orvelta() { shown_windows_named orvelta | sort; }
before=$(titled_orvelta)
new_box() { comm -13 <(echo "$before") <(titled_orvelta) | grep -q .; }
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab
keys space
wait_for 20 new_box || fail "no help box titled orvelta"
box=$(comm -13 <(echo "$before") <(titled_orvelta) | head -1)
xdotool windowactivate --sync "$box" >/dev/null 2>&1
keys Return
box_gone() { ! titled_orvelta | grep -qx "$box"; }
wait_for 20 box_gone || fail "the help box stayed open"

# Alt+F4 ends the program with exit code 0.
xdotool windowactivate --sync "$window" >/dev/null 2>&1
keys alt+F4
wait_for 30 bash -c "! kill -0 $window_pid" || fail "the window did not close on Alt+F4"
wait "$window_pid"
code=$?
window_pid=
[ "$code" = 0 ] || fail "exit code $code after Alt+F4"
echo "ok: keyboard run, tables with the tree's rows and as orvelta-export.exe writes them, input during a run dropped, help box, Alt+F4 with exit code 0"
