// Sorting pixels into the three grey levels and packing them four to a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "grey_code.h"

namespace bmp2grey {

// Level code of one pixel: light (near white or strong red), mid grey, or dark.
GreyCode classify_pixel(uint8_t red, uint8_t green, uint8_t blue);

// Strong red: red 172 or more, green and blue 84 or less. The grey plane codes it light, like
// white; the red plane beside it (bmp2grey-unit --red) marks it.
bool is_strong_red(uint8_t red, uint8_t green, uint8_t blue);

// Packs `count` pixels (blue, green, red bytes each) into (count + 3) / 4 bytes, the leftmost
// pixel in the two highest bits; unused low bit pairs of the last byte are 0. Reads exactly
// 3 * count bytes of `bgr`.
using GreyPacker = void (*)(const uint8_t* bgr, uint32_t count, uint8_t* out);

// The reference packer: one classify_pixel call per pixel.
void pack_grey_portable(const uint8_t* bgr, uint32_t count, uint8_t* out);

// A packer compiled into this build, by name, for the tests and the benchmark.
struct GreyKernel {
    const char* name;
    GreyPacker pack;
};

// Every packer this build holds that this processor runs, the plain one first and the
// fastest last. Each gives exactly the bytes of pack_grey_portable.
const GreyKernel* grey_kernels(size_t* count);

// The fastest packer this processor runs.
GreyPacker grey_packer();

// Writes each of `count` bytes as "0xHH," (upper-case hex digits), 5 characters a byte, and
// returns the end of the text. May write up to 16 characters past the end it returns.
using HexFormatter = char* (*)(const uint8_t* bytes, uint32_t count, char* text);
constexpr size_t kHexChars = 5;
constexpr size_t kHexOverrun = 16;

// The reference formatter: one table copy per byte.
char* format_hex_portable(const uint8_t* bytes, uint32_t count, char* text);

struct HexKernel {
    const char* name;
    HexFormatter format;
};

// Every formatter this build holds that this processor runs, plain first, fastest last. Each
// gives exactly the text of format_hex_portable.
const HexKernel* hex_kernels(size_t* count);

// The fastest formatter this processor runs.
HexFormatter hex_formatter();

} // namespace bmp2grey
