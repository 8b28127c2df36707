#!/usr/bin/env bash
# make bench: times d88extract on a full disk side by side with tar and mcopy
# extracting the same 64 files, checks that all three write the same bytes,
# and reports memory, system calls and the bytes read from the image; then
# times a container of 64 disks, the crafted worst cases, and the growth of
# the cost with the size of a crafted image.
#
# Usage: bench/run.sh [BUILD_DIR]
# Environment: ROUNDS (default 15) rounds of RUNS (default 20) timed runs per
# command, WARMUP warm-up runs per round. ONLY=cli runs only the command
# line's part: everything but the two parts that follow. ONLY=collections
# runs only the last part but one: the README's recipe for a whole collection on 1,000 images, in
# images per second. ONLY=web runs only the browser edition's part: in
# Chromium, Firefox ESR and WebKit, the time from a dropped full disk to the
# finished table and map, the crafted images' longest main-thread task, time
# to the table and time from Cancel to a fresh worker, the time from the drop
# of a container of 48 images to its table, and the page's size (make web
# builds the page first), then the page on a collection of 500 full disks,
# in a folder and in one zip, against the README's recipe
# (ONLY=web-collection: that part alone).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
rounds=${ROUNDS:-15}
runs=${RUNS:-20}
warmup=${WARMUP:-5}
tool=$build/d88extract
out=$build/bench-out

# ---------------------------------------------------------------- tools
bash scripts/install-deps.sh bench
export MTOOLS_SKIP_CHECK=1

# ---------------------------------------------------------------- collections
# The README's recipe for a whole collection, taken from README.md as it
# stands, on 1,000 images (names linked to the sample disk), run with one
# process and with one per core in alternating rounds. Prints the images per
# second of each, from the median round, after checking that every image got
# its files.
src=$PWD
collection_rate() {
  local dir=$out/collection n=1000 rounds=${COLLECTION_ROUNDS:-3} i p r
  # One process, then one per core where there is more than one.
  local settings=(1)
  [ "$(nproc)" -gt 1 ] && settings+=("$(nproc)")
  rm -rf "$dir" && mkdir -p "$dir/bin" "$dir/one" "$dir/ref"
  sh "$src/scripts/collection-recipe.sh" "$src/README.md" >"$dir/recipe.sh"
  "$build/tests/make_sample_disk" "$dir/sample.d88"
  (cd "$dir/ref" && "$tool" ../sample.d88 >/dev/null)
  local per_image
  per_image=$(ls "$dir/ref/FILE" | wc -l)
  # The recipe runs d88extract from PATH and asks nproc how many to run at
  # once; for the one-process runs, an nproc that answers 1 comes first.
  ln -s "$tool" "$dir/bin/d88extract"
  printf '#!/bin/sh\necho 1\n' >"$dir/one/nproc"
  chmod +x "$dir/one/nproc"
  # The folder of images is made once; each run gets a copy of its links.
  mkdir "$dir/master"
  for ((i = 1; i <= n; i++)); do
    ln "$dir/sample.d88" "$dir/master/disk $i.d88"
  done

  echo "== Whole collections: the README's recipe on $n images, $rounds rounds"
  for ((r = 1; r <= rounds; r++)); do
    local line="round $r:"
    for p in "${settings[@]}"; do
      rm -rf "$dir/images" && cp -al "$dir/master" "$dir/images"
      local path="$dir/bin:$PATH" start end
      [ "$p" = 1 ] && path="$dir/one:$path"
      start=$(date +%s.%N)
      (cd "$dir/images" && PATH=$path sh "$dir/recipe.sh")
      end=$(date +%s.%N)
      local written
      written=$(find "$dir/images" -path '*/FILE/*' -type f | wc -l)
      if [ "$written" -ne $((n * per_image)) ]; then
        echo "FAIL: $written files written for $n images of $per_image files"
        exit 1
      fi
      awk -v s="$start" -v e="$end" 'BEGIN { print e - s }' >>"$dir/seconds.$p"
      line+=$(awk -v s="$start" -v e="$end" -v p="$p" 'BEGIN { printf " %d process%s %.2f s,", p, (p > 1 ? "es" : ""), e - s }')
    done
    echo "${line%,}"
  done
  for p in "${settings[@]}"; do
    sort -g "$dir/seconds.$p" | awk -v n="$n" -v p="$p" '{ v[NR] = $1 } END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%-36s %.0f images/s (%.2f s for %d images)\n",
        sprintf("collection, %d process%s", p, (p > 1 ? "es" : "")), n / m, m, n }'
  done
}
# ---------------------------------------------------------------- browser
# The browser edition in each engine (WEB_ENGINES, default all three), the
# page opened as a file: the median time from the dropped full disk to the
# finished table and map over WEB_ROUNDS drops; for the crafted images, the
# longest task on the page's thread, the time to the table, and from Cancel
# until the page takes a new image; the time to the table of a container of
# 48 images whose directories its list must not read; the view of the
# largest file the tool reads: from View to the view drawn, and the longest
# drawing of rows while it scrolls; and the page's size, raw and gzipped.
web_timing() {
  local dir=$out/web
  rm -rf "$dir" && mkdir -p "$dir"
  "$build/bench/make_bench_inputs" "$dir" >/dev/null
  echo "== Browser edition: the page opened as a file, in each engine"
  # From the sources, wherever the rest of the benchmark has moved to.
  NODE_PATH=/usr/share/nodejs node "$src/web/test/bench.mjs" "$src/build-web" "$dir" \
    "${WEB_ROUNDS:-21}"
}
# The page on a whole collection: 500 full disks in a folder and in one zip,
# in each engine, against the README's recipe with -P set to the page's
# number of workers; the browser's peak memory and the longest stall.
web_collection() {
  echo "== Browser edition: a collection of 500 full disks, in each engine"
  NODE_PATH=/usr/share/nodejs node "$src/web/test/collection_bench.mjs" "$src/build-web" "$out/web-collection" \
    "$out/web/full.d88" "$tool" "$src/scripts/collection-recipe.sh"
}
if [ "${ONLY:-}" = web ]; then
  web_timing
  echo
  web_collection
  exit 0
fi
if [ "${ONLY:-}" = web-collection ]; then
  # The inputs are written afresh, as web_timing writes them.
  rm -rf "$out/web" && mkdir -p "$out/web"
  "$build/bench/make_bench_inputs" "$out/web" >/dev/null
  web_collection
  exit 0
fi

if [ "${ONLY:-}" = collections ]; then
  collection_rate
  exit 0
fi

# ---------------------------------------------------------------- inputs
rm -rf "$out"
mkdir -p "$out/in" "$out/run"
in=$out/in
"$build/bench/make_bench_inputs" "$in"
(cd "$in/files" && tar -cf ../full.tar -- *)
mformat -i "$in/fat.img" -C -f 1200 ::
mcopy -i "$in/fat.img" "$in"/files/* ::
nfiles=$(ls "$in/files" | wc -l)

size_of() { stat -c %s "$1"; }

echo "== Machine"
echo "CPU:    $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "Kernel: $(uname -sr); $(. /etc/os-release && echo "$PRETTY_NAME")"
echo "Load:   $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Tools:  $(hyperfine --version), $(tar --version | head -1), $(mcopy --version | head -1)"
echo
echo "== Inputs"
printf '%-10s %10s bytes  %s\n' full.d88 "$(size_of "$in/full.d88")" "$nfiles files, 77x2x15x512"
printf '%-10s %10s bytes\n' full.tar "$(size_of "$in/full.tar")"
printf '%-10s %10s bytes  %s\n' fat.img "$(size_of "$in/fat.img")" "FAT12, mformat -f 1200"
printf '%-10s %10s bytes  %s\n' many.d88 "$(size_of "$in/many.d88")" "64 copies of full.d88"
printf '%-10s %10s bytes  %s\n' worst.d88 "$(size_of "$in/worst.d88")" "crafted longest walks"
printf '%-10s %10s bytes  %s\n' scattered-4m.d88 "$(size_of "$in/scattered-4m.d88")" \
  "crafted, every track walks to the end, sectors far apart"
for mib in 1 2 4 8 16; do
  printf '%-10s %10s bytes  %s\n' "walks-${mib}m.d88" "$(size_of "$in/walks-${mib}m.d88")" \
    "crafted, every track walks to the end"
done
echo

# ---------------------------------------------------------------- timing
# Times NAME PREPARE COMMAND triples with hyperfine in $rounds rounds, so that
# a change in the machine's load (other jobs share it) falls on every command
# alike, and prints each round's medians. Every run extracts into a fresh,
# empty directory: d88extract makes its own FILE, tar and mcopy get an empty
# one made for them.
time_rounds() {
  local tag=$1 args=() i
  shift
  while [ $# -gt 0 ]; do
    args+=(-n "$1" --prepare "$2" "$3")
    shift 3
  done
  for ((i = 1; i <= rounds; i++)); do
    # Its warnings about outliers are expected on a shared machine.
    if ! hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
      --export-csv "$out/$tag.$i.csv" "${args[@]}" 2>"$out/hyperfine.err"; then
      cat "$out/hyperfine.err" >&2
      exit 1
    fi
    awk -F, -v r="$i" 'NR > 1 { line = line sprintf(" %s %.3f ms", $1, $4 * 1000) }
      END { printf "round %d:%s\n", r, line }' "$out/$tag.$i.csv"
  done
}

# Median over the rounds of the medians of command NAME, in milliseconds,
# then the lowest and highest round median.
median_ms() {
  local tag=$1 name=$2
  cat "$out/$tag".*.csv | awk -F, -v n="$name" '$1 == n { print $4 * 1000 }' | sort -g |
    awk '{ v[NR] = $1 } END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

cd "$out/run"
echo "== Full disk: $rounds rounds of $runs runs per command, $warmup warm-up runs each"
time_rounds full \
  d88extract 'rm -rf FILE' "'$tool' '$in/full.d88'" \
  tar "sh -c 'rm -rf tar-out && mkdir tar-out'" "tar -xf '$in/full.tar' -C tar-out" \
  mcopy "sh -c 'rm -rf fat-out && mkdir fat-out'" "mcopy -i '$in/fat.img' -n ::* fat-out/"
echo

# Again over the files of an earlier run, as when a user extracts the same
# disk twice: d88extract finds each file already as it would write it and
# leaves it alone, while tar removes each old file before it writes the new
# one.
echo "== Full disk over the files of an earlier run: $rounds rounds of $runs runs per command"
"$tool" "$in/full.d88" >/dev/null
rm -rf tar-out && mkdir tar-out && tar -xf "$in/full.tar" -C tar-out
time_rounds rerun \
  d88extract true "'$tool' '$in/full.d88'" \
  tar true "tar -xf '$in/full.tar' -C tar-out"
echo

# The files left by the last timed run of each command.
echo "== Same files"
for dir in FILE tar-out fat-out; do
  if ! diff -r "$in/files" "$dir" >/dev/null; then
    echo "FAIL: $dir differs from the original files"
    diff -rq "$in/files" "$dir" || true
    exit 1
  fi
done
echo "d88extract, tar and mcopy all wrote the same $nfiles files, byte for byte."
echo

# "a / b" with the ratio, and whether it meets `target`.
ratio() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN {
  r = a / b; printf "%.2fx (target <= %.1fx: %s)", r, t, r <= t ? "met" : "MISSED" }'; }

read -r tool_ms tool_lo tool_hi < <(median_ms full d88extract)
read -r tar_ms tar_lo tar_hi < <(median_ms full tar)
read -r mcopy_ms mcopy_lo mcopy_hi < <(median_ms full mcopy)
read -r rerun_ms rerun_lo rerun_hi < <(median_ms rerun d88extract)
read -r tar_rerun_ms tar_rerun_lo tar_rerun_hi < <(median_ms rerun tar)

# ---------------------------------------------------------------- memory
peak_kb() {
  local dir=$1
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && /usr/bin/time -f %M -o ../rss "$@" >/dev/null)
  cat rss
}
tool_kb=$(peak_kb m1 "$tool" "$in/full.d88")
tar_kb=$(peak_kb m2 tar -xf "$in/full.tar")
mcopy_kb=$(peak_kb m3 mcopy -i "$in/fat.img" -n '::*' .)

# ---------------------------------------------------------------- system calls
count_calls() {
  local dir=$1 log=$2
  shift 2
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && strace -c -f -o "$log" "$@" >/dev/null)
}
count_calls s1 "$out/tool.strace" "$tool" "$in/full.d88"
count_calls s2 "$out/tar.strace" tar -xf "$in/full.tar"
count_calls s3 "$out/mcopy.strace" mcopy -i "$in/fat.img" -n '::*' .
# The second run in s1 finds the files of the first.
(cd s1 && strace -c -f -o "$out/rerun.strace" "$tool" "$in/full.d88" >/dev/null)
(cd s2 && strace -c -f -o "$out/tar-rerun.strace" tar -xf "$in/full.tar")
total_calls() { awk '$NF == "total" { print $4 }' "$1"; }
tool_calls=$(total_calls "$out/tool.strace")
tar_calls=$(total_calls "$out/tar.strace")
mcopy_calls=$(total_calls "$out/mcopy.strace")
rerun_calls=$(total_calls "$out/rerun.strace")
tar_rerun_calls=$(total_calls "$out/tar-rerun.strace")

echo "== System calls by kind (strace -c -f)"
printf '%-18s %10s %6s %6s\n' call d88extract tar mcopy
awk '
  FNR == 1 { file++ }
  $1 ~ /^[0-9.]+$/ && $NF != "total" { calls[$NF, file] = $4; names[$NF] = 1 }
  END {
    for (k in names) {
      printf "%-18s %10d %6d %6d\n", k, calls[k, 1], calls[k, 2], calls[k, 3]
    }
  }' "$out/tool.strace" "$out/tar.strace" "$out/mcopy.strace" | sort
printf '%-18s %10d %6d %6d\n' total "$tool_calls" "$tar_calls" "$mcopy_calls"
echo
echo "== System calls by kind over the files of an earlier run (strace -c -f)"
printf '%-18s %10s %6s\n' call d88extract tar
awk '
  FNR == 1 { file++ }
  $1 ~ /^[0-9.]+$/ && $NF != "total" { calls[$NF, file] = $4; names[$NF] = 1 }
  END {
    for (k in names) {
      printf "%-18s %10d %6d\n", k, calls[k, 1], calls[k, 2]
    }
  }' "$out/rerun.strace" "$out/tar-rerun.strace" | sort
printf '%-18s %10d %6d\n' total "$rerun_calls" "$tar_rerun_calls"
echo

# ---------------------------------------------------------------- bytes read
# Sum of what every read of the image's file descriptor returned.
bytes_read() {
  local image=$1 log=$out/reads.strace
  rm -rf b1 && mkdir b1
  (cd b1 && strace -f -y -e trace=read,pread64,readv,preadv -o "$log" "$tool" "$image" >/dev/null)
  awk -v img="$(basename "$image")>" 'index($0, img) && $NF ~ /^[0-9]+$/ { n++; s += $NF }
    END { printf "%.0f %d\n", s, n }' "$log"
}
read -r full_bytes full_reads < <(bytes_read "$in/full.d88")
full_size=$(size_of "$in/full.d88")

# ---------------------------------------------------------------- container
echo "== A container of 64 disks against its first disk alone"
time_rounds many \
  full.d88 'rm -rf FILE' "'$tool' '$in/full.d88'" \
  many.d88 'rm -rf FILE' "'$tool' '$in/many.d88'"
diff -r "$in/files" FILE >/dev/null || { echo "FAIL: many.d88 gave other files"; exit 1; }
read -r many_bytes many_reads < <(bytes_read "$in/many.d88")
read -r one_ms _ _ < <(median_ms many full.d88)
read -r many_ms _ _ < <(median_ms many many.d88)
echo

# ---------------------------------------------------------------- instructions
# Instruction counts do not depend on the load, unlike times.
instructions() {
  local dir=$1
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }')
}
echo "== Instructions, whole process (callgrind)"
printf '%-34s %12s\n' "d88extract full.d88" "$(instructions i1 "$tool" "$in/full.d88")"
printf '%-34s %12s\n' "tar -xf full.tar" "$(instructions i2 tar -xf "$in/full.tar")"
printf '%-34s %12s\n' "mcopy (every file)" "$(instructions i3 mcopy -i "$in/fat.img" -n '::*' .)"
printf '%-34s %12s\n' "d88extract many.d88" "$(instructions i4 "$tool" "$in/many.d88")"
printf '%-34s %12s  %s\n' "d88extract worst-one.d88" "$(instructions i5 "$tool" "$in/worst-one.d88")" \
  "(26 lookups on the longest walk)"
echo

# ---------------------------------------------------------------- worst cases
# Median wall time in seconds of `runs` runs of the tool on IMAGE, each in a
# fresh directory.
median_s() {
  local image=$1 runs=$2
  hyperfine -N --style none --warmup 1 --runs "$runs" --prepare 'rm -rf FILE' \
    --export-csv "$out/one.csv" "'$tool' '$image'" 2>"$out/hyperfine.err" >/dev/null ||
    { cat "$out/hyperfine.err" >&2; exit 1; }
  awk -F, 'NR == 2 { printf "%.3f\n", $4 }' "$out/one.csv"
}
# Peak resident memory of one run, in KiB.
peak_rss() { peak_kb r1 "$tool" "$1"; }
target() { awk -v v="$1" -v t="$2" 'BEGIN { printf "target <= %s: %s", t, v <= t ? "met" : "MISSED" }'; }

# Runs the tool on IMAGE, whose 64 directory entries each claim the whole
# disk, and prints "files distinct verdict": it must list the 64 entries,
# report no failure and write 64 files of 1,182,720 bytes, all the same.
whole_disk_files() {
  local image=$1 verdict=met i
  rm -rf w && mkdir w
  (cd w && "$tool" "$image" >../whole.listing 2>../whole.err)
  for i in $(seq -w 0 63); do
    printf 'DATA%s.BIN    trk=0    sec= 1  size=120c00\n' "$i"
  done | cmp -s - whole.listing || verdict=MISSED
  [ ! -s whole.err ] || verdict=MISSED
  local files distinct
  files=$(ls w/FILE | wc -l)
  distinct=$(cd w/FILE && cksum -- * | awk '{ print $1, $2 }' | sort -u | wc -l)
  [ "$files" -eq 64 ] && [ "$distinct" -eq 1 ] || verdict=MISSED
  [ "$(stat -c %s w/FILE/DATA00.BIN)" -eq 1182720 ] || verdict=MISSED
  echo "$files $distinct $verdict"
}

echo "== Crafted worst cases"
# worst.d88: every lookup would walk 65,520 to 65,534 records if each were
# answered by a walk of its own.
read -r w_files w_distinct w_ok < <(whole_disk_files "$in/worst.d88")
w_s=$(median_s "$in/worst.d88" 10)
w_kb=$(peak_rss "$in/worst.d88")
worst_line="$w_s s median wall ($(target "$w_s" 0.5)), peak RSS $w_kb KiB, $w_files files, $w_distinct distinct content, listing and files as expected: $w_ok"
# scattered-4m.d88: every track's walk runs to the end of the 4 MiB file,
# and every sector's data lies far from the one read before it.
read -r s_files s_distinct s_ok < <(whole_disk_files "$in/scattered-4m.d88")
s_s=$(median_s "$in/scattered-4m.d88" 10)
s_kb=$(peak_rss "$in/scattered-4m.d88")
scattered_line="$s_s s median wall ($(target "$s_s" 1.0)), peak RSS $s_kb KiB, $s_files files, $s_distinct distinct content, listing and files as expected: $s_ok"
# walks-4m.d88: every track's walk runs to the end of the 4 MiB file, and
# every lookup the tool makes succeeds.
rm -rf w && mkdir w
(cd w && "$tool" "$in/walks-4m.d88" >/dev/null 2>../walks.err)
l_files=$(ls w/FILE | wc -l)
l_ok=met
[ ! -s walks.err ] && [ "$l_files" -eq 64 ] || l_ok=MISSED
l_s=$(median_s "$in/walks-4m.d88" 10)
l_kb=$(peak_rss "$in/walks-4m.d88")
walks_line="$l_s s median wall ($(target "$l_s" 1.0)), peak RSS $l_kb KiB, $l_files files, every file extracted: $l_ok"
printf '%-36s %s\n' "worst.d88 (4.17 MB)" "$worst_line"
printf '%-36s %s\n' "scattered-4m.d88" "$scattered_line"
printf '%-36s %s\n' "walks-4m.d88" "$walks_line"
echo

# ---------------------------------------------------------------- growth
# The same crafted shape at 1 to 16 MiB. Its fixed part (the directory and
# the sectors the files use, 0.26 MiB) is walked too, so the cost is linear
# when what each added MiB costs stays the same from one size to the next.
echo "== Growth: crafted images where every track walks to the end"
printf '%-14s %8s %14s %14s %9s %16s %16s\n' image "wall s" instructions "bytes read" "RSS KiB" \
  "instr/added MiB" "bytes/added MiB"
growth=$out/growth.txt
: >"$growth"
for mib in 1 2 4 8 16; do
  image=$in/walks-${mib}m.d88
  g_s=$(median_s "$image" 5)
  g_i=$(instructions g1 "$tool" "$image")
  read -r g_b _ < <(bytes_read "$image")
  g_kb=$(peak_rss "$image")
  echo "$mib $g_s $g_i $g_b $g_kb" >>"$growth"
done
awk '{
  added_i = NR > 1 ? sprintf("%.0f", ($3 - i) / ($1 - m)) : "-"
  added_b = NR > 1 ? sprintf("%.0f", ($4 - b) / ($1 - m)) : "-"
  printf "%-14s %8.3f %14.0f %14.0f %9d %16s %16s\n", "walks-" $1 "m.d88", $2, $3, $4, $5, added_i, added_b
  m = $1; i = $3; b = $4 }' "$growth"
# Times vary with the load, so they are shown, not checked.
growth_line=$(awk '{
    if (NR > 1) {
      ai = ($3 - i) / ($1 - m); ab = ($4 - b) / ($1 - m)
      if (NR == 2 || ai < lo_i) lo_i = ai; if (ai > hi_i) hi_i = ai
      if (NR == 2 || ab < lo_b) lo_b = ab; if (ab > hi_b) hi_b = ab
    }
    m = $1; i = $3; b = $4; k = $5 > k ? $5 : k }
  END { ri = hi_i / lo_i; rb = hi_b / lo_b
    printf "cost of an added MiB, highest / lowest: instructions %.2fx, bytes read %.2fx (linear, target <= 1.25x: %s); peak RSS %d KiB (target <= 4096: %s)",
      ri, rb, ri <= 1.25 && rb <= 1.25 ? "met" : "MISSED", k, k <= 4096 ? "met" : "MISSED" }' "$growth")
echo "$growth_line"
echo

# ---------------------------------------------------------------- summary
echo "== Summary (median of the round medians, lowest..highest round;" \
  "load now $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-36s %s\n' "d88extract full.d88" "$tool_ms ms ($tool_lo..$tool_hi)"
printf '%-36s %s\n' "tar -xf full.tar" "$tar_ms ms ($tar_lo..$tar_hi)"
printf '%-36s %s\n' "mcopy (every file)" "$mcopy_ms ms ($mcopy_lo..$mcopy_hi)"
printf '%-36s %s\n' "time, d88extract / tar" "$(ratio "$tool_ms" "$tar_ms" 0.8)"
printf '%-36s %s\n' "time, d88extract / mcopy" "$(ratio "$tool_ms" "$mcopy_ms" 1.0)"
printf '%-36s %s\n' "re-run, d88extract" "$rerun_ms ms ($rerun_lo..$rerun_hi)"
printf '%-36s %s\n' "re-run, tar -xf full.tar" "$tar_rerun_ms ms ($tar_rerun_lo..$tar_rerun_hi)"
printf '%-36s %s\n' "time re-run, d88extract / tar" "$(ratio "$rerun_ms" "$tar_rerun_ms" 1.0)"
printf '%-36s %s\n' "system calls, d88extract / tar" \
  "$tool_calls / $tar_calls = $(ratio "$tool_calls" "$tar_calls" 1.0)"
printf '%-36s %s\n' "system calls, fresh FILE" \
  "$tool_calls ($(target "$tool_calls" 356))"
printf '%-36s %s\n' "system calls, re-run" \
  "$rerun_calls ($(target "$rerun_calls" 540)), tar $tar_rerun_calls"
printf '%-36s %s\n' "bytes read / image size" \
  "$full_bytes / $full_size in $full_reads reads = $(ratio "$full_bytes" "$full_size" 1.2)"
printf '%-36s %s\n' "peak RSS (KiB)" \
  "d88extract $tool_kb, tar $tar_kb, mcopy $mcopy_kb ($(awk -v k="$tool_kb" 'BEGIN {
    print k <= 4096 ? "target <= 4096: met" : "target <= 4096: MISSED" }'))"
printf '%-36s %s\n' "64-disk container / one disk" \
  "$many_ms / $one_ms ms = $(awk -v a="$many_ms" -v b="$one_ms" 'BEGIN { printf "%.2fx", a / b }'), $many_bytes bytes in $many_reads reads"
printf '%-36s %s\n' "worst.d88 (4.17 MB)" "$worst_line"
printf '%-36s %s\n' "scattered-4m.d88" "$scattered_line"
printf '%-36s %s\n' "walks-4m.d88" "$walks_line"
printf '%-36s %s\n' "growth 1..16 MiB" "$growth_line"
if [ "${ONLY:-}" = cli ]; then
  exit 0
fi

echo
collection_rate
echo
web_timing
echo
web_collection
