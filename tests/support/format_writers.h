// Pictures in the formats preparing reads, made by their own libraries for the tests that hold
// one build of preparing to another (Windows, the page) on every format.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp_builder.h"

// The picture's samples as RGB bytes, rows from the top.
std::vector<uint8_t> rgb_samples(const Picture& picture);

// 16-bit samples (big-endian, as PNG stores them) whose low bytes decide how they round to 8
// bits (0x00FF is 1, not 0); a fourth channel is alpha, partly transparent.
std::vector<uint8_t> sixteen_bit_samples(int width, int height, int channels);

// A GIF of 16 colours with index 15 transparent.
std::vector<uint8_t> transparent_gif(int width, int height);

// One code of a GIF frame's LZW data and the bits it is written in.
struct LzwCode {
    int code;
    int bits;
};

// A GIF of `width` x `height`, one frame over all of it, whose LZW data is `codes` exactly as
// given (no table is kept here: a test says each code and its width), packed from the lowest
// bit up into sub-blocks of at most 255 bytes after the minimum code size `min_code_size`.
// The palette has 2^min_code_size colours: black, grey (128), then white.
std::vector<uint8_t> gif_of_codes(int width, int height, int min_code_size,
                                  const std::vector<LzwCode>& codes);

// The picture as a lossy (quality 80) or lossless WebP.
std::vector<uint8_t> webp_of(const Picture& picture, bool lossless);
