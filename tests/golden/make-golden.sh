#!/usr/bin/env bash
# Makes the golden pictures and what they must give, once, with ImageMagick and a few lines of
# Python written from the README's level table: nothing of bmp2grey's own builds makes them, so
# every build (Linux, Windows, the page) is held to values none of them produced. The files are
# checked in; run this again only to change the set.
#   tests/golden/make-golden.sh   (in the source tree; needs ImageMagick and python3)
set -euo pipefail
cd "$(dirname "$0")"

# A drawing in the panel's three greys, 40 x 24, without anti-aliasing, in every format
# bmp2grey-prepare reads; each file's pixels as ImageMagick decodes them are its golden levels.
convert -size 40x24 xc:white +antialias -fill black -draw "rectangle 0,0 12,23" \
  -fill 'rgb(128,128,128)' -draw "rectangle 13,4 26,19" -draw "circle 33,12 33,18" \
  -fill black -draw "line 0,23 39,0" -fill white -draw "point 5,5" drawing.ppm
convert drawing.ppm -strip -define png:color-type=3 drawing-palette.png
convert drawing.ppm -strip -colorspace Gray -define png:color-type=0 drawing-grey.png
convert drawing.ppm -strip -interlace PNG -define png:color-type=2 drawing-interlaced.png
convert drawing.ppm -strip drawing.gif
convert drawing.ppm -strip -interlace GIF drawing-interlaced.gif
# A GIF whose only frame covers part of its canvas: the rest shows the background (white).
convert drawing.ppm -strip -crop 20x12+10+6 +repage -set page 40x24+10+6 drawing-offset.gif
convert drawing.ppm -strip -define webp:lossless=true drawing-lossless.webp
convert drawing.ppm -strip -quality 95 drawing.jpg
convert drawing.ppm -strip -type TrueColor -quality 95 drawing-rgb.jpg
convert drawing.ppm -strip -type Palette BMP3:drawing-palette.bmp
convert drawing.ppm -strip -type TrueColor BMP3:drawing-24.bmp
convert drawing.ppm -strip -define bmp:subtype=RGB565 BMP:drawing-565.bmp
convert drawing.ppm -strip -flop drawing-mirrored.png
rm drawing.ppm

# Each decoded grey, laid over white, as the nearest of the panel's levels by lightness
# (CIE L*), as --dither none takes it: B, G or W a pixel, a line a row, after the width and
# height.
for picture in drawing-*.png drawing*.gif drawing-lossless.webp drawing.jpg drawing-rgb.jpg drawing-*.bmp; do
  convert "$picture" -background white -flatten -colorspace sRGB -depth 8 rgb:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
w, h = 40, 24
def linear(v):
    v /= 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
def lstar(y):
    return 116 * y ** (1 / 3) - 16 if y > 216 / 24389 else y * 24389 / 27
levels = [(lstar(linear(v)), c) for v, c in ((0, "B"), (128, "G"), (255, "W"))]
print(w, h)
for y in range(h):
    row = ""
    for x in range(w):
        r, g, b = data[3 * (y * w + x): 3 * (y * w + x) + 3]
        grey = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)
        row += min(levels, key=lambda level: abs(level[0] - lstar(grey)))[1]
    print(row)
' > "${picture%.*}.${picture##*.}.levels"
done

# Colours at each threshold of the level table, a row of 20 each, into a 24-bit BMP; the
# array the converter must write for it, worked out from the table alone.
python3 -c '
import itertools
values = [0, 84, 85, 86, 128, 170, 171, 172, 255]
colours = list(itertools.product(values, repeat=3))  # 729 colours
width = 20
height = (len(colours) + width - 1) // width
colours += [(255, 255, 255)] * (width * height - len(colours))
def level(r, g, b):
    if r >= 172 and ((g <= 84 and b <= 84) or (g >= 172 and b >= 172)):
        return 0
    if all(86 <= c <= 170 for c in (r, g, b)):
        return 1
    return 3
with open("thresholds.ppm", "w") as ppm:
    ppm.write("P3\n%d %d\n255\n" % (width, height))
    for r, g, b in colours:
        ppm.write("%d %d %d\n" % (r, g, b))
with open("thresholds.grey", "w") as grey:
    grey.write("%d %d\n" % (width, height))
    for y in range(height):
        row = []
        for byte in range((width + 3) // 4):
            value = 0
            for k in range(4):
                x = 4 * byte + k
                if x < width:
                    value |= level(*colours[y * width + x]) << (6 - 2 * k)
            row.append("0x%02X" % value)
        grey.write(",".join(row) + "\n")
'
convert thresholds.ppm -type TrueColor BMP3:thresholds.bmp
rm thresholds.ppm
