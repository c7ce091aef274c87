#!/usr/bin/env bash
# Pictures for a panel with a red layer: how close bmp2grey-prepare's four colours (black,
# grey, white and red, --palette grey-red) come to each picture, against its three greys, by
# the viewer's error in colour (bench/perceived_error --colour: both blurred in linear light,
# delta E*ab, root mean square), class by class, Floyd-Steinberg, at 296 x 128; and the size of
# the compressed red plane beside the plain one.
#   bench/red_bench.sh PICTURES [BUILD]   (PICTURES: a folder of classes, one subfolder each,
#                                         such as ../shared/tools/make-pictures.sh lays;
#                                         BUILD default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=${1:?give the folder of pictures}
build=${2:-build-bench}
[ -d "$pictures" ] || { echo "no $pictures: skipped"; exit 0; }
if ! command -v convert >/dev/null; then
  echo "ImageMagick not found (apt-get install imagemagick): no fitted originals"; exit 0
fi
if [ ! -x "$build/bmp2grey-prepare" ]; then
  cmake --preset bench >/dev/null && cmake --build --preset bench -j >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-red-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
size=296x128
for class in "$pictures"/*/; do
  class=$(basename "$class")
  product_g=1; product_r=1; n=0; red_plain=0; red_z=0
  for p in "$pictures/$class"/*; do
    name=$(basename "$p"); stem=${name%.*}
    # The fitted original, in colour: the same contain fit, resized in linear light.
    convert "$p[0]" -auto-orient -colorspace RGB -resize "$size" -colorspace sRGB -background white \
      -gravity center -extent "$size" -type TrueColor "BMP3:$work/fitted.bmp" 2>/dev/null || continue
    "$build/bmp2grey-prepare" --size "$size" "$p" "$work/grey.bmp" 2>/dev/null || continue
    "$build/bmp2grey-prepare" --size "$size" --palette grey-red "$p" "$work/red.bmp"
    read -r eg er < <("$build/bench/perceived_error" --colour "$work/fitted.bmp" "$work/grey.bmp" \
                       "$work/red.bmp" | paste -sd' ')
    # A picture the greys already match exactly counts as 0.001 in the means and ratios.
    eg=$(echo "if ($eg < 0.001) 0.001 else $eg" | bc -l); er=$(echo "if ($er < 0.001) 0.001 else $er" | bc -l)
    (cd "$work" && "$OLDPWD/$build/bmp2grey" red.bmp red_grey.c >/dev/null &&
     "$OLDPWD/$build/bmp2grey-unit" --red --compress red_grey.c red.bmp z.h z.c)
    z=$(sed -n 's/^static const unsigned char red_red_z\[\([0-9]*\)\].*/\1/p' "$work/z.c")
    plain=$(( ($(echo "$size" | cut -dx -f1) + 7) / 8 * $(echo "$size" | cut -dx -f2) ))
    printf '%-10s %-28s three greys %7s  four colours %7s  ratio %s  red plane %s of %s bytes\n' \
      "$class" "$stem" "$eg" "$er" "$(echo "$er / $eg" | bc -l | cut -c1-5)" "$z" "$plain"
    product_g=$(echo "$product_g * $eg" | bc -l); product_r=$(echo "$product_r * $er" | bc -l)
    red_plain=$((red_plain + plain)); red_z=$((red_z + z)); n=$((n + 1))
  done
  [ "$n" -gt 0 ] || continue
  gg=$(echo "e(l($product_g) / $n)" | bc -l | cut -c1-6)
  gr=$(echo "e(l($product_r) / $n)" | bc -l | cut -c1-6)
  echo "== $class ($n pictures): geometric mean three greys $gg, four colours $gr, ratio $(echo "$gr / $gg" | bc -l | cut -c1-5); red planes $red_z of $red_plain bytes compressed"
done
