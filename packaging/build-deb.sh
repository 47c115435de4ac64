#!/usr/bin/env bash
# Builds the Debian package orvelta_VERSION_ARCH.deb from this checkout, in a
# build folder of its own (default: build-deb), with Debian's hardening flags.
#
#   packaging/build-deb.sh [BUILD-FOLDER]
#
# Needs cmake, g++, pkg-config, libjpeg62-turbo-dev, libsqlite3-dev, zlib1g-dev, libbrotli-dev, qt6-base-dev, dpkg-dev
# and file (for the run-time dependencies). Prints the package's path last.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$checkout/build-deb}")
cd "$checkout"

# The compiler and linker flags Debian builds its own packages with
# (fortified functions, stack protector, full RELRO, bind-now).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS" CFLAGS="$CFLAGS $CPPFLAGS" LDFLAGS

cmake -S "$checkout" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVELTA_WINDOW=ON -DORVELTA_TESTS=OFF -DORVELTA_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/orvelta_*.deb
