#!/usr/bin/env bash
# bmp2grey-prepare against the recipe guides give for e-paper panels (ImageMagick's resize,
# extent and Floyd-Steinberg remap to three greys), on the same pictures to 800 x 480:
# time and peak memory for a 4000 x 3000 JPEG and PNG, peak memory for a 16000 x 12000 PNG,
# and the perceived error of both on real photographs (bench/perceived_error).
#   bench/prepare_bench.sh [BUILD]   (default build-bench; photographs from Debian's
#                                     ukui-wallpapers, skipped with a message when absent)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if ! command -v convert >/dev/null; then
  echo "ImageMagick not found (apt-get install imagemagick): nothing to compare against"; exit 0
fi
if [ ! -x "$build/bmp2grey-prepare" ]; then
  cmake --preset bench >/dev/null && cmake --build --preset bench -j >/dev/null
fi
prepare=$build/bmp2grey-prepare
metric=$build/bench/perceived_error
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-prepare-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
photos=(/usr/share/backgrounds/2004default.jpg /usr/share/backgrounds/firstgeneration.jpg
        /usr/share/backgrounds/rhythm.jpg /usr/share/backgrounds/string.jpg
        /usr/share/backgrounds/the-mouse.jpg)
for p in "${photos[@]}"; do
  [ -f "$p" ] || { echo "no $p (apt-get install ukui-wallpapers): skipped"; exit 0; }
done

convert xc:black xc:'rgb(128,128,128)' xc:white +append "$work/three-levels.png"
# The recipe as a script of its own, so /usr/bin/time can run it.
cat > "$work/recipe" <<RECIPE
#!/bin/sh
exec convert "\$1" -resize 800x480 -background white -gravity center -extent 800x480 \\
  -dither FloydSteinberg -remap "$work/three-levels.png" "BMP3:\$2"
RECIPE
chmod +x "$work/recipe"
recipe() { "$work/recipe" "$@"; }
# Median of five runs of a command: wall seconds and peak RSS in MiB.
measure() {
  local times=() rss=()
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r t m < "$work/time"; times+=("$t"); rss+=("$m")
  done
  local mt mr
  mt=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
  mr=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n 3p)
  echo "$mt s, $((mr / 1024)) MiB"
}

# The two side by side, in turns (A B A B ...), and the ratio of each pair's wall times: a
# machine whose speed drifts moves both of a pair alike. Prints the median ratio of 9 pairs.
side_by_side() {
  local ratios=()
  for _ in 1 2 3 4 5 6 7 8 9; do
    /usr/bin/time -f "%e" -o "$work/a" "$prepare" --size 800x480 "$1" "$work/p.bmp" >/dev/null 2>&1
    /usr/bin/time -f "%e" -o "$work/b" "$work/recipe" "$1" "$work/m.bmp" >/dev/null 2>&1
    ratios+=("$(echo "$(cat "$work/a") / $(cat "$work/b")" | bc -l)")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | sed -n 5p | cut -c1-5
}

echo "== time and peak memory, 4000 x 3000 to 800 x 480 (median of 5)"
convert "${photos[0]}" -resize 4000x3000^ -gravity center -extent 4000x3000 -quality 92 "$work/big.jpg"
convert "$work/big.jpg" "$work/big.png"
for kind in jpg png; do
  echo "$kind: bmp2grey-prepare $(measure "$prepare" --size 800x480 "$work/big.$kind" "$work/p.bmp")"
  echo "$kind: ImageMagick recipe $(measure "$work/recipe" "$work/big.$kind" "$work/m.bmp")"
  echo "$kind: bmp2grey-prepare's time over the recipe's, side by side: $(side_by_side "$work/big.$kind") (median of 9 pairs)"
done

# A camera's JPEG carries the sRGB profile: 4000 x 3000 from each photograph, tagged with
# Debian's (Ghostscript's) sRGB profile, side by side with the recipe.
srgb_icc=/usr/share/color/icc/ghostscript/srgb.icc
if [ -f "$srgb_icc" ]; then
  echo "== 4000 x 3000 JPEG tagged sRGB to 800 x 480: bmp2grey-prepare's time over the recipe's (median of 9 pairs)"
  for p in "${photos[@]}"; do
    convert "$p" -resize 4000x3000^ -gravity center -extent 4000x3000 -quality 92 -strip \
      -profile "$srgb_icc" "$work/tagged.jpg"
    echo "$(basename "$p" .jpg): $(side_by_side "$work/tagged.jpg")"
  done
else
  echo "no $srgb_icc (apt-get install ghostscript): the tagged JPEGs skipped"
fi

echo "== peak memory, 16000 x 12000 PNG to 800 x 480"
"$build/bench/make_png" 16000 12000 "$work/huge.png"
/usr/bin/time -f "%e s, %M KiB" "$prepare" --size 800x480 "$work/huge.png" "$work/h.bmp"

echo "== perceived error on the same fitted picture (lower is better)"
product_p=1; product_m=1; product_s=1; n=0
for p in "${photos[@]}"; do
  name=$(basename "$p" .jpg)
  # The fitted original: the same contain fit, resized in linear light, in colour (the
  # measure takes its luminance in linear light).
  convert "$p" -colorspace RGB -resize 800x480 -colorspace sRGB -background white -gravity center \
    -extent 800x480 -type TrueColor "BMP3:$work/$name-fitted.bmp" 2>/dev/null
  "$prepare" --size 800x480 "$p" "$work/$name-prepare.bmp"
  "$prepare" --size 800x480 --dither search "$p" "$work/$name-search.bmp"
  recipe "$p" "$work/$name-recipe.bmp" 2>/dev/null
  read -r ep es em < <("$metric" "$work/$name-fitted.bmp" "$work/$name-prepare.bmp" \
                        "$work/$name-search.bmp" "$work/$name-recipe.bmp" | paste -sd' ')
  echo "$name: bmp2grey-prepare $ep (--dither search $es), ImageMagick recipe $em, ratio $(echo "$ep / $em" | bc -l | cut -c1-5)"
  product_p=$(echo "$product_p * $ep" | bc -l); product_m=$(echo "$product_m * $em" | bc -l)
  product_s=$(echo "$product_s * $es" | bc -l)
  n=$((n + 1))
done
gp=$(echo "e(l($product_p) / $n)" | bc -l | cut -c1-6)
gm=$(echo "e(l($product_m) / $n)" | bc -l | cut -c1-6)
gs=$(echo "e(l($product_s) / $n)" | bc -l | cut -c1-6)
echo "geometric mean of --dither search: $gs"
echo "geometric mean: bmp2grey-prepare $gp, ImageMagick recipe $gm, ratio $(echo "$gp / $gm" | bc -l | cut -c1-5)"
