#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them.
#   fuzz/run.sh [SECONDS] [TARGET]   (default 60 s each; TARGET: convert, reader, prepare, rows,
#                                     compress or all)
# Exits non-zero on a finding and prints the reproducer's bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
which=${2:-all}
build=build-fuzz

cmake --preset fuzz >/dev/null
cmake --build "$build" -j --target fuzz_convert fuzz_reader fuzz_prepare fuzz_rows fuzz_compress \
  make_corpus >/dev/null

mkdir -p "$build/seeds-convert" "$build/seeds-reader" "$build/seeds-prepare" "$build/seeds-rows" \
  "$build/seeds-compress"
printf '\x25\x07\x01' > "$build/seeds-rows/seed"
printf '\x25\x07\x00\x01\x02\x01\x00' > "$build/seeds-compress/seed"
"$build/fuzz/make_corpus" "$build/seeds-convert" "$build/seeds-reader" >/dev/null
# The preparing front starts from the BMP seeds and a small picture in each other format,
# where ImageMagick is there to make them.
cp "$build/seeds-convert"/* "$build/seeds-prepare/"
if command -v convert >/dev/null; then
  for seed in "png:seed.png" "png:seed-grey.png -colorspace Gray" "png:seed-alpha.png -alpha set" \
              "jpeg:seed.jpg" "jpeg:seed-progressive.jpg -interlace Plane" "gif:seed.gif" \
              "webp:seed.webp" "png:seed-interlaced.png -interlace PNG"; do
    name=${seed#*:}; extra=${name#* }; [ "$extra" = "$name" ] && extra=""; name=${name%% *}
    # shellcheck disable=SC2086
    convert -size 13x7 gradient:white-navy $extra "$build/seeds-prepare/$name" 2>/dev/null || true
  done
fi

run_target() {
  local name=$1 dict=$2 rss=$3
  local corpus=$build/corpus-$name findings=$build/findings-$name log=$build/fuzz-$name.log
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$name for ${seconds} s"
  local status=0
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" ${dict:+-dict="$dict"} -max_len=4096 \
    -rss_limit_mb="$rss" -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$build/seeds-$name" >"$log" 2>&1 || status=$?
  grep -E '^(stat::|Done )' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    for f in "$findings"/*; do
      [ -f "$f" ] || continue
      echo "reproducer $f:"
      od -A d -t x1 -v "$f"
    done
    exit "$status"
  fi
  echo "no finding in ${seconds} s"
}

# The converter and the reader hold what their input holds; preparing is held to 56 MiB and
# 64 bytes for each byte of its input (4 KiB at most here): with the sanitizers' own costs,
# 384 MiB is far above what a well-behaved run needs and far below a picture that a few
# bytes could claim (a 16384 x 16384 canvas is a GiB). Its kept findings are replayed by
# ctest (prepare.FuzzRegressions).
if [ "$which" = convert ] || [ "$which" = all ]; then run_target convert fuzz/bmp.dict 2048; fi
if [ "$which" = reader ] || [ "$which" = all ]; then run_target reader fuzz/source.dict 2048; fi
if [ "$which" = prepare ] || [ "$which" = all ]; then
  cp fuzz/regressions/prepare/* "$build/seeds-prepare/"
  ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32} run_target prepare fuzz/bmp.dict 384
fi
if [ "$which" = rows ] || [ "$which" = all ]; then run_target rows "" 2048; fi
if [ "$which" = compress ] || [ "$which" = all ]; then run_target compress "" 2048; fi
