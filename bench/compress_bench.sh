#!/usr/bin/env bash
# The compressed plane against general-purpose compressors on the plain plane's bytes: for a
# dithered photo, a scanned page, text and a user interface, at 296 x 128 and 800 x 480, the
# bytes of the plain array, of bmp2grey-unit --compress's array, and of lz4 -12, zstd -19 and
# xz -9e; then each size's geometric mean over the four.
#   bench/compress_bench.sh [BUILD]   (default build-bench; needs ImageMagick, lz4, zstd, xz)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
for tool in convert lz4 zstd xz; do
  command -v "$tool" >/dev/null || { echo "$tool not found (apt-get install imagemagick lz4 zstd xz-utils)"; exit 0; }
done
if [ ! -x "$build/bmp2grey-unit" ] || [ ! -x "$build/bmp2grey-prepare" ]; then
  cmake --preset bench >/dev/null && cmake --build --preset bench -j >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-compress-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The pictures: the shipped photo; a page of this README as text, and as a scan (blurred, a
# little noise, dithered like a photo); a user interface of flat panels, lines and a disc.
sed -n '1,40p' README.md | tr -d '`*|' | fold -w 70 | head -34 > "$work/page.txt"
convert -size 1600x960 xc:white -fill black -pointsize 26 -annotate +40+50 "$(cat "$work/page.txt")" \
  "$work/text.png"
convert "$work/text.png" -blur 0x1.2 -attenuate 0.4 +noise Gaussian "$work/scan.png"
convert -size 1600x960 xc:white -fill 'rgb(128,128,128)' -draw 'rectangle 40,40 760,400' \
  -fill black -draw 'rectangle 840,40 1560,400' -draw 'roundrectangle 40,460 760,560 20,20' \
  -fill 'rgb(128,128,128)' -draw 'circle 1200,700 1200,900' -stroke black -strokewidth 6 \
  -draw 'line 40,920 1560,620' "$work/ui.png"
cp examples/photo.png "$work/photo.png"

plane() { # the plain plane's bytes of a source bmp2grey wrote: the array's, not the comment's
  sed -n '/PROGMEM =/,$p' "$1" | grep -o '0x[0-9A-F][0-9A-F]' | sed 's/0x//' | xxd -r -p
}
printf '%-8s %-8s %8s %10s %8s %8s %8s\n' size picture plain compressed lz4 zstd xz
for size in 296x128 800x480; do
  logs=""
  for kind in photo scan text ui; do
    dither=fs
    case $kind in text|ui) dither=none ;; esac
    "$build/bmp2grey-prepare" --size "$size" --fit cover --dither "$dither" "$work/$kind.png" \
      "$work/$kind.bmp"
    (cd "$work" && "$OLDPWD/$build/bmp2grey" "$kind.bmp" "${kind}_grey.c" >/dev/null)
    "$build/bmp2grey-unit" --compress "$work/${kind}_grey.c" "$kind.bmp" "$work/$kind.h" \
      "$work/$kind.c"
    plane "$work/${kind}_grey.c" > "$work/$kind.plane"
    plain=$(stat -c %s "$work/$kind.plane")
    compressed=$(grep -o '_z\[[0-9]*\]' "$work/$kind.c" | tr -dc 0-9)
    compressed=${compressed:-plain} # kept plain: compressed, it would be no smaller
    l=$(lz4 -12 -c "$work/$kind.plane" | wc -c)
    z=$(zstd -19 -c -q "$work/$kind.plane" | wc -c)
    x=$(xz -9e -c "$work/$kind.plane" | wc -c)
    printf '%-8s %-8s %8d %10d %8d %8d %8d\n' "$size" "$kind" "$plain" "$compressed" "$l" "$z" "$x"
    logs="$logs $compressed $l $z $x"
  done
  echo "$logs" | awk -v size="$size" '{ for (i = 1; i <= NF; ++i) s[(i - 1) % 4] += log($i);
    printf "%-8s %-8s %8s %10.0f %8.0f %8.0f %8.0f   (geometric means)\n", size, "mean", "",
      exp(s[0] / 4), exp(s[1] / 4), exp(s[2] / 4), exp(s[3] / 4) }'
done
