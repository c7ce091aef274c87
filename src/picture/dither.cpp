#include "dither.h"

#include <algorithm>
#include <cmath>

#include "srgb.h"

namespace bmp2grey {

void dither_panel(const std::vector<float>& linear, uint32_t width, uint32_t height, Dither dither,
                  const uint8_t levels[kPanelLevelCount], std::vector<PanelLevel>* codes) {
    float level[3];
    float lightness[3];
    for (int k = 0; k < 3; ++k) {
        level[k] = srgb_to_linear(levels[k] / 255.0f);
    }
    // CIE L* of a linear luminance, for "nearest as the eye sees it".
    auto lstar = [](float y) {
        return y > 216.0f / 24389.0f ? 116.0f * std::cbrt(y) - 16.0f : y * 24389.0f / 27.0f;
    };
    for (int k = 0; k < 3; ++k) {
        lightness[k] = lstar(level[k]);
    }
    auto nearest_linear = [&](float v) {
        const float d0 = std::fabs(v - level[0]), d1 = std::fabs(v - level[1]),
                    d2 = std::fabs(v - level[2]);
        return d0 <= d1 && d0 <= d2 ? 0 : (d1 <= d2 ? 1 : 2);
    };
    // The panel cannot show anything darker than its black or lighter than its white.
    auto clamp = [&](float v) { return std::min(level[2], std::max(level[0], v)); };

    codes->assign(static_cast<size_t>(width) * height, PanelLevel::black);
    PanelLevel* out = codes->data();
    const size_t w = width;

    if (dither == Dither::none) {
        for (size_t i = 0; i < linear.size(); ++i) {
            const float l = lstar(clamp(linear[i]));
            const float d0 = std::fabs(l - lightness[0]), d1 = std::fabs(l - lightness[1]),
                        d2 = std::fabs(l - lightness[2]);
            out[i] = level_at(d0 <= d1 && d0 <= d2 ? 0 : (d1 <= d2 ? 1 : 2));
        }
        return;
    }
    if (dither == Dither::bayer) {
        static const uint8_t kBayer8[8][8] = {
            {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
            {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
            {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
            {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const float v = clamp(linear[y * w + x]);
                const float threshold = (kBayer8[y % 8][x % 8] + 0.5f) / 64.0f;
                // Between the two levels around v, the upper one as often as v is near it.
                const int low = v <= level[1] ? 0 : 1;
                const float span = level[low + 1] - level[low];
                const float part = span > 0 ? (v - level[low]) / span : 0.0f;
                out[y * w + x] = level_at(part > threshold ? low + 1 : low);
            }
        }
        return;
    }

    // Error diffusion, serpentine: even rows left to right, odd rows right to left, the
    // error's spread mirrored with them. Three rows of error: Atkinson reaches two down.
    std::vector<float> error(3 * (w + 4), 0.0f);
    auto err = [&](uint32_t row_offset, int64_t x) -> float& {
        return error[((row_offset % 3) * (w + 4)) + static_cast<size_t>(x + 2)];
    };
    for (uint32_t y = 0; y < height; ++y) {
        const bool forward = y % 2 == 0;
        for (uint32_t i = 0; i < width; ++i) {
            const int64_t x = forward ? i : width - 1 - i;
            const int64_t dx = forward ? 1 : -1;
            const float v = clamp(linear[y * w + static_cast<size_t>(x)]) + err(y, x);
            const int code = nearest_linear(v);
            out[y * w + static_cast<size_t>(x)] = level_at(code);
            const float e = v - level[code];
            if (dither == Dither::floyd_steinberg) {
                err(y, x + dx) += e * (7.0f / 16);
                err(y + 1, x - dx) += e * (3.0f / 16);
                err(y + 1, x) += e * (5.0f / 16);
                err(y + 1, x + dx) += e * (1.0f / 16);
            } else { // Atkinson: six neighbours an eighth each; a quarter is let go
                const float part = e / 8;
                err(y, x + dx) += part;
                err(y, x + 2 * dx) += part;
                err(y + 1, x - dx) += part;
                err(y + 1, x) += part;
                err(y + 1, x + dx) += part;
                err(y + 2, x) += part;
            }
        }
        // This row's error is spent: the slot becomes the row two below.
        std::fill(&err(y, -2), &err(y, -2) + (w + 4), 0.0f);
    }
}

} // namespace bmp2grey
