#!/usr/bin/env bash
# The Windows installer under wine: installs both programs under Program
# Files with a Start-menu entry and an entry under installed programs, the
# installed programs start, and removing takes all of it away again.
#
#   WINEPREFIX=... tests/windows/msi_install_test.sh MSI VERSION
#
# Runs in the wine prefix it is given (.ci/windows makes a fresh one). The
# window is started under Xvfb where xvfb and xdotool are installed; without
# them that step says it was left out.
set -euo pipefail
msi=${1:?usage: msi_install_test.sh MSI VERSION}
version=${2:?usage: msi_install_test.sh MSI VERSION}
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix to install into}"
export WINEDEBUG=${WINEDEBUG:--all}

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

folder="$WINEPREFIX/drive_c/Program Files/Orvelta"
shortcut() { find "$WINEPREFIX/drive_c" -name 'Orvelta.lnk' -print -quit 2>/dev/null | grep -q .; }
listed() { wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -q '|Orvelta$'; }

check "msiexec /i succeeds" wine msiexec /i "$(winepath -w "$msi")" /qn
for file in orvelta.exe orvelta-export.exe LICENSE.txt; do
  check "$file installed under Program Files" test -f "$folder/$file"
done
check "Start-menu entry made" shortcut
check "listed among installed programs" listed
check "installed orvelta-export runs" \
  bash -c '[ "$(wine "$1" --version | tr -d "\r")" = "orvelta-export $2" ]' _ "$folder/orvelta-export.exe" "$version"

# The installed window program shows its window and ends with Alt+F4.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=:$((70 + RANDOM % 200))
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  sleep 1
  DISPLAY=$display wine "$folder/orvelta.exe" >/dev/null 2>&1 &
  window_program=$!
  window=$(DISPLAY=$display timeout 60 xdotool search --sync --name '^Orvelta$' 2>/dev/null | head -1 || true)
  check "installed orvelta.exe shows its window" test -n "$window"
  if [ -n "$window" ]; then
    DISPLAY=$display xdotool windowfocus --sync "$window" 2>/dev/null || true
    DISPLAY=$display xdotool key alt+F4
  fi
  status=0
  if ! timeout 30 tail --pid="$window_program" -f /dev/null; then kill "$window_program" 2>/dev/null || true; fi
  wait "$window_program" || status=$?
  check "installed orvelta.exe ends with exit status 0 on Alt+F4" test "$status" = 0
  kill $xvfb 2>/dev/null || true
else
  echo "left out: starting the installed window (needs Xvfb and xdotool)"
fi

check "msiexec /x succeeds" wine msiexec /x "$(winepath -w "$msi")" /qn
check "Program Files folder removed" test ! -e "$folder"
check "Start-menu entry removed" bash -c "! find '$WINEPREFIX/drive_c' -name Orvelta.lnk | grep -q ."
check "no longer listed among installed programs" bash -c "! wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -q '|Orvelta$'"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of the installer failed"
  exit 1
fi
echo "installer: all checks passed"
