#!/usr/bin/env bash
# Whole-process benchmarks of orvelta-export on generated photo collections.
# See "Benchmarks" in README.md.
#
#   bench/run.sh [--scale 10000,100000,1000000] [--tiny-files N] [--runs N] [--big-files N] [--seed N] [--no-exiftool]
#                [--cold-runs N] [--no-cold]
#   bench/run.sh --smoke
#
# Builds a release build (ORVELTA_BENCH_BUILD, default build-bench), makes the
# trees under ORVELTA_BENCH_DIR (default /tmp/orvelta-bench; a tree is reused
# while its parameters and the generator are unchanged), and prints a table of
# medians of paired, alternating runs with a warm cache (also kept in
# ORVELTA_BENCH_DIR/results.md). Each target is stated against a yardstick
# measured in the same rounds: the plain C walk of bench/plain_walk, alone
# and with the system calls of a header read per picture, so a target means
# the same on a machine whose system calls cost more or less. find, bfs (when
# installed) and exiftool are reported as peers, without a target.
# --tiny-files sets the tree of JPEGs of a few hundred bytes (default 10000).
# --smoke runs every step over small trees, three runs each, and fails when
# any step breaks; it checks no speed target and needs neither bfs nor
# exiftool. --no-exiftool leaves out the slow exiftool comparison.
# Cold rows (trees of 100,000 files or more, or the smoke tree): the page
# cache, dentries and inodes are dropped before every command, which needs
# root (left out with a note without it); --cold-runs N rounds (default 3),
# --no-cold leaves them out. Dropping the caches slows everything else on
# the machine while the cold rows run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
scales=10000,100000
runs=5
tiny_files=10000
big_files=1000
seed=1
smoke=0
exiftool=1
cold=1
cold_runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --scale) scales=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --tiny-files) tiny_files=$2; shift 2 ;;
    --big-files) big_files=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    --no-exiftool) exiftool=0; shift ;;
    --cold-runs) cold_runs=$2; shift 2 ;;
    --no-cold) cold=0; shift ;;
    -h|--help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (--help lists them)" >&2; exit 64 ;;
  esac
done
if [ "$smoke" = 1 ]; then
  scales=300
  runs=3
  tiny_files=300
  big_files=300
fi
case $runs in ''|*[!0-9]*|0) echo "run.sh: --runs needs a positive number" >&2; exit 64 ;; esac
case $cold_runs in ''|*[!0-9]*|0) echo "run.sh: --cold-runs needs a positive number" >&2; exit 64 ;; esac

build=${ORVELTA_BENCH_BUILD:-$root/build-bench}
data=${ORVELTA_BENCH_DIR:-/tmp/orvelta-bench}
mkdir -p "$data"
log=$data/build.log

step() { echo "== $*" >&2; }

# --- build -----------------------------------------------------------------
step "release build in $build"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVELTA_BENCH=ON >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
else
  cmake -S "$root" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DORVELTA_BENCH=ON \
    -DORVELTA_TESTS=OFF -DORVELTA_WINDOW=OFF >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
cmake --build "$build" -j2 --target orvelta-export make_tree bench_runner probe_walk format_walk plain_walk latency_bench \
  >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
export_bin=$build/src/cli/orvelta-export
b=$build/bench
runner=$b/bench_runner

# The export runs with a German user's date column and time zone where the
# machine has them; everything else, this script's own figures included,
# in the C locale.
unset LC_ALL
export LANG=C.UTF-8 LC_NUMERIC=C
if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then export LC_TIME=de_DE.UTF-8; fi
if [ -e /usr/share/zoneinfo/Europe/Berlin ]; then export TZ=Europe/Berlin; fi

# --- trees -------------------------------------------------------------------
generator=$(cat "$here/make_tree.cpp" "$here/tree_content.cpp" "$here/tree_content.h" | md5sum | cut -c1-12)

# make_tree_once VARIANT FILES: prints the tree's folder; makes it unless a
# tree of the same parameters and generator is there.
make_tree_once() {
  local dir=$data/$1-$2-s$seed
  local want="$generator $1 $2 $seed"
  if [ -d "$dir" ] && [ -f "$dir.stamp" ] && [ "$(head -1 "$dir.stamp")" = "$want" ]; then
    echo "$dir"
    return
  fi
  step "making tree $1 $2 (seed $seed)"
  rm -rf "$dir" "$dir.tmp" "$dir.stamp"
  local summary
  summary=$("$b/make_tree" --out "$dir.tmp" --files "$2" --seed "$seed" --variant "$1")
  mv "$dir.tmp" "$dir"
  printf '%s\n%s\n' "$want" "$summary" >"$dir.stamp"
  echo "$dir"
}

# tree_count TREE KEY: a count from make_tree's summary (files, jpeg, bitmap).
tree_count() { sed -n 2p "$1.stamp" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# --- helpers -----------------------------------------------------------------
out=$data/out
mkdir -p "$out"
rm -f "$out/bytes-per-picture.txt"
results=$data/results.md
: >"$results"

# field "RUNNER OUTPUT" CASE KEY
field() { printf '%s\n' "$1" | awk -v c="case=$2" -v k="$3=" '$1 == c { for (i = 1; i <= NF; i++) if (index($i, k) == 1) print substr($i, length(k) + 1) }'; }
kv() { printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# The exporter writes its tables into the start folder; each comparison
# starts without them, then every run sees the ones the one before left.
clear_tables() { rm -f "$1/Fotos_Vemlo.txt" "$1/Serien_Vemlo.txt"; }

thousands() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
ms() { awk -v v="$1" 'BEGIN { if (v >= 1000) printf "%.2f s", v / 1000; else printf "%.1f ms", v }'; }
mb() { awk -v v="$1" 'BEGIN { printf "%.1f MB", v / 1024 }'; }
ratio() { awk -v v="$1" 'BEGIN { printf (v < 0.01 ? "%.4fx" : "%.2fx"), v }'; }
# verdict VALUE OP LIMIT
verdict() {
  if [ "$smoke" = 1 ]; then echo "(smoke)"; return; fi
  awk -v v="$1" -v l="$3" -v op="$2" 'BEGIN { ok = (op == "<=") ? v <= l : v >= l; print (ok ? "met" : "MISSED") }'
}
row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@" >>"$results"; }

# The exporter's rows and find's must name the same files with the same sizes
# (the tables' own rows aside: they grow while the runs list them).
check_rows() {
  local tree=$1 found=$2 own='^(Fotos_Vemlo|Serien_Vemlo)\.txt;'
  cut -d';' -f1,4 "$tree/Fotos_Vemlo.txt" | tr -d '\r' | grep -Ev "$own" | sort >"$out/ours.keys"
  cut -d';' -f1,3 "$found" | grep -Ev "$own" | sort >"$out/find.keys"
  if ! cmp -s "$out/ours.keys" "$out/find.keys"; then
    echo "run.sh: the export and find list different files or sizes in $tree" >&2
    diff "$out/ours.keys" "$out/find.keys" | head -5 >&2
    exit 1
  fi
}

IFS=, read -r -a scale_list <<<"$scales"
find_format='%P;%h;%s;%TY-%Tm-%Td %TH:%TM:%TS\n'
exif_tree=""
exif_label=""
# The smallest normal tree: the per-JPEG bytes and the network share model
# (a round trip slept for every lookup) run over it.
first_tree=""
first_label=""
first_n=0
declare -A rss_dims rss_walk rss_plain
have_bfs=0
command -v bfs >/dev/null 2>&1 && have_bfs=1

{
  echo "| figure | tree | ours | baseline | ours / baseline | target |"
  echo "|---|---|---|---|---|---|"
} >>"$results"

# tables_without_own TREE TO: the tables of the last export of TREE without
# their own rows (which carry the time they were last written).
tables_without_own() {
  grep -v -e '^Fotos_Vemlo\.txt;' -e '^Serien_Vemlo\.txt;' "$1/Fotos_Vemlo.txt" >"$2.fotos" || true
  cp "$1/Serien_Vemlo.txt" "$2.serien"
}

# check_sequential TREE: a default export (with and without dimensions)
# writes the rows, byte for byte, of one without read-ahead (--threads 0).
check_sequential() {
  local tree=$1 flag
  for flag in --no-dimensions ""; do
    "$export_bin" --threads 0 $flag "$tree" >/dev/null
    tables_without_own "$tree" "$out/sequential"
    "$export_bin" $flag "$tree" >/dev/null
    tables_without_own "$tree" "$out/default"
    if ! cmp -s "$out/sequential.fotos" "$out/default.fotos" || ! cmp -s "$out/sequential.serien" "$out/default.serien"; then
      echo "run.sh: the export ${flag:+($flag) }writes other rows with read-ahead than with --threads 0 in $tree" >&2
      diff "$out/sequential.fotos" "$out/default.fotos" | head -5 >&2
      exit 1
    fi
  done
}

# measure TREE LABEL: the export walk-only and with dimensions, each paired
# with its yardstick (the plain C walk, alone and with header reads), and
# the peers find and bfs, all in the same rounds. Prints bench_runner's lines.
measure() {
  local tree=$1 peers=()
  peers+=(@find ">$out/find.txt" find "$tree" -type f -printf "$find_format")
  [ "$have_bfs" = 1 ] && peers+=(@bfs ">$out/bfs.txt" bfs "$tree" -type f -printf "$find_format")
  clear_tables "$tree"
  "$runner" --runs "$runs" --warmup 1 \
    @plain ">$out/plain.txt" "$b/plain_walk" walk "$tree" \
    @walk "$export_bin" --no-dimensions "$tree" \
    @headers ">$out/plain.txt" "$b/plain_walk" headers "$tree" \
    @dims "$export_bin" "$tree" \
    "${peers[@]}"
}

# yardstick_rows RUNNER-OUTPUT LABEL WALK-TARGET: the export against the
# plain C walk of the same rounds, then the peers against the same walk.
yardstick_rows() {
  local r=$1 label=$2 walk_target=$3 v
  v=$(field "$r" walk ratio_prev)
  if [ -n "$walk_target" ]; then
    row "walk-only export vs plain C walk" "$label" "$(ms "$(field "$r" walk wall_ms)")" "$(ms "$(field "$r" plain wall_ms)")" "$(ratio "$v")" "<= $walk_target: $(verdict "$v" '<=' "${walk_target%x}")"
  else
    row "walk-only export vs plain C walk" "$label" "$(ms "$(field "$r" walk wall_ms)")" "$(ms "$(field "$r" plain wall_ms)")" "$(ratio "$v")" "(reported)"
  fi
  v=$(field "$r" dims ratio_prev)
  row "export with dimensions vs plain C walk with header reads" "$label" "$(ms "$(field "$r" dims wall_ms)")" "$(ms "$(field "$r" headers wall_ms)")" "$(ratio "$v")" "<= 0.50x: $(verdict "$v" '<=' 0.50)"
  v=$(field "$r" find ratio)
  row "peer: \`find -printf\` vs plain C walk" "$label" "$(ms "$(field "$r" find wall_ms)")" "$(ms "$(field "$r" plain wall_ms)")" "$(ratio "$v")" "(peer)"
  if [ "$have_bfs" = 1 ]; then
    v=$(field "$r" bfs ratio)
    row "peer: \`bfs -printf\` vs plain C walk" "$label" "$(ms "$(field "$r" bfs wall_ms)")" "$(ms "$(field "$r" plain wall_ms)")" "$(ratio "$v")" "(peer)"
  fi
}

# bfs must list what find lists.
check_bfs() {
  [ "$have_bfs" = 1 ] || return 0
  if ! cmp -s <(sort "$out/find.txt") <(sort "$out/bfs.txt"); then
    echo "run.sh: bfs and find list different files in $1" >&2
    exit 1
  fi
}

# formats_rows TREE LABEL: the export with --formats all and with
# --capture-date against the default run, in the same rounds (the tables'
# rows are checked by the tests, not here; corpus files may give picture
# errors, so --keep-going), then the bytes each format's probe reads per
# file (format_walk, one thread), without and with the capture date.
formats_rows() {
  local tree=$1 label=$2 r v line f
  clear_tables "$tree"
  r=$("$runner" --runs "$runs" --warmup 1 \
        @default? "$export_bin" --keep-going "$tree" \
        @all? "$export_bin" --keep-going --formats all "$tree" \
        @date? "$export_bin" --keep-going --capture-date "$tree" \
        @alldate? "$export_bin" --keep-going --formats all --capture-date "$tree")
  printf '%s\n' "$r" >"$out/formats-$(basename "$tree").txt"
  v=$(field "$r" all ratio)
  row "export \`--formats all\` vs the default run" "$label" "$(ms "$(field "$r" all wall_ms)")" "$(ms "$(field "$r" default wall_ms)")" "$(ratio "$v")" "<= 1.10x: $(verdict "$v" '<=' 1.10)"
  v=$(field "$r" date ratio)
  row "export \`--capture-date\` vs the default run" "$label" "$(ms "$(field "$r" date wall_ms)")" "$(ms "$(field "$r" default wall_ms)")" "$(ratio "$v")" "<= 1.25x: $(verdict "$v" '<=' 1.25)"
  v=$(field "$r" alldate ratio)
  row "export \`--formats all --capture-date\` vs the default run" "$label" "$(ms "$(field "$r" alldate wall_ms)")" "$(ms "$(field "$r" default wall_ms)")" "$(ratio "$v")" "(reported)"
  "$b/format_walk" "$tree" >"$out/format-bytes.txt"
  "$b/format_walk" --capture-date "$tree" >"$out/format-bytes-date.txt"
  while read -r line; do
    f=$(kv "$line" format)
    local dated
    dated=$(grep "^format=$f " "$out/format-bytes-date.txt" || true)
    row "bytes read per probed $f file, \`--formats all\`: median / maximum (with \`--capture-date\`)" "$label ($(kv "$line" files) files)" \
      "$(kv "$line" bytes_median) / $(kv "$line" bytes_max) B ($(kv "$dated" bytes_median) / $(kv "$dated" bytes_max) B)" "" "" ""
  done <"$out/format-bytes.txt"
}

[ "$have_bfs" = 1 ] || step "bfs not installed (Debian package bfs): its rows are left out"

for n in "${scale_list[@]}"; do
  variant=normal
  tree=$(make_tree_once "$variant" "$n")
  label="$variant $(thousands "$n")"
  if [ "$n" = 10000 ] || [ "$smoke" = 1 ]; then exif_tree=$tree exif_label=$label; fi
  if [ -z "$first_tree" ] || [ "$n" -lt "$first_n" ]; then first_tree=$tree first_label=$label first_n=$n; fi

  step "export, plain C walk (alone and with header reads), find, bfs: $label"
  r=$(measure "$tree")
  printf '%s\n' "$r" >"$out/walk-$n.txt"
  check_rows "$tree" "$out/find.txt"
  check_bfs "$tree"
  yardstick_rows "$r" "$label" 0.60x
  rss_dims[$n]=$(field "$r" dims rss_max_kb); rss_walk[$n]=$(field "$r" walk rss_max_kb); rss_plain[$n]=$(field "$r" plain rss_max_kb)

  # Bytes the export read per probed picture: its read total with dimensions
  # less its read total without, over the JPEGs and bitmaps of the tree.
  pictures=$(( $(tree_count "$tree" jpeg) + $(tree_count "$tree" bitmap) ))
  per_picture=$(awk -v d="$(field "$r" dims rchar)" -v w="$(field "$r" walk rchar)" -v p="$pictures" 'BEGIN { printf "%.0f", (d - w) / p }')
  echo "$n $per_picture" >>"$out/bytes-per-picture.txt"

  step "rows with read-ahead and with --threads 0: $label"
  check_sequential "$tree"

  # The database and the CSV form, each against the default run of the
  # same rounds (the database outside the tree, as the manual advises). The
  # database is written afresh each time (--full): without it every run
  # after the first would take its pictures from the one before.
  if [ "$n" = 100000 ] || [ "$smoke" = 1 ]; then
    step "--sqlite and --csv against the default run: $label"
    rm -f "$out/bench.sqlite"
    clear_tables "$tree"
    f=$("$runner" --runs "$runs" --warmup 1 \
          @plain "$export_bin" "$tree" \
          @sqlite "$export_bin" --full --sqlite "$out/bench.sqlite" "$tree" \
          @plain2 "$export_bin" "$tree" \
          @csv "$export_bin" --csv "$tree")
    printf '%s\n' "$f" >"$out/database-$n.txt"
    if [ ! -s "$out/bench.sqlite" ]; then
      echo "run.sh: --sqlite wrote no database for $tree" >&2
      exit 1
    fi
    v=$(field "$f" sqlite ratio_prev)
    row "export with \`--sqlite --full\` vs without" "$label" "$(ms "$(field "$f" sqlite wall_ms)")" "$(ms "$(field "$f" plain wall_ms)")" "$(ratio "$v")" "<= 1.15x: $(verdict "$v" '<=' 1.15)"
    v=$(field "$f" csv ratio_prev)
    row "export with \`--csv\` vs without" "$label" "$(ms "$(field "$f" csv wall_ms)")" "$(ms "$(field "$f" plain2 wall_ms)")" "$(ratio "$v")" "<= 1.05x: $(verdict "$v" '<=' 1.05)"
    clear_tables "$tree"

    # A catalogue over a tree unchanged since it was written: the run that
    # takes every picture from it against one reading them all (--full) and
    # against the walk alone into a catalogue.
    step "a catalogue reused over an unchanged tree: $label"
    rm -f "$out/reuse.sqlite" "$out/full.sqlite" "$out/walk.sqlite"
    "$export_bin" --keep-going --formats all --capture-date --sqlite "$out/reuse.sqlite" "$tree" >/dev/null 2>&1 || true
    if [ ! -s "$out/reuse.sqlite" ]; then
      echo "run.sh: --sqlite wrote no catalogue to reuse for $tree" >&2
      exit 1
    fi
    f=$("$runner" --runs "$runs" --warmup 1 \
          @full? "$export_bin" --keep-going --formats all --capture-date --full --sqlite "$out/full.sqlite" "$tree" \
          @reuse? "$export_bin" --keep-going --formats all --capture-date --sqlite "$out/reuse.sqlite" "$tree" \
          @walk "$export_bin" --no-dimensions --sqlite "$out/walk.sqlite" "$tree")
    printf '%s\n' "$f" >"$out/reuse-$n.txt"
    v=$(awk -v a="$(field "$f" reuse wall_ms)" -v b="$(field "$f" full wall_ms)" 'BEGIN { print a / b }')
    row "\`--sqlite\` reusing an unchanged catalogue vs \`--full\` (\`--formats all --capture-date\`)" "$label" "$(ms "$(field "$f" reuse wall_ms)")" "$(ms "$(field "$f" full wall_ms)")" "$(ratio "$v")" "<= 0.5x: $(verdict "$v" '<=' 0.5)"
    v=$(awk -v a="$(field "$f" reuse wall_ms)" -v b="$(field "$f" walk wall_ms)" 'BEGIN { print a / b }')
    row "\`--sqlite\` reusing an unchanged catalogue vs the walk alone with \`--sqlite\`" "$label" "$(ms "$(field "$f" reuse wall_ms)")" "$(ms "$(field "$f" walk wall_ms)")" "$(ratio "$v")" "<= 1.15x: $(verdict "$v" '<=' 1.15)"
    clear_tables "$tree"
  fi
  step "--formats all and --capture-date vs the default run: $label"
  formats_rows "$tree" "$label"

  if [ "$n" = "${scale_list[0]}" ]; then
    step "read-ahead on and off: $label"
    ahead=$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))
    ahead_label=$([ "$ahead" = 1 ] && echo "1 thread" || echo "$ahead threads")
    a=$("$runner" --runs "$runs" --warmup 1 \
          @walk0 "$export_bin" --threads 0 --no-dimensions "$tree" \
          @walk "$export_bin" --no-dimensions "$tree" \
          @dims0 "$export_bin" --threads 0 "$tree" \
          @dims "$export_bin" "$tree")
    printf '%s\n' "$a" >"$out/read-ahead-$n.txt"
    v=$(field "$a" walk ratio_prev)
    row "walk-only export, read-ahead ($ahead_label) vs none (\`--threads 0\`)" "$label" "$(ms "$(field "$a" walk wall_ms)")" "$(ms "$(field "$a" walk0 wall_ms)")" "$(ratio "$v")" "(effect)"
    v=$(field "$a" dims ratio_prev)
    row "export with dimensions, read-ahead ($ahead_label) vs none (\`--threads 0\`)" "$label" "$(ms "$(field "$a" dims wall_ms)")" "$(ms "$(field "$a" dims0 wall_ms)")" "$(ratio "$v")" "(effect)"
  fi
done

# --- tiny files ----------------------------------------------------------------
# JPEGs of a few hundred bytes in folders of 20 to 60 files: the probe's own
# work counts for the most here.
tiny=$(make_tree_once tiny "$tiny_files")
tiny_label="tiny $(thousands "$tiny_files")"
step "export, plain C walk (alone and with header reads), find, bfs: $tiny_label"
r=$(measure "$tiny")
printf '%s\n' "$r" >"$out/walk-tiny.txt"
check_rows "$tiny" "$out/find.txt"
check_bfs "$tiny"
yardstick_rows "$r" "$tiny_label" ""
step "rows with read-ahead and with --threads 0: $tiny_label"
check_sequential "$tiny"

# --- the real pictures of many formats ------------------------------------------
# corpus4 holds the files that keep their Exif elsewhere (PNG hex text,
# JPEG XL brob boxes, HEIF items without the offset field).
for name in corpus3 corpus4; do
  case $name in
    corpus3) corpus=${ORVELTA_CORPUS3:-$(dirname "${ORVELTA_TESTDATA:-$root/../shared/testdata}")/corpus3} ;;
    corpus4) corpus=${ORVELTA_CORPUS4:-$(dirname "${ORVELTA_TESTDATA:-$root/../shared/testdata}")/corpus4} ;;
  esac
  if [ -d "$corpus" ]; then
    # The exporter writes its tables into the start folder: the corpus is
    # walked through a copy.
    rm -rf "${data:?}/$name"
    cp -r "$corpus" "$data/$name"
    chmod -R u+w "$data/$name"
    step "--formats all and --capture-date vs the default run: $name"
    formats_rows "$data/$name" "$name"
  else
    step "no $name in $corpus (ORVELTA_${name^^}): its rows are left out"
  fi
done

# --- exiftool ----------------------------------------------------------------
if [ "$exiftool" = 1 ] && command -v exiftool >/dev/null 2>&1 && [ -n "$exif_tree" ]; then
  exif_runs=$runs exif_warmup=1
  [ "$exif_runs" -gt 3 ] && exif_runs=3
  [ "$smoke" = 1 ] && exif_runs=1 exif_warmup=0
  step "exiftool -r -csv (slow): $exif_tree"
  clear_tables "$exif_tree"
  r=$("$runner" --runs "$exif_runs" --warmup "$exif_warmup" \
        @exiftool ">$out/exiftool.csv" exiftool -q -r -csv -FileName -Directory -FileSize# -ImageWidth -ImageHeight \
          -FileModifyDate "$exif_tree" \
        @dims "$export_bin" "$exif_tree")
  printf '%s\n' "$r" >"$out/exiftool.txt"
  v=$(field "$r" dims ratio)
  faster=$(awk -v v="$v" 'BEGIN { printf "%.0f", 1 / v }')
  row "peer: export with dimensions vs \`exiftool -r -csv\`" "$exif_label" "$(ms "$(field "$r" dims wall_ms)")" "$(ms "$(field "$r" exiftool wall_ms)")" "$(ratio "$v") ($faster times faster)" "(peer)"
else
  step "exiftool not installed, not wanted or no 10,000-file tree: its row is left out"
fi

# --- header probe against whole-file reads -----------------------------------
big=$(make_tree_once big "$big_files")
step "header-only probe vs whole-file read: $(basename "$big")"
r=$("$runner" --runs "$runs" --warmup 1 \
      @whole ">$out/whole.txt" "$b/probe_walk" whole "$big" \
      @header ">$out/header-big.txt" "$b/probe_walk" header "$big")
printf '%s\n' "$r" >"$out/probe.txt"
if [ "$(kv "$(cat "$out/whole.txt")" checksum)" != "$(kv "$(cat "$out/header-big.txt")" checksum)" ]; then
  echo "run.sh: header-only and whole-file probes disagree on $big" >&2
  exit 1
fi
v=$(field "$r" header ratio)
faster=$(awk -v v="$v" 'BEGIN { printf "%.0f", 1 / v }')
row "header-only probe vs reading each JPEG whole" "big $(thousands "$big_files")" "$(ms "$(field "$r" header wall_ms)")" "$(ms "$(field "$r" whole wall_ms)")" "$(ratio "$v") ($faster times faster)" ">= 20 times faster: $(verdict "$faster" '>=' 20)"

# The probe's own in-process figures over the shared test pictures, when
# that benchmark is part of the build (full runs only). A clone without the
# shared pictures leaves these figures out, with a note.
testdata=${ORVELTA_TESTDATA:-$root/../shared/testdata}
if [ "$smoke" = 0 ] && [ ! -d "$testdata" ]; then
  step "no shared test pictures in $testdata (ORVELTA_TESTDATA): the in-process probe figures are left out"
elif [ "$smoke" = 0 ] && [ -f "$here/probe_bench.cpp" ] &&
   cmake --build "$build" -j2 --target probe_bench >>"$log" 2>&1; then
  step "in-process probe figures (probe_bench)"
  if "$b/probe_bench" "$testdata" >"$out/probe_bench.txt" 2>&1; then
    { echo; echo "In-process probe figures (bench/probe_bench over the shared test pictures):"; echo; echo '```'
      cat "$out/probe_bench.txt"; echo '```'; } >"$out/probe_bench.md"
  else
    step "probe_bench failed; its figures are left out"
  fi
fi

# --- memory ------------------------------------------------------------------
for n in "${scale_list[@]}"; do
  label="$variant $(thousands "$n")"
  row "peak resident size, export with dimensions (walk-only) vs plain C walk" "$label" "$(mb "${rss_dims[$n]}") ($(mb "${rss_walk[$n]}"))" "$(mb "${rss_plain[$n]}")" "" "flat, < 32 MB: $(verdict "${rss_dims[$n]}" '<=' 32768)"
done

# --- bytes read per JPEG -----------------------------------------------------
"$b/probe_walk" header "$first_tree" >"$out/header-normal.txt"
for f in "$out/header-normal.txt" "$out/header-big.txt"; do
  s=$(cat "$f")
  which=$([ "$f" = "$out/header-big.txt" ] && echo "big $(thousands "$big_files") (200 KB to 8 MB)" || echo "$first_label (Exif 10 to 60 KB)")
  row "bytes read per probed JPEG: median / maximum" "$which" "$(kv "$s" bytes_median) / $(kv "$s" bytes_max) B" "" "" "independent of file and Exif size"
done
while read -r n per; do
  row "bytes read per probed picture by the export (read total with dimensions less without, per JPEG and BMP)" "$variant $(thousands "$n")" "$per B" "" "" ""
done <"$out/bytes-per-picture.txt"
rm -f "$out/bytes-per-picture.txt"

# --- cold cache ----------------------------------------------------------------
# cold_ms OUT PROGRAM ARG...: the wall time in ms of one run with the page
# cache, dentries and inodes dropped just before it.
cold_ms() {
  local to=$1 start end
  shift
  sync
  echo 3 >/proc/sys/vm/drop_caches
  start=$(date +%s%N)
  "$@" >"$to" || { echo "run.sh: cold run failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# measure_cold TREE LABEL: the export walk-only and with dimensions, the
# plain C walk of each kind and the peers, each run from a cold cache,
# --cold-runs rounds (the order reversed every other round); medians of the
# times and of each round's ratio to the plain walk of its kind.
measure_cold() {
  local tree=$1 label=$2 i name kind base
  local names=(plain walk find) cmds
  [ "$have_bfs" = 1 ] && names+=(bfs)
  names+=(headers dims)
  declare -A took ratios
  clear_tables "$tree"
  for ((i = 1; i <= cold_runs; i++)); do
    local order=("${names[@]}")
    if [ $((i % 2)) = 0 ]; then
      order=()
      for ((k = ${#names[@]} - 1; k >= 0; k--)); do order+=("${names[k]}"); done
    fi
    for name in "${order[@]}"; do
      case $name in
        plain) cmds=("$b/plain_walk" walk "$tree") ;;
        walk) cmds=("$export_bin" --no-dimensions "$tree") ;;
        find) cmds=(find "$tree" -type f -printf "$find_format") ;;
        bfs) cmds=(bfs "$tree" -type f -printf "$find_format") ;;
        headers) cmds=("$b/plain_walk" headers "$tree") ;;
        dims) cmds=("$export_bin" "$tree") ;;
      esac
      took[$name,$i]=$(cold_ms "$out/cold-$name.txt" "${cmds[@]}")
    done
    for name in walk find bfs; do
      [ -n "${took[$name,$i]:-}" ] && ratios[$name]+="$(awk -v a="${took[$name,$i]}" -v p="${took[plain,$i]}" 'BEGIN { print a / p }') "
    done
    ratios[dims]+="$(awk -v a="${took[dims,$i]}" -v p="${took[headers,$i]}" 'BEGIN { print a / p }') "
  done
  declare -A med
  for name in "${names[@]}"; do
    med[$name]=$(for ((i = 1; i <= cold_runs; i++)); do echo "${took[$name,$i]}"; done | median)
  done
  printf '%s\n' "cold $label: $(for n in "${names[@]}"; do printf '%s=%s ' "$n" "${med[$n]}"; done)" >>"$out/cold.txt"
  local v
  v=$(echo "${ratios[walk]}" | median)
  row "cold: walk-only export vs plain C walk" "$label" "$(ms "${med[walk]}")" "$(ms "${med[plain]}")" "$(ratio "$v")" "<= 0.75x: $(verdict "$v" '<=' 0.75)"
  v=$(echo "${ratios[dims]}" | median)
  row "cold: export with dimensions vs plain C walk with header reads" "$label" "$(ms "${med[dims]}")" "$(ms "${med[headers]}")" "$(ratio "$v")" "<= 0.40x: $(verdict "$v" '<=' 0.40)"
  v=$(echo "${ratios[find]}" | median)
  row "cold peer: \`find -printf\` vs plain C walk" "$label" "$(ms "${med[find]}")" "$(ms "${med[plain]}")" "$(ratio "$v")" "(peer)"
  if [ "$have_bfs" = 1 ]; then
    v=$(echo "${ratios[bfs]}" | median)
    row "cold peer: \`bfs -printf\` vs plain C walk" "$label" "$(ms "${med[bfs]}")" "$(ms "${med[plain]}")" "$(ratio "$v")" "(peer)"
  fi
}

cold_note=""
if [ "$cold" = 0 ]; then
  cold_note="Cold rows left out (--no-cold)."
elif [ "$(id -u)" != 0 ] || ! [ -w /proc/sys/vm/drop_caches ]; then
  cold_note="Cold rows left out: dropping the page cache needs root (/proc/sys/vm/drop_caches)."
  step "not root: the cold rows are left out"
else
  cold_any=0
  for n in "${scale_list[@]}"; do
    [ "$n" -ge 100000 ] || [ "$smoke" = 1 ] || continue
    cold_any=1
    tree=$(make_tree_once normal "$n")
    step "cold cache, $cold_runs rounds (caches dropped before each command): normal $(thousands "$n")"
    measure_cold "$tree" "normal $(thousands "$n")"
  done
  [ "$cold_any" = 1 ] || cold_note="Cold rows left out: no tree of 100,000 files or more (add one to --scale)."
fi
[ -n "$cold_note" ] && printf '\n%s\n' "$cold_note" >>"$results"

# --- network share -----------------------------------------------------------
tree=$first_tree
if [ "$first_n" -gt 100000 ]; then
  # Without read-ahead the model takes about 1.4 ms a file: its four runs
  # over a million files would take some 40 minutes.
  step "network share model left out: no tree of at most 100,000 files"
  printf '\nNetwork share model left out: its smallest normal tree has %s files (add a --scale of at most 100000).\n' \
    "$(thousands "$first_n")" >>"$results"
else
  step "network share model: $(basename "$tree")"
  {
    echo
    echo "Network share, modelled (latency_bench: a real sleep of 500 us per round trip on the thread that asks; the export's own work is real):"
    echo
    echo "| read-ahead threads | run time | vs the walk alone |"
    echo "|---|---|---|"
  } >>"$results"
  base_ms=""
  for w in 0 1 4 16; do
    s=$("$b/latency_bench" --rtt-us 500 --threads "$w" "$tree")
    # The tables' own rows carry the time they were last written: left out.
    grep -v -e '^Fotos_Vemlo\.txt;' -e '^Serien_Vemlo\.txt;' "$tree/Fotos_Vemlo.txt" >"$out/latency-$w.txt" || true
    t=$(kv "$s" wall_ms)
    [ -z "$base_ms" ] && base_ms=$t
    name=$([ "$w" = 0 ] && echo "none (the walk alone)" || echo "$w")
    [ "$w" = 16 ] && name="16 (the export's choice on a share)"
    printf '| %s | %s | %s |\n' "$name" "$(ms "$t")" "$(ratio "$(awk -v t="$t" -v b="$base_ms" 'BEGIN { print t / b }')")" >>"$results"
    if ! cmp -s "$out/latency-0.txt" "$out/latency-$w.txt"; then
      echo "run.sh: rows differ with $w read-ahead threads" >&2
      exit 1
    fi
  done
  # A catalogue over the unchanged share: the run that reuses it waits for
  # the listing alone, no picture's open or header reads.
  rm -f "$out/latency.sqlite"
  "$b/latency_bench" --rtt-us 500 --threads 16 --sqlite "$out/latency.sqlite" "$tree" >/dev/null
  s=$("$b/latency_bench" --rtt-us 500 --threads 16 --sqlite "$out/latency.sqlite" "$tree")
  if [ "$(kv "$s" reused)" != yes ] || [ "$(kv "$s" waits)" != "$(kv "$s" listing)" ]; then
    echo "run.sh: a run reusing the catalogue over the share model waited for more than the listing: $s" >&2
    exit 1
  fi
  printf '| 16, reusing an unchanged catalogue (%s waits, the listing'"'"'s alone) | %s | %s |\n' \
    "$(thousands "$(kv "$s" waits)")" "$(ms "$(kv "$s" wall_ms)")" \
    "$(ratio "$(awk -v t="$(kv "$s" wall_ms)" -v b="$base_ms" 'BEGIN { print t / b }')")" >>"$results"
fi

# --- machine -----------------------------------------------------------------
disk=$(basename "$(df --output=source "$data" | tail -1)")
driver=$(basename "$(readlink -f "/sys/block/$disk/device/driver" 2>/dev/null)" 2>/dev/null || true)
case $driver in virtio*) disk_kind="virtio block device" ;; *) disk_kind=${driver:-disk} ;; esac
{
  echo
  echo "Machine: $(nproc) CPUs ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1))," \
    "$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo) RAM, trees on" \
    "$(df --output=fstype "$data" | tail -1) on $disk ($disk_kind, rotational=$(cat "/sys/block/$disk/queue/rotational" 2>/dev/null || echo '?'))," \
    "Linux $(uname -r); warm cache; medians of $runs paired runs; cold rows medians of $cold_runs" \
    "($(date -u +%Y-%m-%d))."
} >>"$results"

[ -f "$out/probe_bench.md" ] && cat "$out/probe_bench.md" >>"$results" && rm -f "$out/probe_bench.md"
cat "$results"
[ "$smoke" = 1 ] && echo "smoke run passed" >&2
exit 0
