#!/usr/bin/env bash
# Builds the libraries bmp2grey-prepare and bmp2grey-preview link with (zlib, libpng,
# libjpeg-turbo, giflib, libwebp, Little CMS) as static libraries for a cross toolchain, from
# Debian's own source packages: where the Linux build's libraries are installed, the very same
# versions, with Debian's patches, so that a picture decodes to the same bytes everywhere.
# apt checks every file it fetches against Debian's signed index before it is unpacked.
#   libraries/build.sh windows|web PREFIX [SOURCES]
# PREFIX gets include/ and lib/; SOURCES (default PREFIX.sources) keeps what was fetched, so a
# second build folder can share it. A PREFIX built from the same script and versions is kept.
# For web, emcmake must be on PATH and NODE_PATH name the node modules emcc's linker needs.
set -euo pipefail

if [ $# -lt 2 ] || { [ "$1" != windows ] && [ "$1" != web ]; }; then
  echo "usage: libraries/build.sh windows|web PREFIX [SOURCES]" >&2
  exit 2
fi
target=$1
prefix=$(realpath -m "$2")
sources=$(realpath -m "${3:-$prefix.sources}")
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
jobs=$(nproc 2>/dev/null || echo 2)

# Each source package, and the Linux library that shows which version the Linux build has.
packages=(zlib:zlib1g libpng1.6:libpng16-16 libjpeg-turbo:libjpeg62-turbo giflib:libgif7
  libwebp:libwebp7 lcms2:liblcms2-2)

wanted=()
for entry in "${packages[@]}"; do
  source=${entry%%:*} binary=${entry#*:}
  version=$(dpkg-query -W -f '${source:Version}' "$binary" 2>/dev/null || true)
  wanted+=("$source${version:+=$version}")
done

stamp="$target ${wanted[*]} $(sha256sum "$0" "$here/CMakeLists.txt" | cut -c1-64 | tr '\n' ' ')"
if [ -f "$prefix/built-from" ] && [ "$(cat "$prefix/built-from")" = "$stamp" ]; then
  exit 0
fi

# A private apt: its own source list (Debian's sources and security sources, the suite this
# system runs), lists and cache, so that nothing of the system's apt is changed.
apt_dir=$sources/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/state"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat > "$apt_dir/sources.list" <<EOF
deb-src http://deb.debian.org/debian $suite main
deb-src http://deb.debian.org/debian $suite-updates main
deb-src http://deb.debian.org/debian-security $suite-security main
EOF
apt_options=(-q -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/none" -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache" -o "Dir::State=$apt_dir/state" -o Debug::NoLocking=1
  -o APT::Sandbox::User="$(id -un)")

fetched=$sources/fetched
mkdir -p "$fetched"
# Two builds may share SOURCES and start at once (the Windows and the page's): one fetches,
# the other waits for it and finds the files there.
exec 9>"$sources/lock"
flock 9
fetch_stamp="$fetched/complete $(echo "${wanted[*]}" | sha256sum | cut -c1-16)"
if [ ! -f "$fetch_stamp" ]; then
  echo "== fetching Debian's sources of ${wanted[*]}"
  apt-get "${apt_options[@]}" update >/dev/null
  : > "$fetch_stamp.part"
  for want in "${wanted[@]}"; do
    name=${want%%=*}
    # The Linux build's version first; where the archive no longer serves it, the others it
    # lists, newest first.
    versions=$( (echo "${want#*=}"; apt-cache "${apt_options[@]}" showsrc "$name" |
      sed -n 's/^Version: //p' | sort -u | sort -r -V) | grep -v "^$name\$" | awk '!seen[$0]++')
    got=
    for version in $versions; do
      if (cd "$fetched" && apt-get "${apt_options[@]}" source --download-only \
        "$name=$version" >/dev/null 2>&1); then
        got=$version
        break
      fi
    done
    if [ -z "$got" ]; then
      echo "libraries/build.sh: Debian's archive serves no source of $name" >&2
      exit 1
    fi
    [ "$got" = "${want#*=}" ] || echo "== $name: $got (the Linux build has ${want#*=})"
    echo "$name ${name}_${got#*:}.dsc" >> "$fetch_stamp.part"
  done
  mv "$fetch_stamp.part" "$fetch_stamp"
fi
flock -u 9

# PREFIX and its work folder are this script's own: made by it (a marker says so) or empty.
# Anything else there is left alone and the build stops.
work=$prefix.work
marker=.made-by-libraries-build
for folder in "$prefix" "$work"; do
  if [ -e "$folder" ] && [ ! -e "$folder/$marker" ] && [ -n "$(ls -A "$folder" 2>/dev/null)" ]; then
    echo "libraries/build.sh: $folder holds files this script did not make; give another PREFIX" >&2
    exit 1
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  touch "$folder/$marker"
done
mkdir -p "$work/src" "$prefix/include" "$prefix/lib"
while read -r name dsc; do
  # Unpacked with Debian's patches applied, as the Linux libraries were built.
  dpkg-source --no-check -x "$fetched/$dsc" "$work/src/$name" >/dev/null
done < "$fetch_stamp"

if [ "$target" = windows ]; then
  configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake")
  webp_threads=ON webp_simd=ON
  jpeg_sizes=()
else
  # WebAssembly: no threads in the engine, and no x86 vector code to translate.
  configure=(emcmake cmake)
  webp_threads=OFF webp_simd=OFF
  # CMake cannot read type sizes out of emcc's output: wasm32's, given.
  jpeg_sizes=(-DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4)
  # libjpeg-turbo's Huffman decoder keeps 64 bits of the stream at hand only where size_t is
  # 64 bits wide (or on x32); wasm32 has 64-bit integers as x32 has, and with them it decodes
  # by the 64-bit path the Linux build runs, refilling a third as often. The same pixels.
  sed -i 's/defined(__x86_64__) && defined(__ILP32__)/(defined(__x86_64__) \&\& defined(__ILP32__)) || defined(__wasm__)/' \
    "$work/src/libjpeg-turbo/jdhuff.h" "$work/src/libjpeg-turbo/jdhuff.c"
  grep -q __wasm__ "$work/src/libjpeg-turbo/jdhuff.h" || echo "== libjpeg-turbo: its Huffman" \
    "decoder's word size is no longer chosen where it was: the page decodes JPEGs by its 32-bit path"
fi
common=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -Wno-dev)

echo "== building zlib, libpng, giflib and Little CMS for $target"
"${configure[@]}" -S "$here" -B "$work/flat" "${common[@]}" -DSOURCES="$work/src" \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/flat" -j "$jobs" >/dev/null
cmake --install "$work/flat" >/dev/null

# libjpeg-turbo without its SIMD code (no assembler for these targets); its accurate integer
# IDCT, the one the decoder asks for, gives the same bytes with or without it.
echo "== building libjpeg-turbo for $target"
"${configure[@]}" -S "$work/src/libjpeg-turbo" -B "$work/jpeg" "${common[@]}" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  ${jpeg_sizes[@]+"${jpeg_sizes[@]}"} \
  >/dev/null
cmake --build "$work/jpeg" --target jpeg-static -j "$jobs" >/dev/null
cp "$work/src/libjpeg-turbo/"{jpeglib.h,jerror.h,jmorecfg.h} "$work/jpeg/jconfig.h" \
  "$prefix/include/"
cp "$work/jpeg/libjpeg.a" "$prefix/lib/"

echo "== building libwebp for $target"
"${configure[@]}" -S "$work/src/libwebp" -B "$work/webp" "${common[@]}" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DWEBP_USE_THREAD=$webp_threads \
  -DWEBP_ENABLE_SIMD=$webp_simd -DWEBP_LINK_STATIC=OFF \
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
  -DWEBP_BUILD_LIBWEBPMUX=OFF >/dev/null
cmake --build "$work/webp" -j "$jobs" >/dev/null
cmake --install "$work/webp" >/dev/null

rm -rf "$work"
echo "$stamp" > "$prefix/built-from"
echo "== libraries for $target in $prefix"
