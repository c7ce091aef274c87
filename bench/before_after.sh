#!/usr/bin/env bash
# Makes examples/photo_before_after.png from the shipped examples/photo.png: the picture, what
# bmp2grey's fixed bands make of it resized plainly to a 296 x 128 panel, and what
# bmp2grey-prepare makes of it, each as bmp2grey-preview renders the converted plane.
#   bench/before_after.sh [BUILD]   (default build; needs ImageMagick for the plain resize)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if ! command -v convert >/dev/null; then
  echo "ImageMagick not found (apt-get install imagemagick): not made"; exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-before-after-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bmp2grey-prepare" --size 296x128 examples/photo.png "$work/prepared.bmp"
convert examples/photo.png -resize 296x128 "BMP3:$work/plain.bmp"
for name in prepared plain; do
  "$build/bmp2grey" "$work/$name.bmp" "$work/$name.c" >/dev/null
  "$build/bmp2grey-preview" "$work/$name.c" "$work/$name.png"
done
convert examples/photo.png -resize 296x128 "$work/original.png"
convert "$work/original.png" "$work/plain.png" "$work/prepared.png" -bordercolor white -border 4 \
  +append -scale 200% examples/photo_before_after.png
echo "wrote examples/photo_before_after.png"
