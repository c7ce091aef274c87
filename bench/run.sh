#!/usr/bin/env bash
# Measures the converter against the floor of its own file work on a big picture.
#   bench/run.sh [PAIRS]   (default 15 rounds)
# Each round runs bmp2grey (pixel block in huge pages), move_bytes and bmp2grey built without
# huge pages, each writing a new file. Prints each round's wall times, the median ratios to
# move_bytes, the ratios of the fastest runs, both builds' peak resident memory and, where
# valgrind is installed, instructions per pixel on a panel-sized picture. Needs /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-15}
build=build-bench
plain_build=build-bench-no-huge-pages
work=$build/bench-work
width=8192
height=8192

for preset in bench bench-no-huge-pages; do
  cmake --preset "$preset" >/dev/null
done
cmake --build "$build" -j --target bmp2grey move_bytes make_picture writer_bench >/dev/null
cmake --build "$plain_build" -j --target bmp2grey >/dev/null
tool=$build/bmp2grey
plain_tool=$plain_build/bmp2grey
mkdir -p "$work"
picture=$work/big.bmp
[ -f "$picture" ] || "$build/bench/make_picture" "$picture" "$width" "$height"

# One run first: warms the page cache and gives the size of the real output.
"$tool" "$picture" "$work/tool.c" >/dev/null
output_bytes=$(stat -c %s "$work/tool.c")

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
huge_ratios=(); plain_ratios=(); huge_times=(); plain_times=(); move_times=()
for ((i = 1; i <= pairs; i++)); do
  # Each writes a new file: truncating the previous run's output costs a flush at close
  # that depends on the disk's state more than on the program.
  rm -f "$work/tool.c" "$work/plain.c" "$work/move.out"
  t0=$(now); "$tool" "$picture" "$work/tool.c" >/dev/null; t1=$(now)
  "$build/bench/move_bytes" "$picture" "$work/move.out" "$output_bytes"; t2=$(now)
  "$plain_tool" "$picture" "$work/plain.c" >/dev/null; t3=$(now)
  huge_ratios+=("$(ratio $((t1 - t0)) $((t2 - t1)))")
  plain_ratios+=("$(ratio $((t3 - t2)) $((t2 - t1)))")
  huge_times+=("$(ms "$t0" "$t1")"); move_times+=("$(ms "$t1" "$t2")"); plain_times+=("$(ms "$t2" "$t3")")
  echo "round $i: bmp2grey ${huge_times[-1]} ms, move_bytes ${move_times[-1]} ms," \
       "bmp2grey without huge pages ${plain_times[-1]} ms"
done
cmp -s "$work/tool.c" "$work/plain.c" || { echo "the two builds wrote different text" >&2; exit 1; }
echo "picture: ${width} x ${height}, $(stat -c %s "$picture") bytes in, $output_bytes bytes out"
echo "median ratio bmp2grey / move_bytes: $(printf '%s\n' "${huge_ratios[@]}" | median) (huge pages)," \
     "$(printf '%s\n' "${plain_ratios[@]}" | median) (without)"
# Most of every run is kernel time (page faults, copies, page cache), which a shared machine
# disturbs: the ratio of the fastest runs is the steadier figure.
fastest() { printf '%s\n' "$@" | sort -n | head -n 1; }
move_min=$(fastest "${move_times[@]}")
echo "fastest runs: move_bytes ${move_min} ms; bmp2grey $(fastest "${huge_times[@]}") ms" \
     "(ratio $(ratio "$(fastest "${huge_times[@]}")" "$move_min")), without huge pages" \
     "$(fastest "${plain_times[@]}") ms (ratio $(ratio "$(fastest "${plain_times[@]}")" "$move_min"))"

block_kb=$(( ($(stat -c %s "$picture") - 54) / 1024 ))
for t in "$tool" "$plain_tool"; do
  rss_kb=$(/usr/bin/time -f %M "$t" "$picture" "$work/tool.c" 2>&1 >/dev/null | tail -n 1)
  echo "$t peak RSS: ${rss_kb} KiB (pixel block ${block_kb} KiB, $(( rss_kb - block_kb )) KiB beyond it)"
done

if command -v valgrind >/dev/null; then
  panel=$work/panel.bmp
  [ -f "$panel" ] || "$build/bench/make_picture" "$panel" 800 480
  instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" "$panel" "$work/panel.c" 2>&1 >/dev/null |
                 awk '/Collected/ { print $NF }')
  echo "instructions for 800 x 480 (start-up and dynamic linking included): $instructions," \
       "$(awk -v n="$instructions" 'BEGIN { printf "%.1f", n / 384000 }') per pixel"
fi
