/*
 * Finds how far the bytes around each pixel spread in two passes, so a full window costs two scans
 * of five values, not 25 reads: rows first, into two scratch planes, then columns.
 */
#include "span.h"

#include <algorithm>

namespace bmp2grey {

std::vector<uint8_t> spans_5x5(const std::vector<uint8_t>& bytes, uint32_t width,
                               uint32_t height) {
    const size_t w = width;
    std::vector<uint8_t> low(bytes.size()), high(bytes.size()), span(bytes.size());
    // Across, then down: a 5 x 5 window's extremes are the extremes of five rows' 1 x 5 ones.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = &bytes[y * w];
        for (uint32_t x = 0; x < width; ++x) {
            // x is unsigned, so x - 2 would wrap at the left side; in a wide row, x = 1 gives 0 to
            // 3.
            const uint32_t first = x < 2 ? 0 : x - 2, last = std::min(width - 1, x + 2);
            low[y * w + x] = *std::min_element(row + first, row + last + 1);
            high[y * w + x] = *std::max_element(row + first, row + last + 1);
        }
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Row y is in its own window, so hi ends no lower than lo.
            uint8_t lo = 255, hi = 0;
            for (uint32_t v = y < 2 ? 0 : y - 2; v <= std::min(height - 1, y + 2); ++v) {
                lo = std::min(lo, low[v * w + x]);
                hi = std::max(hi, high[v * w + x]);
            }
            span[y * w + x] = static_cast<uint8_t>(hi - lo);
        }
    }
    return span;
}

} // namespace bmp2grey
