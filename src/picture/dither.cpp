#include "dither.h"

#include <algorithm>
#include <cmath>

#include "error_shares.h"
#include "srgb.h"

namespace bmp2grey {

namespace {

// What the panel's three levels are, in linear light and as the eye orders them (CIE L*).
struct PanelTones {
    float level[3];
    float lightness[3];
};

PanelTones panel_tones(const uint8_t levels[kPanelLevelCount]) {
    PanelTones t;
    for (int k = 0; k < 3; ++k) {
        t.level[k] = srgb_to_linear(levels[k] / 255.0f);
        t.lightness[k] = lstar(t.level[k]);
    }
    return t;
}

// The panel cannot show anything darker than its black or lighter than its white.
float within_panel(const PanelTones& t, float v) {
    return std::min(t.level[2], std::max(t.level[0], v));
}

// The nearest of three values; ties go to the darker.
int nearest_of(const float values[3], float v) {
    const float d0 = std::fabs(v - values[0]), d1 = std::fabs(v - values[1]),
                d2 = std::fabs(v - values[2]);
    return d0 <= d1 && d0 <= d2 ? 0 : (d1 <= d2 ? 1 : 2);
}

// No dither: each pixel the level nearest in lightness.
void nearest_levels(const std::vector<float>& linear, const PanelTones& t, PanelLevel* out) {
    for (size_t i = 0; i < linear.size(); ++i) {
        out[i] = level_at(nearest_of(t.lightness, lstar(within_panel(t, linear[i]))));
    }
}

// Ordered 8x8: between the two levels around a value, the upper one as often as the value
// is near it, by the Bayer matrix's thresholds at the centre of each of its 64 steps.
void bayer_levels(const std::vector<float>& linear, uint32_t width, uint32_t height,
                  const PanelTones& t, PanelLevel* out) {
    const size_t w = width;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float v = within_panel(t, linear[y * w + x]);
            const float threshold = (kBayer8[y % 8][x % 8] + 0.5f) / 64.0f;
            const int low = v <= t.level[1] ? 0 : 1;
            const float span = t.level[low + 1] - t.level[low];
            const float part = span > 0 ? (v - t.level[low]) / span : 0.0f;
            out[y * w + x] = level_at(part > threshold ? low + 1 : low);
        }
    }
}

// Error diffusion, serpentine: even rows left to right, odd rows right to left, the shares
// mirrored with them. Three rows of error, two columns of margin each side: the shares reach
// two down and two across, and what falls in the margin is let go.
template <size_t N>
void diffuse_levels(const std::vector<float>& linear, uint32_t width, uint32_t height,
                    const PanelTones& t, const ErrorShare (&shares)[N], PanelLevel* out) {
    const size_t w = width;
    std::vector<float> error(3 * (w + 4), 0.0f);
    auto err = [&](uint32_t row, int64_t x) -> float& {
        return error[((row % 3) * (w + 4)) + static_cast<size_t>(x + 2)];
    };
    for (uint32_t y = 0; y < height; ++y) {
        const bool forward = y % 2 == 0;
        const int64_t dx = forward ? 1 : -1;
        for (uint32_t i = 0; i < width; ++i) {
            const int64_t x = forward ? i : width - 1 - i;
            const float v = within_panel(t, linear[y * w + static_cast<size_t>(x)]) + err(y, x);
            const int code = nearest_of(t.level, v);
            out[y * w + static_cast<size_t>(x)] = level_at(code);
            const float e = v - t.level[code];
            for (const ErrorShare& share : shares) {
                err(y + share.dy, x + share.dx * dx) += e * share.weight;
            }
        }
        // This row's error is spent: the slot becomes the row two below.
        std::fill(&err(y, -2), &err(y, -2) + (w + 4), 0.0f);
    }
}

} // namespace

void dither_panel(const std::vector<float>& linear, uint32_t width, uint32_t height, Dither dither,
                  const uint8_t levels[kPanelLevelCount], std::vector<PanelLevel>* codes) {
    const PanelTones tones = panel_tones(levels);
    codes->assign(static_cast<size_t>(width) * height, PanelLevel::black);
    PanelLevel* out = codes->data();
    switch (dither) {
    case Dither::none:
        nearest_levels(linear, tones, out);
        break;
    case Dither::bayer:
        bayer_levels(linear, width, height, tones, out);
        break;
    case Dither::floyd_steinberg:
        diffuse_levels(linear, width, height, tones, kFloydSteinberg, out);
        break;
    case Dither::atkinson:
        diffuse_levels(linear, width, height, tones, kAtkinson, out);
        break;
    }
}

} // namespace bmp2grey
