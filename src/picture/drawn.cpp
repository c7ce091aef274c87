/*
 * Counts the rectangle's pixels by sRGB byte, a row at a time, and compares the four fullest of
 * the 256 bins with a share of its area.
 */
#include "drawn.h"

#include <algorithm>
#include <functional>

#include "srgb.h"

namespace bmp2grey {

bool looks_drawn(const std::vector<float>& light, uint32_t width, uint32_t x0, uint32_t y0,
                 uint32_t w, uint32_t h) {
    if (w == 0 || h == 0) {
        return false;
    }
    uint64_t count[256] = {};
    std::vector<uint8_t> row(w);
    for (uint32_t y = 0; y < h; ++y) {
        linear_to_srgb_bytes(&light[static_cast<size_t>(y0 + y) * width + x0], w, row.data());
        for (const uint8_t b : row) {
            ++count[b];
        }
    }
    // Which grey a count belonged to no longer matters; with fewer than four greys, the missing
    // ones add zero.
    std::sort(count, count + 256, std::greater<uint64_t>());
    const uint64_t commonest = count[0] + count[1] + count[2] + count[3];
    return static_cast<double>(commonest) >= kDrawnShare * static_cast<double>(uint64_t{w} * h);
}

} // namespace bmp2grey
