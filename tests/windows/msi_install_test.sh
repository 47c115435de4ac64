#!/usr/bin/env bash
# The Windows installer under wine: installs both programs under Program
# Files with a Start-menu entry and an entry under installed programs, the
# installed programs start, and removing takes all of it away again.
#
#   WINEPREFIX=... tests/windows/msi_install_test.sh MSI VERSION
#
# Runs in the wine prefix it is given (.ci/windows makes a fresh one).
set -euo pipefail
msi=${1:?usage: msi_install_test.sh MSI VERSION}
version=${2:?usage: msi_install_test.sh MSI VERSION}
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix to install into}"
export WINEDEBUG=${WINEDEBUG:--all}
# The Start-menu entry stays in the prefix, not among the build machine's
# menu and desktop entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}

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
files="orvelta.exe orvelta-export.exe LICENSE.txt"
# The raw prober where the build has one: the programs start it from their
# own folder.
prober=no
# (The table read whole: grep -q ending first would fail the pipe.)
if msiinfo export "$msi" File | grep 'orvelta-raw-probe\.exe' >/dev/null; then
  prober=yes
  files="$files orvelta-raw-probe.exe"
fi
for file in $files; do
  check "$file installed under Program Files" test -f "$folder/$file"
done
if [ "$prober" = yes ]; then
  # Started by hand it has no channel and says so (exit status 2).
  check "installed orvelta-raw-probe runs" \
    bash -c 'wine "$1" >/dev/null 2>&1; [ $? = 2 ]' _ "$folder/orvelta-raw-probe.exe"
fi
check "Start-menu entry made" shortcut
check "listed among installed programs" listed
check "installed orvelta-export runs" \
  bash -c '[ "$(wine "$1" --version | tr -d "\r")" = "orvelta-export $2" ]' _ "$folder/orvelta-export.exe" "$version"

# The installed window program starts, stays up with its window and ends
# with exit status 0 when asked to close (taskkill without /f sends the
# window WM_CLOSE, as the close box does). No X server is needed: the
# prefix may use wine's null display driver.
wine "$folder/orvelta.exe" >/dev/null 2>&1 &
window_program=$!
sleep 5
check "installed orvelta.exe starts and keeps running" kill -0 "$window_program"
wine taskkill /im orvelta.exe >/dev/null 2>&1 || true
status=0
if ! timeout 30 tail --pid="$window_program" -f /dev/null; then kill "$window_program" 2>/dev/null || true; fi
wait "$window_program" || status=$?
check "installed orvelta.exe ends with exit status 0 when closed" test "$status" = 0

check "msiexec /x succeeds" wine msiexec /x "$(winepath -w "$msi")" /qn
check "Program Files folder removed" test ! -e "$folder"
check "Start-menu entry removed" bash -c "! find '$WINEPREFIX/drive_c' -name Orvelta.lnk | grep -q ."
check "no longer listed among installed programs" bash -c "! wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -q '|Orvelta$'"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) of the installer failed"
  exit 1
fi
echo "installer: all checks passed"
