#!/usr/bin/env bash
# The dithers on a varied set of pictures (../shared-style sets laid by a picture script:
# photos/ and drawn/ folders), class by class:
# - --dither search against direct binary search run to its end, on photographs at 296 x 128
#   (bench/search_quality: the eye's model at sigma 1 and 2), and its time against
#   ImageMagick's recipe for 800 x 480 from a 4000 x 3000 JPEG, side by side in turns;
# - the default on drawings (UI, text, line art, charts, QR codes and scans at their own size,
#   at the panel's and at half): the blurred error and the isolated dots along the edges
#   (bench/perceived_error --edges), beside fs and none; on photographs, against fs.
#   bench/dither_bench.sh PICTURES_DIR [BUILD]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=${1:?usage: bench/dither_bench.sh PICTURES_DIR [BUILD]}
build=${2:-build}
if [ ! -d "$pictures/photos" ] || [ ! -d "$pictures/drawn" ]; then
  echo "no pictures in $pictures (lay them first): skipped"; exit 0
fi
prepare=$build/bmp2grey-prepare
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-dither-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Photographs: the set's, and more from the same Debian packages where installed.
photos=("$pictures"/photos/*)
skimage=/usr/lib/python3/dist-packages/skimage/data
for f in astronaut.png camera.png chelsea.png coffee.png coins.png moon.png hubble_deep_field.jpg \
         motorcycle_left.png grass.png brick.png; do
  [ -f "$skimage/$f" ] && photos+=("$skimage/$f")
done
for f in /usr/share/backgrounds/*.jpg /usr/share/backgrounds/calla.png /usr/share/backgrounds/goldfish.png; do
  [ -f "$f" ] && photos+=("$f")
done
# bw_text and checker_bilevel are drawings, not photographs.
kept=()
for f in "${photos[@]}"; do
  case "$(basename "$f")" in bw_text.png|checker_bilevel.png) ;; *) kept+=("$f") ;; esac
done
echo "== --dither search against the optimum, ${#kept[@]} photographs at 296 x 128"
"$build/bench/search_quality" "${kept[@]}"

if command -v convert >/dev/null; then
  echo "== 800 x 480 from a 4000 x 3000 JPEG: --dither search's time over the recipe's (median of 9 pairs)"
  convert xc:black xc:'rgb(128,128,128)' xc:white +append "$work/three-levels.png"
  for f in "${kept[@]:0:4}"; do
    convert "$f" -resize 4000x3000^ -gravity center -extent 4000x3000 -quality 92 "$work/big.jpg"
    ratios=()
    for _ in 1 2 3 4 5 6 7 8 9; do
      /usr/bin/time -f "%e" -o "$work/a" "$prepare" --size 800x480 --dither search "$work/big.jpg" "$work/p.bmp"
      /usr/bin/time -f "%e" -o "$work/b" convert "$work/big.jpg" -resize 800x480 -background white \
        -gravity center -extent 800x480 -dither FloydSteinberg -remap "$work/three-levels.png" "BMP3:$work/m.bmp"
      ratios+=("$(echo "$(cat "$work/a") / $(cat "$work/b")" | bc -l)")
    done
    echo "$(basename "$f"): $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 5p | cut -c1-5)"
  done

  echo "== drawings: blurred error and isolated dots along the edges: the default (auto), fs, none"
  for f in "$pictures"/drawn/*.png; do
    name=$(basename "$f" .png)
    own=$(identify -format '%wx%h' "$f")
    panel=${name##*_}
    for size in "$own" "$panel" "$(( ${panel%x*} / 2 ))x$(( ${panel#*x} / 2 ))"; do
      [ -f "$work/$name-$size.done" ] && continue
      touch "$work/$name-$size.done"
      convert "$f" -colorspace RGB -resize "$size!" -colorspace sRGB -type TrueColor \
        "BMP3:$work/ideal.bmp" 2>/dev/null
      "$prepare" --size "$size" --fit stretch "$f" "$work/auto.bmp"
      "$prepare" --size "$size" --fit stretch --dither fs "$f" "$work/fs.bmp"
      "$prepare" --size "$size" --fit stretch --dither none "$f" "$work/none.bmp"
      read -r e_a i_a e_fs i_fs e_none i_none < <("$build/bench/perceived_error" --edges \
        "$work/ideal.bmp" "$work/auto.bmp" "$work/fs.bmp" "$work/none.bmp" | paste -sd' ')
      echo "$name at $size: default error $e_a, dots $i_a; fs $e_fs, $i_fs; none $e_none, $i_none"
    done
  done

  echo "== photographs at 296 x 128 and 800 x 480 (cover): the default against fs (perceived error)"
  same=0; all=0
  for f in "${kept[@]}"; do
    for size in 296x128 800x480; do
      all=$((all + 1))
      "$prepare" --size "$size" --fit cover "$f" "$work/auto.bmp"
      "$prepare" --size "$size" --fit cover --dither fs "$f" "$work/fs.bmp"
      if cmp -s "$work/auto.bmp" "$work/fs.bmp"; then
        same=$((same + 1))
        continue
      fi
      convert "$f" -colorspace RGB -resize "$size^" -gravity center -extent "$size" -colorspace sRGB \
        -type TrueColor "BMP3:$work/ideal.bmp" 2>/dev/null
      read -r e_a e_fs < <("$build/bench/perceived_error" "$work/ideal.bmp" "$work/auto.bmp" \
                           "$work/fs.bmp" | paste -sd' ')
      echo "$(basename "$f") at $size taken for a drawing: default $e_a, fs $e_fs"
    done
  done
  echo "$same of $all photographs at a size come out as fs does, byte for byte"
fi
