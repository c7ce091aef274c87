#!/usr/bin/env bash
# bmp2grey-prepare on JPEGs against libjpeg's own decoding of them and against ImageMagick's
# recipe (the one bench/prepare_bench.sh times), on the photographs of a picture set
# (../shared/tools/make-pictures.sh DIR lays one), each made again as a camera would write it:
#   - a 4000 x 3000 baseline JPEG to 800 x 480, against `djpeg -scale 1/4` (the scale prepare
#     decodes it at), side by side in turns: the median of 9 pairs' ratios, each pair one run
#     of each;
#   - an 8000 x 6000 progressive JPEG to 800 x 480, against `djpeg -scale 1/8` and the recipe:
#     time ratios (median of 3 pairs; djpeg's own over the recipe's too, the least prepare
#     could take while libjpeg decodes every scan) and the peak resident memory of each;
#   - the peak memory of one progressive JPEG at 4000 x 3000, 8000 x 6000 and 16000 x 12000,
#     prepare's beside djpeg's: libjpeg holds the whole picture's coefficients, and what
#     prepare adds must not grow with the picture.
#   bench/jpeg_bench.sh DIR [BUILD]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?usage: bench/jpeg_bench.sh DIR [BUILD]   (DIR laid by make-pictures.sh)}
build=${2:-build-bench}
for tool in convert djpeg bc; do
  command -v "$tool" >/dev/null || { echo "no $tool (apt-get install imagemagick libjpeg-turbo-progs bc): skipped"; exit 0; }
done
if [ ! -x "$build/bmp2grey-prepare" ]; then
  cmake --preset bench >/dev/null && cmake --build --preset bench -j >/dev/null
fi
prepare=$build/bmp2grey-prepare
# The photographs of the set that are large enough to stand for a camera's (the wallpapers).
photos=()
for p in "$dir"/photos/*; do
  [ -f "$p" ] || continue
  w=$(identify -format '%w' "$p" 2>/dev/null || echo 0)
  [ "$w" -ge 2000 ] && photos+=("$p")
done
if [ ${#photos[@]} -eq 0 ]; then
  echo "no photographs of 2000 pixels or wider in $dir/photos (make-pictures.sh DIR lays them): skipped"; exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-jpeg-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

convert xc:black xc:'rgb(128,128,128)' xc:white +append "$work/three-levels.png"
cat > "$work/recipe" <<RECIPE
#!/bin/sh
exec convert "\$1" -resize 800x480 -background white -gravity center -extent 800x480 \\
  -dither FloydSteinberg -remap "$work/three-levels.png" "BMP3:\$2"
RECIPE
chmod +x "$work/recipe"

# A JPEG of WxH from a photograph, as prepare_bench.sh makes its own: filled and cut to the
# size, quality 92; extra options (-interlace JPEG) after.
make_jpeg() {
  local from=$1 size=$2 out=$3; shift 3
  convert "$from" -resize "$size^" -gravity center -extent "$size" -quality 92 "$@" "$out"
}
# Wall seconds and peak KiB of one run of the command held in the array named $1: the
# seconds from the shell's clock to the microsecond (time's own are in hundredths, coarser
# than a 20 ms run), time and its fork counted alike for every command.
run_once() {
  local -n command=$1
  local t0=$EPOCHREALTIME t1
  /usr/bin/time -f "%M" -o "$work/time" "${command[@]}" >/dev/null 2>&1
  t1=$EPOCHREALTIME
  echo "$(printf '%.3f' "$(echo "$t1 - $t0" | bc -l)") $(cat "$work/time")"
}
# The median over N pairs of A's wall time over B's, A and B (arrays, by name) run in turns.
ratio_of_pairs() {
  local n=$1 a=$2 b=$3 ratios=() ta tb
  for _ in $(seq "$n"); do
    read -r ta _ < <(run_once "$a")
    read -r tb _ < <(run_once "$b")
    ratios+=("$(echo "$ta / $tb" | bc -l)")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(((n + 1) / 2))p" | xargs printf '%.3f'
}

echo "== baseline 4000 x 3000 JPEG to 800 x 480: prepare's time over djpeg -scale 1/4's (median of 9 pairs);"
echo "   the BMP written to a file, to standard output (/dev/null, where djpeg writes), and to a"
echo "   file with --dither fs (a photograph's dither, where the default takes a picture for a drawing)"
for p in "${photos[@]}"; do
  name=$(basename "${p%.*}")
  make_jpeg "$p" 4000x3000 "$work/$name.jpg"
  ours=("$prepare" --size 800x480 "$work/$name.jpg" "$work/p.bmp")
  ours_out=("$prepare" --size 800x480 "$work/$name.jpg" -)
  ours_fs=("$prepare" --size 800x480 --dither fs "$work/$name.jpg" "$work/p.bmp")
  theirs=(djpeg -scale 1/4 -outfile /dev/null "$work/$name.jpg")
  read -r t_ours _ < <(run_once ours)
  read -r t_djpeg _ < <(run_once theirs)
  echo "$name: $(ratio_of_pairs 9 ours theirs), to standard output $(ratio_of_pairs 9 ours_out theirs)," \
       "--dither fs $(ratio_of_pairs 9 ours_fs theirs)" \
       "(one run: prepare $t_ours s, djpeg $t_djpeg s)"
done

echo "== progressive 8000 x 6000 JPEG to 800 x 480: time over djpeg -scale 1/8's and the recipe's (median of 3 pairs), peak memory"
for p in "${photos[@]}"; do
  name=$(basename "${p%.*}")
  make_jpeg "$p" 8000x6000 "$work/$name-p.jpg" -interlace JPEG
  ours=("$prepare" --size 800x480 "$work/$name-p.jpg" "$work/p.bmp")
  djpeg8=(djpeg -scale 1/8 -outfile /dev/null "$work/$name-p.jpg")
  recipe=("$work/recipe" "$work/$name-p.jpg" "$work/m.bmp")
  read -r t_ours m_ours < <(run_once ours)
  read -r t_djpeg m_djpeg < <(run_once djpeg8)
  read -r t_recipe m_recipe < <(run_once recipe)
  echo "$name: over djpeg $(ratio_of_pairs 3 ours djpeg8), over the recipe $(ratio_of_pairs 3 ours recipe)" \
       "(djpeg's own over the recipe's $(ratio_of_pairs 3 djpeg8 recipe));" \
       "one run: prepare $t_ours s $((m_ours / 1024)) MiB, djpeg $t_djpeg s $((m_djpeg / 1024)) MiB," \
       "recipe $t_recipe s $((m_recipe / 1024)) MiB"
done

echo "== peak memory of a progressive JPEG by its size, to 800 x 480 (the first photograph)"
# Made by Pillow (python3-pil, which make-pictures.sh installs) as ImageMagick's quality 92
# makes them (no chroma subsampling): ImageMagick's own policy stops at 128 MP.
for size in 4000x3000 8000x6000 16000x12000; do
  /usr/bin/python3 - "${photos[0]}" "$size" "$work/big.jpg" <<'PY'
import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
source, size, out = sys.argv[1], sys.argv[2], sys.argv[3]
w, h = (int(v) for v in size.split("x"))
picture = Image.open(source).convert("RGB")
scale = max(w / picture.width, h / picture.height)
picture = picture.resize((round(picture.width * scale), round(picture.height * scale)), Image.LANCZOS)
left, top = (picture.width - w) // 2, (picture.height - h) // 2
picture.crop((left, top, left + w, top + h)).save(out, quality=92, subsampling=0, progressive=True)
PY
  ours=("$prepare" --max-memory 4096 --size 800x480 "$work/big.jpg" "$work/p.bmp")
  djpeg8=(djpeg -scale 1/8 -outfile /dev/null "$work/big.jpg")
  read -r _ m_ours < <(run_once ours)
  read -r _ m_djpeg < <(run_once djpeg8)
  echo "$size: prepare $((m_ours / 1024)) MiB, djpeg -scale 1/8 $((m_djpeg / 1024)) MiB, prepare's own $(((m_ours - m_djpeg) / 1024)) MiB"
done
rm -f "$work/big.jpg"
