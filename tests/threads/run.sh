#!/bin/bash
# Builds the engine tests and the console exporter with ThreadSanitizer in a
# build folder of their own and runs what uses the read-ahead threads: the
# whole-run, read-ahead, listing, probe, format reader and raw prober
# tests, and exports of the test
# pictures with many threads: the generated sample pictures, and the shared
# test pictures too where they are present. Exits non-zero on a failing test
# or a data race.
#
# Environment: ORVELTA_TSAN_BUILD (build folder, default build-tsan),
# ORVELTA_TESTDATA (shared test pictures, default ../shared/testdata).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORVELTA_TSAN_BUILD:-$root/build-tsan}
testdata=${ORVELTA_TESTDATA:-$root/../shared/testdata}

cmake -S "$root" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DORVELTA_WINDOW=OFF -DORVELTA_TESTS=ON -DORVELTA_BENCH=OFF -DORVELTA_FUZZ=OFF >/dev/null
cmake --build "$build" --target orvelta_tests orvelta-export write_test_pictures -- -j2

# Left out: the two runs under a file size limit. The sanitizer's runtime
# lets SIGXFSZ end the exporter although it ignores that signal; both pass in
# the normal build.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
ORVELTA_TESTDATA=$testdata "$build/tests/orvelta_tests" --gtest_brief=1 \
  --gtest_filter='WorkerThreads.*:ReadAhead.*:ExportRun.*:DirListing.*:ProbePicture.*:FolderWalk.*:ConsoleExporter.*:SqliteCatalogue.*:ConsoleDatabase.*:ProbeAllFormats.*:HeaderReaders.*:WebpSize.*:TiffSize.*:JxlSize.*:HeifSize.*:ExifCaptureDate.*:ProbeChildTest.*:RawProber.*-ConsoleExporter.FileSizeLimitIsAWriteErrorNotTheProcessEnd:ConsoleExporter.KeepGoingListsTheWholeTreeAndNamesEveryBadPicture'

# The test pictures, good and bad, copied so the tables can be written: a
# bad picture ends the run (status 90), which is fine here; a race is not.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The generated pictures whose header reads fill twenty folders; the
# unreadable ones come last in the walk, so every other picture is probed.
"$build/tests/write_test_pictures" "$work/pictures"
mkdir "$work/tree"
for n in $(seq -w 1 20); do
  mkdir "$work/tree/generated-$n"
  cp -r "$work/pictures/jpeg" "$work/pictures/bmp" "$work/tree/generated-$n/"
done
cp -r "$work/pictures/unreadable" "$work/tree/unreadable"
if [ -d "$testdata" ]; then
  cp -r "$testdata" "$work/tree/shared"
else
  echo "tests/threads/run.sh: no shared test pictures in $testdata; exporting the generated ones only"
fi
# export_checked ARGS...: the export with ARGS; a bad picture's status 90 is
# fine, any other failure ends the script with the export's messages.
export_checked() {
  local status=0
  "$build/src/cli/orvelta-export" "$@" >/dev/null 2>"$work/err" || status=$?
  if [ "$status" != 0 ] && [ "$status" != 90 ]; then
    cat "$work/err" >&2
    echo "tests/threads/run.sh: export $* ended with $status" >&2
    exit 1
  fi
}
for threads in 1 8 64; do
  export_checked --threads "$threads" --sqlite "$work/k.sqlite" "$work/tree"
  export_checked --threads "$threads" --no-dimensions --sqlite "$work/k.sqlite" "$work/tree"
done
# Every format, the capture date and the catalogue, with the raws going to
# the pool of probers: the generated raws, among
# them one that aborts and one that hangs the raw library, and corpus3
# where it is present.
corpus3=${ORVELTA_CORPUS3:-$(dirname "$testdata")/corpus3}
mkdir "$work/formats"
cp -r "$work/pictures/raw" "$work/formats/raw"
if [ -d "$corpus3" ]; then
  cp -r "$corpus3" "$work/formats/corpus3"
else
  echo "tests/threads/run.sh: no pictures of the other formats in $corpus3; the generated raws only"
fi
for threads in 1 8 64; do
  export_checked --threads "$threads" --formats all --capture-date --keep-going --sqlite "$work/f.sqlite" "$work/formats"
done
echo "thread checks passed"
