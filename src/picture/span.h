#pragma once
// How far the bytes about each pixel spread: the drawing rule, the crisp dither and the
// grey-and-red crisp dither all tell an edge from a flat area by it.

#include <cstdint>
#include <vector>

namespace bmp2grey {

// Each pixel's span (largest less smallest byte) of its 5 x 5 neighbourhood, cut at the
// picture's sides; `bytes` holds `width` x `height` of them, row by row.
std::vector<uint8_t> spans_5x5(const std::vector<uint8_t>& bytes, uint32_t width,
                               uint32_t height);

} // namespace bmp2grey
