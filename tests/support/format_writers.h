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

// The picture as a lossy (quality 80) or lossless WebP.
std::vector<uint8_t> webp_of(const Picture& picture, bool lossless);
