#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it.   fuzz/run.sh [SECONDS]   (default 60)
# Exits non-zero on a finding and prints the reproducer's bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBMP2GREY_FUZZ=ON -DBMP2GREY_TESTS=OFF >/dev/null
cmake --build "$build" -j --target fuzz_convert make_corpus >/dev/null

seeds=$build/seeds
corpus=$build/corpus
findings=$build/findings
mkdir -p "$seeds" "$corpus" "$findings"
"$build/fuzz/make_corpus" "$seeds" >/dev/null

status=0
"$build/fuzz/fuzz_convert" -max_total_time="$seconds" -dict=fuzz/bmp.dict -max_len=4096 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
  "$corpus" "$seeds" >"$build/fuzz.log" 2>&1 || status=$?
grep -E '^(stat::|Done )' "$build/fuzz.log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$build/fuzz.log"
  for f in "$findings"/*; do
    [ -f "$f" ] || continue
    echo "reproducer $f:"
    od -A d -t x1 -v "$f"
  done
  exit "$status"
fi
echo "no finding in ${seconds} s"
