#!/usr/bin/env bash
# Makes the Windows installer from a Windows build folder that holds
# orvelta.exe, orvelta-export.exe and the raw prober orvelta-raw-probe.exe
# (built where the raw library was found; both programs start it):
#
#   packaging/windows/build-msi.sh BUILD-FOLDER [MSI]
#
# The MSI defaults to BUILD-FOLDER/orvelta-<version>-win64.msi; its version
# is the project's, read from the build folder's CMake cache.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: build-msi.sh BUILD-FOLDER [MSI]}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "build-msi.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
msi=${2:-$build/orvelta-$version-win64.msi}
case $msi in /*) ;; *) msi=$PWD/$msi ;; esac

bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
prober=no
programs="orvelta orvelta-export"
if grep -q '^LIBRAW_FOUND:INTERNAL=1' "$build/CMakeCache.txt"; then
  prober=yes
  programs="$programs orvelta-raw-probe"
fi
for program in $programs; do
  # The program's own, not a copy put beside a test program.
  found=$(find "$build/src" -name "$program.exe" -type f -not -path '*/CMakeFiles/*' | head -1)
  [ -n "$found" ] || { echo "build-msi.sh: $program.exe not built in $build" >&2; exit 1; }
  # No debug information in the installed programs.
  x86_64-w64-mingw32-strip -o "$bin/$program.exe" "$found"
done
cp "$root/LICENSE" "$bin/LICENSE.txt"
# wixl finds sources only by paths relative to where it runs.
(cd "$bin" && wixl -a x64 -D Version="$version" -D BinDir=. -D LicenceFile=LICENSE.txt -D RawProber="$prober" \
  -o "$msi" "$here/orvelta.wxs")
echo "$msi"
