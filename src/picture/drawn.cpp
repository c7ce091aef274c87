#include "drawn.h"

#include <algorithm>
#include <functional>

#include "reduce.h"
#include "srgb.h"

namespace bmp2grey {

namespace {

// The rule on `h` rows of `w` greys, `row_of(y, out)` turning row y into sRGB bytes.
template <typename RowOf> bool drawn_rows(uint32_t w, uint32_t h, RowOf row_of) {
    if (w == 0 || h == 0) {
        return false;
    }
    uint64_t count[256] = {};
    std::vector<uint8_t> row(w);
    for (uint32_t y = 0; y < h; ++y) {
        row_of(y, row.data());
        for (const uint8_t b : row) {
            ++count[b];
        }
    }
    std::sort(count, count + 256, std::greater<uint64_t>());
    const uint64_t commonest = count[0] + count[1] + count[2] + count[3];
    return static_cast<double>(commonest) >= kDrawnShare * static_cast<double>(uint64_t{w} * h);
}

} // namespace

bool looks_drawn(const std::vector<float>& light, uint32_t width, uint32_t x0, uint32_t y0,
                 uint32_t w, uint32_t h) {
    return drawn_rows(w, h, [&](uint32_t y, uint8_t* out) {
        linear_to_srgb_bytes(&light[static_cast<size_t>(y0 + y) * width + x0], w, out);
    });
}

bool looks_drawn_in_colour(const std::vector<float>& rgb, uint32_t width, uint32_t x0,
                           uint32_t y0, uint32_t w, uint32_t h) {
    std::vector<float> luminance(w);
    return drawn_rows(w, h, [&](uint32_t y, uint8_t* out) {
        const float* v = &rgb[(static_cast<size_t>(y0 + y) * width + x0) * 3];
        for (uint32_t x = 0; x < w; ++x) {
            luminance[x] =
                kRedWeight * v[3 * x] + kGreenWeight * v[3 * x + 1] + kBlueWeight * v[3 * x + 2];
        }
        linear_to_srgb_bytes(luminance.data(), w, out);
    });
}

} // namespace bmp2grey
