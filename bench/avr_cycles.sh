#!/usr/bin/env bash
# The compressed plane's decoding time on an ATmega328P at 16 MHz in simavr, class by class on
# a varied set (a picture script's photos/ and drawn/ folders): each picture prepared for a
# 296 x 128 panel (cover), its rows decoded by tests/firmware/rows_limits.c and compared with
# the plain array; photographs static and adapting (512 bytes), drawings static. Prints each
# picture's cycles a pixel, the rows found equal (128 of 128) and the flash the decoder's
# objects take in the firmware. The decoder is linked as a firmware built with
# bmp2grey_add_picture() links it: a library of one object per kind and entry, without
# --gc-sections; DECODER=small measures the small decoder.
#   [DECODER=fast|small] bench/avr_cycles.sh PICTURES_DIR [BUILD]
#   (default build; needs avr-gcc, avr-libc, simavr)
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=${1:?usage: bench/avr_cycles.sh PICTURES_DIR [BUILD]}
build=$(cd "${2:-build}" && pwd)
for tool in avr-gcc simavr; do
  command -v "$tool" >/dev/null || { echo "$tool not found (apt-get install gcc-avr avr-libc simavr)"; exit 0; }
done
if [ ! -d "$pictures/photos" ] || [ ! -d "$pictures/drawn" ]; then
  echo "no pictures in $pictures (lay them first): skipped"; exit 0
fi
top=$PWD
rows=$top/src/firmware/rows
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp2grey-avr-cycles-XXXXXX")
trap 'rm -rf "$work"' EXIT
flags=(-mmcu=atmega328p -Os -std=c99 -I"$rows" -I"$top/examples/firmware/avr")
case "${DECODER:-fast}" in
  fast) ;;
  small) flags+=(-DBMP2GREY_ROWS_SMALL) ;;
  *) echo "DECODER=$DECODER: give fast or small"; exit 2 ;;
esac
for part in 1 2 3 4 5 6 7 8 9; do
  avr-gcc "${flags[@]}" -DBMP2GREY_ROWS_PART=$part -c "$rows/bmp2grey_rows.c" -o "$work/part$part.o"
done
avr-ar rcs "$work/bmp2grey_rows.a" "$work"/part*.o

one() { # CLASS PICTURE OPTION
  local dir
  dir=$(mktemp -d "$work/case-XXXXXX")
  (cd "$dir" &&
   "$build/bmp2grey-prepare" --size 296x128 --fit cover "$2" p.bmp &&
   "$build/bmp2grey" p.bmp grey.c >/dev/null &&
   "$build/bmp2grey-unit" --name plain grey.c p.bmp plain.h plain.c &&
   "$build/bmp2grey-unit" "$3" --name rows grey.c p.bmp rows.h rows.c >/dev/null &&
   avr-gcc "${flags[@]}" -I. -DFIRST=0 -DCOUNT=128 "$top/tests/firmware/rows_limits.c" plain.c \
     rows.c "$work/bmp2grey_rows.a" -Wl,-Map=l.map -o l.elf)
  local out
  out=$(timeout 300 simavr -m atmega328p -f 16000000 "$dir/l.elf" 2>&1 >/dev/null |
        grep -o 'ROWS=[0-9]* CYCLES=[0-9]*')
  local cycles=${out##*CYCLES=}
  # the sections of flash the linker took from the decoder's archive, as its map lists them
  local flash
  flash=$((0 $(awk '$1 ~ /^\./ { section = $1 }
    section ~ /^\.(text|progmem|data)/ && $NF ~ /bmp2grey_rows\.a\(/ && $(NF-1) ~ /^0x/ {
      printf "+%s", $(NF-1) }' "$dir/l.map")))
  printf '%-8s %-24s %-11s %s, %d cycles a pixel, decoder %d bytes\n' "$1" "$(basename "$2")" \
    "$3" "$out" $((cycles / (296 * 128))) "$flash"
}

for f in "$pictures"/photos/*; do
  case "$(basename "$f")" in bw_text.png|checker_bilevel.png) continue ;; esac
  one photo "$f" --compress
  one photo "$f" --adaptive
done
for f in "$pictures"/drawn/*_296x128.png; do
  name=$(basename "$f" .png)
  one "${name%_*}" "$f" --compress
done
