#!/usr/bin/env bash
# The compressed plane class by class, on a varied set of pictures (a picture script's photos/
# and drawn/ folders), against lz4 -12, zstd -19 and xz -9e on the plain plane's bytes and
# JBIG1 (jbigkit's pbmtojbg -q, the bilevel standard's reference coder, sequential) on the two bilevel masks
# that make the three levels (dark, and not light): photographs dithered each way at 296 x 128
# and 800 x 480 (cover), the drawn classes at their panel's size with the default dither, and
# noise. Prints each class's geometric means and the compressed array over xz's and JBIG1's,
# and the adapting plane's (bmp2grey-unit --adaptive, in 512 bytes of RAM and in 2048) over
# JBIG1's.
#   bench/compress_classes.sh PICTURES_DIR [BUILD]   (default build; needs ImageMagick, lz4,
#                                                     zstd, xz and jbigkit-bin)
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=${1:?usage: bench/compress_classes.sh PICTURES_DIR [BUILD]}
build=${2:-build}
for tool in convert lz4 zstd xz pbmtojbg; do
  command -v "$tool" >/dev/null || {
    echo "$tool not found (apt-get install imagemagick lz4 zstd xz-utils jbigkit-bin)"; exit 0; }
done
if [ ! -d "$pictures/photos" ] || [ ! -d "$pictures/drawn" ]; then
  echo "no pictures in $pictures (lay them first): skipped"; exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-compress-classes-XXXXXX")
trap 'rm -rf "$work"' EXIT
top=$PWD

plane() { # the plain plane's bytes of a source bmp2grey wrote: the array's, not the comment's
  sed -n '/PROGMEM =/,$p' "$1" | grep -o '0x[0-9A-F][0-9A-F]' | sed 's/0x//' | xxd -r -p
}
# One prepared panel: its class and the six sizes, a line in $work/rows.
measure() { # CLASS BMP
  local class=$1 bmp=$2
  (cd "$work" && "$top/$build/bmp2grey" "$bmp" p_grey.c >/dev/null)
  "$build/bmp2grey-unit" --compress "$work/p_grey.c" p.bmp "$work/p.h" "$work/p.c" 2>/dev/null
  plane "$work/p_grey.c" > "$work/p.plane"
  local plain compressed l z x j a a2
  plain=$(stat -c %s "$work/p.plane")
  compressed=$(grep -o '_z\[[0-9]*\]' "$work/p.c" | tr -dc 0-9 || true)
  compressed=${compressed:-$plain} # kept plain: compressed, it would have been no smaller
  # The adapting plane, in the default 512 bytes of RAM and in 2048, the most it can use.
  "$build/bmp2grey-unit" --adaptive "$work/p_grey.c" p.bmp "$work/p.h" "$work/p.c" 2>/dev/null
  a=$(grep -o '_z\[[0-9]*\]' "$work/p.c" | tr -dc 0-9 || true)
  a=${a:-$plain}
  "$build/bmp2grey-unit" --adaptive-ram 2048 "$work/p_grey.c" p.bmp "$work/p.h" "$work/p.c" \
    2>/dev/null
  a2=$(grep -o '_z\[[0-9]*\]' "$work/p.c" | tr -dc 0-9 || true)
  a2=${a2:-$plain}
  l=$(lz4 -12 -c "$work/p.plane" | wc -c)
  z=$(zstd -19 -c -q "$work/p.plane" | wc -c)
  x=$(xz -9e -c "$work/p.plane" | wc -c)
  # The dark mask (black) and the not-light one (black or grey), each a bilevel picture.
  convert "$work/$bmp" -colorspace Gray -threshold 25% "$work/dark.pbm"
  convert "$work/$bmp" -colorspace Gray -threshold 75% "$work/unlit.pbm"
  j=$(( $(pbmtojbg -q "$work/dark.pbm" | wc -c) + $(pbmtojbg -q "$work/unlit.pbm" | wc -c) ))
  echo "$class $plain $compressed $l $z $x $j $a $a2" >> "$work/rows"
}

for f in "$pictures"/photos/*; do
  case "$(basename "$f")" in bw_text.png|checker_bilevel.png) continue ;; esac
  for dither in fs atkinson bayer; do
    for size in 296x128 800x480; do
      "$build/bmp2grey-prepare" --size "$size" --fit cover --dither "$dither" "$f" "$work/p.bmp"
      measure "photo-$dither" p.bmp
    done
  done
done
for f in "$pictures"/drawn/*.png; do
  name=$(basename "$f" .png)
  "$build/bmp2grey-prepare" --size "${name##*_}" "$f" "$work/p.bmp"
  measure "${name%_*}" p.bmp
done
for size in 296x128 800x480; do
  # One thread: ImageMagick's threads each start the generator from the seed, which repeats
  # the noise across the picture (xz halves a "random" picture made on many).
  MAGICK_THREAD_LIMIT=1 convert -size "$size" xc:gray50 -seed 7 -attenuate 2 +noise Random \
    "$work/noise.png"
  "$build/bmp2grey-prepare" --size "$size" "$work/noise.png" "$work/p.bmp"
  measure noise p.bmp
done

printf '%-16s %3s %8s %10s %8s %8s %8s %8s %8s %8s %6s %8s %6s %6s\n' class n plain compressed \
  lz4 zstd xz jbig1 adapt adapt2k "c/xz" "c/jbig1" "a/jbig" "a2/jbig"
awk '{ n[$1]++; for (i = 2; i <= 9; ++i) s[$1, i] += log($i); all++;
       for (i = 2; i <= 9; ++i) t[i] += log($i) }
     function row(name, count, v) {
       printf "%-16s %3d", name, count;
       for (i = 2; i <= 9; ++i) printf " %8.0f", exp(v[i] / count);
       printf " %6.2f %8.2f %6.2f %6.2f\n", exp((v[3] - v[6]) / count), exp((v[3] - v[7]) / count),
         exp((v[8] - v[7]) / count), exp((v[9] - v[7]) / count) }
     END {
       for (c in n) { for (i = 2; i <= 9; ++i) v[i] = s[c, i]; row(c, n[c], v) }
       row("all", all, t) }' "$work/rows" |
  sort
