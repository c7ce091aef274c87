#include "dither.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dither_search.h"
#include "error_shares.h"
#include "span.h"
#include "srgb.h"

namespace bmp2grey {

namespace {

// What a dot the picture does not have costs the crisp search, in the eye's squared error: a
// fifth of what a lone white pixel on black costs it (0.30), enough to keep every drawn class
// under a dot in a hundred along its edges while its blurred error stays below
// Floyd-Steinberg's (bench/dither_bench.sh).
constexpr float kDotCost = 0.06f;

// Where a drawing has an edge for the crisp search: its 5 x 5 neighbourhood spans more than a
// tenth of black to white, as sRGB bytes.
constexpr int kEdgeSpan = 25;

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

// The darkest and the lightest level of a mask of levels (a bit a level, 1 << index).
constexpr int kDarkestOf[8] = {0, 0, 1, 0, 2, 0, 1, 0};
constexpr int kLightestOf[8] = {0, 0, 1, 1, 2, 2, 2, 2};

// The level nearest `v` among those of the mask `allowed`, which holds every level between its
// darkest and its lightest.
int nearest_allowed(const PanelTones& t, uint8_t allowed, float v) {
    return nearest_of(t.level, std::min(t.level[kLightestOf[allowed]],
                                        std::max(t.level[kDarkestOf[allowed]], v)));
}

// One row of error diffusion in the direction `Step` (+1 left to right, -1 right to left), the
// shares mirrored with it. `rows[d]` is the error row d below this one, at its pixel 0, with two
// columns of margin each side: the shares reach two down and two across, and what falls in the
// margin is let go. Each pixel adds its shares in the table's order, so every error sum is made
// in the same order whatever the loop's shape. With `allowed` (the row's masks of levels), each
// pixel takes the nearest level of its mask, and its whole error goes on.
template <int Step, size_t N>
void diffuse_row(const float* in, uint32_t width, const PanelTones& t,
                 const ErrorShare (&shares)[N], float* const rows[3], const uint8_t* allowed,
                 PanelLevel* out) {
    float* const here = rows[0];
    for (uint32_t i = 0; i < width; ++i) {
        const ptrdiff_t x = Step > 0
                                ? static_cast<ptrdiff_t>(i)
                                : static_cast<ptrdiff_t>(width) - 1 - static_cast<ptrdiff_t>(i);
        const float v = within_panel(t, in[x]) + here[x];
        const int code = allowed ? nearest_allowed(t, allowed[x], v) : nearest_of(t.level, v);
        out[x] = level_at(code);
        const float e = v - t.level[code];
        for (const ErrorShare& share : shares) {
            rows[share.dy][x + share.dx * Step] += e * share.weight;
        }
    }
}

// Error diffusion, serpentine: even rows left to right, odd rows right to left. Three rows of
// error in turn: this row's, once spent, becomes the row two below. With `allowed`, a mask of
// levels a pixel (diffuse_row).
template <size_t N>
void diffuse_levels(const std::vector<float>& linear, uint32_t width, uint32_t height,
                    const PanelTones& t, const ErrorShare (&shares)[N], PanelLevel* out,
                    const uint8_t* allowed = nullptr) {
    const size_t w = width;
    std::vector<float> error(3 * (w + 4), 0.0f);
    for (uint32_t y = 0; y < height; ++y) {
        float* const rows[3] = {&error[(y % 3) * (w + 4) + 2], &error[((y + 1) % 3) * (w + 4) + 2],
                                &error[((y + 2) % 3) * (w + 4) + 2]};
        const float* in = linear.data() + y * w;
        const uint8_t* row_allowed = allowed ? allowed + y * w : nullptr;
        if (y % 2 == 0) {
            diffuse_row<1>(in, width, t, shares, rows, row_allowed, out + y * w);
        } else {
            diffuse_row<-1>(in, width, t, shares, rows, row_allowed, out + y * w);
        }
        std::fill(rows[0] - 2, rows[0] - 2 + (w + 4), 0.0f);
    }
}

// For the crisp search: each pixel's level nearest the picture's light there, where it lies
// along an edge of the picture (the sRGB bytes of its 5 x 5 neighbourhood span more than
// kEdgeSpan); elsewhere kAnyLevel, where a dot costs nothing more (a flat tone between two
// levels needs its pattern, and is seen best as the plain search makes it).
std::vector<uint8_t> edge_levels(const std::vector<float>& linear, uint32_t width, uint32_t height,
                                 const PanelTones& t) {
    std::vector<uint8_t> bytes(linear.size());
    linear_to_srgb_bytes(linear.data(), linear.size(), bytes.data());
    const std::vector<uint8_t> span = spans_5x5(bytes, width, height);
    std::vector<uint8_t> own(linear.size());
    for (size_t i = 0; i < own.size(); ++i) {
        own[i] = span[i] > kEdgeSpan ? static_cast<uint8_t>(nearest_of(
                                            t.lightness, lstar(within_panel(t, linear[i]))))
                                     : kAnyLevel;
    }
    return own;
}

// What a pixel's sRGB byte says of the levels, for the crisp dither's masks: the bit of the
// level nearest it by lightness (bits 0 to 2), and the bits of the levels on either side of it,
// or of the one it equals (bits 3 to 5).
std::vector<uint8_t> byte_levels(const uint8_t levels[kPanelLevelCount], const PanelTones& t) {
    std::vector<uint8_t> table(256);
    for (int b = 0; b < 256; ++b) {
        const float v = within_panel(t, srgb_byte_to_linear()[b]);
        const int nearest = nearest_of(t.lightness, lstar(v));
        int around = b <= levels[0] ? 1 : (b >= levels[2] ? 4 : 0);
        for (int k = 0; k < 2 && around == 0; ++k) {
            around = b == levels[k + 1] ? 2 << k : (b < levels[k + 1] ? 3 << k : 0);
        }
        table[b] = static_cast<uint8_t>(1 << nearest | around << 3);
    }
    return table;
}

// `bits` ORed over each pixel's neighbourhood of `reach` pixels each way: across, then down.
std::vector<uint8_t> ored_about(const std::vector<uint8_t>& bits, uint32_t width, uint32_t height,
                                uint32_t reach) {
    const size_t w = width;
    std::vector<uint8_t> across(bits.size()), out(bits.size());
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t o = 0;
            for (uint32_t u = x < reach ? 0 : x - reach; u <= std::min(width - 1, x + reach); ++u) {
                o = static_cast<uint8_t>(o | bits[y * w + u]);
            }
            across[y * w + x] = o;
        }
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t o = 0;
            for (uint32_t v = y < reach ? 0 : y - reach; v <= std::min(height - 1, y + reach);
                 ++v) {
                o = static_cast<uint8_t>(o | across[v * w + x]);
            }
            out[y * w + x] = o;
        }
    }
    return out;
}

// For the crisp dither: the levels each pixel may take, as a mask (1 << level index). A
// drawing has the levels its pixels are nearest to, so where a pixel's 5 x 5 neighbourhood is
// nearest to more than one (along an edge) it takes none darker than the darkest of them nor
// lighter than the lightest: white text on grey stays white on grey, where the search would pay
// back the light the letters' edges miss with black dots about them. Elsewhere it may take the
// levels on either side of the light of its 3 x 3 neighbourhood, so a flat tone between two
// levels keeps its pattern and a flat level stays that level alone; reaching no further keeps
// the search from paying back an edge's missing light with dots inside a flat fill, which the
// eye sees more than the light (bench/search_quality --drawn).
std::vector<uint8_t> crisp_allowed(const std::vector<float>& linear, uint32_t width,
                                   uint32_t height, const uint8_t levels[kPanelLevelCount],
                                   const PanelTones& t) {
    // From the darkest to the lightest level of a mask, every level between.
    constexpr uint8_t kSpanOf[8] = {0, 1, 2, 3, 4, 7, 6, 7};
    const std::vector<uint8_t> table = byte_levels(levels, t);
    std::vector<uint8_t> bits(linear.size());
    linear_to_srgb_bytes(linear.data(), linear.size(), bits.data());
    for (uint8_t& b : bits) {
        b = table[b];
    }
    const std::vector<uint8_t> around = ored_about(bits, width, height, 1);
    std::vector<uint8_t> allowed = ored_about(bits, width, height, 2);
    for (size_t i = 0; i < allowed.size(); ++i) {
        const uint8_t nearest = allowed[i] & 7;
        const bool one_level = nearest == 1 || nearest == 2 || nearest == 4;
        allowed[i] = one_level ? static_cast<uint8_t>(around[i] >> 3) : kSpanOf[nearest];
    }
    return allowed;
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
    case Dither::search:
        diffuse_levels(linear, width, height, tones, kFloydSteinberg, out);
        search_levels(linear, width, height, tones.level, out);
        break;
    case Dither::crisp: {
        const std::vector<uint8_t> own = edge_levels(linear, width, height, tones);
        const std::vector<uint8_t> allowed = crisp_allowed(linear, width, height, levels, tones);
        diffuse_levels(linear, width, height, tones, kFloydSteinberg, out, allowed.data());
        search_levels(linear, width, height, tones.level, out, own.data(), kDotCost,
                      allowed.data());
        break;
    }
    case Dither::automatic: // chosen before the dither (prepare.cpp); never left to here
        break;
    }
}

} // namespace bmp2grey
