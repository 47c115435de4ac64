#!/bin/bash
# Builds the engine tests and the console exporter with ThreadSanitizer in a
# build folder of their own and runs what uses the read-ahead threads: the
# whole-run, read-ahead, listing and probe tests, and exports of the test
# pictures with many threads. Exits non-zero on a failing test or a data race.
#
# Environment: ORVELTA_TSAN_BUILD (build folder, default build-tsan),
# ORVELTA_TESTDATA (pictures).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORVELTA_TSAN_BUILD:-$root/build-tsan}
testdata=${ORVELTA_TESTDATA:-$root/../shared/testdata}

cmake -S "$root" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DORVELTA_WINDOW=OFF -DORVELTA_TESTS=ON -DORVELTA_BENCH=OFF -DORVELTA_FUZZ=OFF >/dev/null
cmake --build "$build" --target orvelta_tests orvelta-export -- -j2

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
"$build/tests/orvelta_tests" --gtest_brief=1 \
  --gtest_filter='ReadAhead.*:ExportRun.*:DirListing.*:ProbePicture.*:ConsoleExporter.*'

# The test pictures, good and bad, copied so the tables can be written: a
# bad picture ends the run (status 90), which is fine here; a race is not.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$testdata" "$work/tree"
for threads in 1 8 64; do
  for columns in "" --no-dimensions; do
    status=0
    "$build/src/cli/orvelta-export" --threads "$threads" $columns "$work/tree" >/dev/null 2>"$work/err" || status=$?
    if [ "$status" != 0 ] && [ "$status" != 90 ]; then
      cat "$work/err" >&2
      echo "tests/threads/run.sh: export with $threads threads $columns ended with $status" >&2
      exit 1
    fi
  done
done
echo "thread checks passed"
