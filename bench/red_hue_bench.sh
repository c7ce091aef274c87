#!/usr/bin/env bash
# Where a panel with a red layer puts its red (bmp2grey-prepare --palette grey-red, the default
# dither): flat patches of skin, orange, a neutral ramp, pure and dark red (bench/red_measure
# patch: the share of red, the patch's L* against the panel's), a shelf label with red bars and
# red and black text (bench/red_measure drawing: isolated pixels along its edges, red away from
# its red), and photographs (bench/perceived_error --de2000: both blurred in linear
# light, sigma 1 and 2, the mean CIEDE2000), class by class, for BUILD and, given, for the
# bmp2grey-prepare in BEFORE (a build of an earlier commit) beside it. The photographs are
# prepared at each of SIZES (default "296x128 800x480"); the class "skin" is scikit-image's
# astronaut, chelsea and coffee, from SKIMAGE_DATA (default Debian's python3-skimage folder).
#   bench/red_hue_bench.sh PICTURES [BUILD [BEFORE]]   (PICTURES: the folder of classes
#                           ../shared/tools/make-pictures.sh lays; BUILD default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=${1:?give the folder of pictures}
build=${2:-build-bench}
before=${3:-}
command -v convert >/dev/null || { echo "ImageMagick not found (apt-get install imagemagick): skipped"; exit 0; }
if [ ! -x "$build/bench/red_measure" ]; then
  cmake --preset bench >/dev/null && cmake --build --preset bench -j >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-red-hue-XXXXXX")
trap 'rm -rf "$work"' EXIT
builds=("$build")
[ -n "$before" ] && builds+=("$before")
bmp() { convert "$@" -type TrueColor "BMP3:${*: -1}" 2>/dev/null || true; }

echo "== patches (120 x 60; the ramp 256 x 32, black to white)"
for patch in "skin rgb(226,170,140)" "orange rgb(245,120,20)" "red rgb(255,0,0)" "dark-red rgb(160,20,20)"; do
  set -- $patch
  convert -size 120x60 "xc:$2" -type TrueColor "BMP3:$work/$1.bmp"
done
convert -size 32x256 gradient:white-black -rotate 90 -type TrueColor "BMP3:$work/ramp.bmp"
for name in skin orange ramp red dark-red; do
  for b in "${builds[@]}"; do
    "$b/bmp2grey-prepare" --palette grey-red "$work/$name.bmp" "$work/out.bmp"
    printf '%-9s %-28s %s\n' "$name" "$b" "$("$build/bench/red_measure" patch "$work/$name.bmp" "$work/out.bmp")"
  done
done

echo "== a shelf label, 296 x 128: red bars, red and black text on white"
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)
convert -size 296x128 xc:white -fill 'rgb(230,0,0)' -draw "roundrectangle 0,0 295,30 6,6" \
  -draw "rectangle 0,118 295,127" ${font:+-font "$font"} -fill white -pointsize 20 \
  -annotate +10+23 "OFFER  -30%" -fill black -pointsize 26 -annotate +10+64 "Apples 1 kg" \
  -fill 'rgb(230,0,0)' -pointsize 30 -annotate +170+108 "2.49" -fill black -pointsize 14 \
  -annotate +10+104 "was 3.55 / kg" -type TrueColor "BMP3:$work/label.bmp"
for b in "${builds[@]}"; do
  "$b/bmp2grey-prepare" --palette grey-red "$work/label.bmp" "$work/out.bmp"
  printf '%-9s %-28s %s\n' label "$b" "$("$build/bench/red_measure" drawing "$work/label.bmp" "$work/out.bmp")"
done

skimage=${SKIMAGE_DATA:-/usr/lib/python3/dist-packages/skimage/data}
declare -A classes=([photos]="$pictures/photos/*" [tricky]="$pictures/tricky/*"
                    [skin]="$skimage/astronaut.png $skimage/chelsea.png $skimage/coffee.png")
for size in ${SIZES:-296x128 800x480}; do
echo "== photographs at $size: mean CIEDE2000 blurred by sigma 1 / sigma 2"
for class in ${CLASSES:-photos tricky skin}; do
  declare -A product=(); n=0
  for p in ${classes[$class]}; do
    [ -f "$p" ] || continue
    convert "$p[0]" -auto-orient -colorspace RGB -resize "$size" -colorspace sRGB -background white \
      -gravity center -extent "$size" -type TrueColor "BMP3:$work/fitted.bmp" 2>/dev/null || continue
    line=$(printf '%-9s %-24s' "$class" "$(basename "$p")")
    for b in "${builds[@]}"; do
      "$b/bmp2grey-prepare" --size "$size" --palette grey-red "$p" "$work/out.bmp"
      for s in 1 2; do
        e=$("$build/bench/perceived_error" --de2000 --sigma $s "$work/fitted.bmp" "$work/out.bmp")
        e=$(echo "if ($e < 0.001) 0.001 else $e" | bc -l)
        product[$b$s]=$(echo "${product[$b$s]:-1} * $e" | bc -l)
        line+=$(printf ' %6.3f' "$e")
      done
      line+="  |"
    done
    echo "$line"; n=$((n + 1))
  done
  [ "$n" -gt 0 ] || continue
  summary="== $class ($n, $size), geometric means:"
  for b in "${builds[@]}"; do
    summary+=" $b"
    for s in 1 2; do
      summary+=$(printf ' %.3f' "$(echo "e(l(${product[$b$s]}) / $n)" | bc -l)")
    done
  done
  echo "$summary"
  unset product
done
done
