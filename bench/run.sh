#!/usr/bin/env bash
# Measures the converter against the floor of its own file work on a big picture.
#   bench/run.sh [PAIRS]   (default 15 pairs of runs)
# Prints each pair's wall times, the median ratio converter / move_bytes, and the converter's
# peak resident memory. Needs /usr/bin/time (Debian: time).
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-15}
build=build-bench
work=$build/bench-work
width=8192
height=8192

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j --target bmp2grey move_bytes make_picture writer_bench >/dev/null
mkdir -p "$work"
picture=$work/big.bmp
[ -f "$picture" ] || "$build/bench/make_picture" "$picture" "$width" "$height"

# One run first: warms the page cache and gives the size of the real output.
"$build/bmp2grey" "$picture" "$work/tool.c" >/dev/null
output_bytes=$(stat -c %s "$work/tool.c")

now() { date +%s%N; }
ratios=()
tool_times=()
move_times=()
for ((i = 1; i <= pairs; i++)); do
  # Each writes a new file: truncating the previous run's output costs a flush at close
  # that depends on the disk's state more than on the program.
  rm -f "$work/tool.c" "$work/move.out"
  t0=$(now); "$build/bmp2grey" "$picture" "$work/tool.c" >/dev/null; t1=$(now)
  "$build/bench/move_bytes" "$picture" "$work/move.out" "$output_bytes"; t2=$(now)
  tool_ms=$(( (t1 - t0) / 1000000 )); move_ms=$(( (t2 - t1) / 1000000 ))
  ratio=$(awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN { printf "%.3f", a / b }')
  ratios+=("$ratio")
  tool_times+=("$tool_ms")
  move_times+=("$move_ms")
  echo "pair $i: bmp2grey ${tool_ms} ms, move_bytes ${move_ms} ms, ratio $ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "picture: ${width} x ${height}, $(stat -c %s "$picture") bytes in, $output_bytes bytes out"
echo "median ratio bmp2grey / move_bytes: $median"
# Most of both runs is kernel time (page faults, copies, page cache), which a shared machine
# disturbs: the ratio of the fastest runs is the steadier figure.
tool_min=$(printf '%s\n' "${tool_times[@]}" | sort -n | head -n 1)
move_min=$(printf '%s\n' "${move_times[@]}" | sort -n | head -n 1)
echo "fastest runs: bmp2grey ${tool_min} ms, move_bytes ${move_min} ms, ratio $(awk -v a="$tool_min" -v b="$move_min" 'BEGIN { printf "%.3f", a / b }')"

rss_kb=$(/usr/bin/time -f %M "$build/bmp2grey" "$picture" "$work/tool.c" 2>&1 >/dev/null | tail -n 1)
block_kb=$(( ($(stat -c %s "$picture") - 54) / 1024 ))
echo "bmp2grey peak RSS: ${rss_kb} KiB (pixel block ${block_kb} KiB, $(( rss_kb - block_kb )) KiB beyond it)"
