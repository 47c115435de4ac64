#!/bin/bash
# Builds the picture-probe fuzz targets with clang 14 in a build folder of
# their own, seeds each from the generated sample pictures (tests/
# picture_fixtures.cpp) and the shared test pictures where they are present,
# and runs it for a bounded time, on inputs of up to 64 KiB (room for an Exif
# block before the frame).
# Exits non-zero when a target finds a crash, leak, hang or broken contract;
# the input that did it is kept in the build folder's fuzz-artifacts.
#
# Environment: ORVELTA_FUZZ_BUILD (build folder, default build-fuzz),
# ORVELTA_FUZZ_SECONDS (per target, default 60), ORVELTA_TESTDATA (shared
# test pictures, default ../shared/testdata).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVELTA_FUZZ_BUILD:-$root/build-fuzz}
seconds=${ORVELTA_FUZZ_SECONDS:-60}
testdata=${ORVELTA_TESTDATA:-$root/../shared/testdata}
corpus3=${ORVELTA_CORPUS3:-$(dirname "$testdata")/corpus3}
readers=(png_size_fuzz gif_size_fuzz webp_size_fuzz tiff_size_fuzz heif_size_fuzz jxl_size_fuzz exif_date_fuzz)
# The raw prober's messages and block reader; the raw library through the
# prober where the build has it.
raw_targets=(raw_protocol_fuzz)

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G "Unix Makefiles" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELTA_FUZZ=ON \
  -DORVELTA_WINDOW=OFF -DORVELTA_TESTS=OFF -DORVELTA_BENCH=OFF >/dev/null
if grep -q '^LIBRAW_FOUND:INTERNAL=1' "$build/CMakeCache.txt"; then
  raw_targets+=(block_reader_fuzz raw_prober_fuzz)
fi
cmake --build "$build" --target jpeg_size_fuzz bitmap_size_fuzz "${readers[@]}" "${raw_targets[@]}" write_test_pictures -- -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

"$build/fuzz/write_test_pictures" "$work/generated"
sources=("$work/generated")
if [ -d "$testdata" ]; then
  sources+=("$testdata")
else
  echo "== no shared test pictures in $testdata: seeding from the generated pictures only"
fi
if [ -d "$corpus3" ]; then
  sources+=("$corpus3")
else
  echo "== no pictures of the other formats in $corpus3: their readers start from the generated ones"
fi

# Copies the pictures matching the name patterns into a fresh corpus folder,
# numbered: their own names may clash or hold ':' and ','.
seed() {
  local corpus=$1
  shift
  mkdir -p "$corpus"
  local n=0
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    cp "$file" "$corpus/seed-$n"
  done < <(find "${sources[@]}" -type f \( "$@" \) -print0)
  echo "$n"
}

# Runs one target on its own corpus; its log and verdict go to files of its
# own, so that several run side by side.
fuzz_one() {
  local target=$1 corpus=$work/$1
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" \
      >"$work/$target.log" 2>&1; then
    echo passed >"$work/$target.verdict"
  else
    echo failed >"$work/$target.verdict"
  fi
}

# The targets run side by side, one per processor, so that the time a
# target gets does not add up with their number.
jobs=$(nproc 2>/dev/null || echo 1)
targets=(jpeg_size_fuzz bitmap_size_fuzz "${readers[@]}" "${raw_targets[@]}")
for target in "${targets[@]}"; do
  case $target in
    jpeg_size_fuzz) patterns=(-iname '*.jpg' -o -iname '*.jpeg') ;;
    bitmap_size_fuzz) patterns=(-iname '*.bmp' -o -iname '*.dib') ;;
    png_size_fuzz) patterns=(-iname '*.png') ;;
    gif_size_fuzz) patterns=(-iname '*.gif') ;;
    webp_size_fuzz) patterns=(-iname '*.webp') ;;
    tiff_size_fuzz | exif_date_fuzz) patterns=(-iname '*.tif' -o -iname '*.tiff' -o -iname '*.dng' -o -iname '*.nef') ;;
    heif_size_fuzz) patterns=(-iname '*.heic' -o -iname '*.heif' -o -iname '*.hif' -o -iname '*.avif') ;;
    jxl_size_fuzz) patterns=(-iname '*.jxl') ;;
    raw_protocol_fuzz) patterns=(-iname '*.orvelta-reply') ;;
    block_reader_fuzz | raw_prober_fuzz)
      patterns=(-iname '*.dng' -o -iname '*.nef' -o -iname '*.cr2' -o -iname '*.cr3' -o -iname '*.crw' -o -iname '*.raf'
                -o -iname '*.rw2' -o -iname '*.orf' -o -iname '*.mrw' -o -iname '*.arw' -o -iname '*.pef' -o -iname '*.srw'
                -o -iname '*.x3f' -o -iname '*.3fr' -o -iname '*.iiq' -o -iname '*.erf' -o -iname '*.nrw') ;;
  esac
  count=$(seed "$work/$target" "${patterns[@]}")
  echo "== $target: $count seeds, $seconds s"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.verdict" 2>/dev/null)" = passed ]; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" || true
    echo "== $target passed"
  else
    status=1
    tail -n 60 "$work/$target.log"
    echo "== $target FAILED; inputs in $artifacts"
  fi
done
exit "$status"
