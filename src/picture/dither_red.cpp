#include "dither_red.h"

#include <algorithm>

#include "error_shares.h"
#include "reduce.h"
#include "srgb.h"

namespace bmp2grey {

namespace {

constexpr int kColours = 4; // black, grey, white, red: PanelLevel's order
constexpr int kBlack = 0, kWhite = 2, kRed = 3;

// Of an 8x8 ordered tile's 64 cells, how many a mixture may give its second colour: 0..64.
constexpr int kBayerSteps = 64;

// How far a pixel's value, its error included, may stray past 0..1 in error diffusion. The
// values diffused lie within the panel's colours, so the error stays within about one colour's
// span; the bound is only a net for rounding and for the edges of that span.
constexpr float kHeldBelow = -1.0f, kHeldAbove = 2.0f;

// The shares of red the gamut step weighs below the most a colour's red allows: 0, a quarter,
// a half and three quarters of it.
constexpr int kRedSteps = 4;

// A red the gamut step can work with: its red must stand this far above its green and blue.
constexpr float kLeastRedness = 1.0f / 64;

struct Lab {
    float l, a, b;
};

// sRGB's primaries and D65 white (IEC 61966-2-1), linear light to CIELAB.
Lab lab_of(const float rgb[3]) {
    const float x = 0.4124f * rgb[0] + 0.3576f * rgb[1] + 0.1805f * rgb[2];
    const float y = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
    const float z = 0.0193f * rgb[0] + 0.1192f * rgb[1] + 0.9505f * rgb[2];
    const float fx = cie_f(x / 0.95047f), fy = cie_f(y), fz = cie_f(z / 1.08883f);
    return Lab{116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

float distance2(const Lab& u, const Lab& v) {
    const float dl = u.l - v.l, da = u.a - v.a, db = u.b - v.b;
    return dl * dl + da * da + db * db;
}

float linear_distance2(const float u[3], const float v[3]) {
    const float dr = u[0] - v[0], dg = u[1] - v[1], db = u[2] - v[2];
    return dr * dr + dg * dg + db * db;
}

float luminance(const float rgb[3]) {
    return kRedWeight * rgb[0] + kGreenWeight * rgb[1] + kBlueWeight * rgb[2];
}

// How much a colour's red stands above its green and blue.
float redness(const float rgb[3]) {
    return rgb[0] - std::max(rgb[1], rgb[2]);
}

// The panel's four colours in linear light and in CIELAB.
struct PanelColours {
    float linear[kColours][3];
    Lab lab[kColours];
};

PanelColours panel_colours(const uint8_t levels[kPanelLevelCount], const uint8_t red[3]) {
    PanelColours p;
    const float* lut = srgb_byte_to_linear();
    for (int k = 0; k < kColours; ++k) {
        for (int c = 0; c < 3; ++c) {
            p.linear[k][c] = lut[k < kPanelLevelCount ? levels[k] : red[c]];
        }
        p.lab[k] = lab_of(p.linear[k]);
    }
    return p;
}

// The colour nearest `rgb` (held to 0..1) in CIELAB; ties go to the earlier one.
int nearest_colour(const PanelColours& p, const float rgb[3]) {
    const float held[3] = {std::min(1.0f, std::max(0.0f, rgb[0])),
                           std::min(1.0f, std::max(0.0f, rgb[1])),
                           std::min(1.0f, std::max(0.0f, rgb[2]))};
    const Lab v = lab_of(held);
    int best = 0;
    for (int k = 1; k < kColours; ++k) {
        if (distance2(v, p.lab[k]) < distance2(v, p.lab[best])) {
            best = k;
        }
    }
    return best;
}

// The panel's mixtures are black, white and red in shares (grey lies between black and
// white), so they are the colours black + w (white - black) + r (red - black) with w, r >= 0
// and w + r <= 1: a triangle. Error diffusion must aim inside it: a colour outside (a green, a
// blue, a red stronger than the panel's) leaves error no choice can pay back, which piles up
// and then floods the picture with the wrong colour. So each colour first becomes a mixture:
// red's share at most how far its red stands above its green and blue, against the panel
// red's; white's share between the colour's grey part (what is left in its weaker channel)
// and what keeps its luminance; of those shares, in steps, the mixture nearest in CIELAB. Greys
// stay themselves and so does any mixture of the panel's own colours.
struct Gamut {
    const PanelColours* p;
    float span_white[3]; // white - black
    float span_red[3];   // red - black
    float red_redness;   // of red - black; 0 when the panel's red is not red enough to use
    float y_black, y_white_span, y_red_span;
};

Gamut make_gamut(const PanelColours& p) {
    Gamut g;
    g.p = &p;
    for (int c = 0; c < 3; ++c) {
        g.span_white[c] = p.linear[kWhite][c] - p.linear[kBlack][c];
        g.span_red[c] = p.linear[kRed][c] - p.linear[kBlack][c];
    }
    const float r = redness(g.span_red);
    g.red_redness = r >= kLeastRedness ? r : 0.0f;
    g.y_black = luminance(p.linear[kBlack]);
    g.y_white_span = luminance(g.span_white);
    g.y_red_span = luminance(g.span_red);
    return g;
}

void mixture(const Gamut& g, float w, float r, float out[3]) {
    for (int c = 0; c < 3; ++c) {
        out[c] = g.p->linear[kBlack][c] + w * g.span_white[c] + r * g.span_red[c];
    }
}

// Of the mixtures with red's share `r`, the one nearest `want`: white's share between what
// keeps the colour's weaker channel and what keeps its luminance, in nine steps. Returns its
// squared CIELAB distance.
float nearest_with_red(const Gamut& g, const float held[3], const float from_black[3],
                       const Lab& want, float r, float out[3]) {
    const float room = 1.0f - r;
    auto share = [&](float v) { return std::min(room, std::max(0.0f, v)); };
    float grey_part = room;
    for (int c = 1; c < 3; ++c) {
        if (g.span_white[c] > 0) {
            grey_part = std::min(grey_part, (from_black[c] - r * g.span_red[c]) / g.span_white[c]);
        }
    }
    const float by_grey = share(grey_part);
    const float by_light =
        g.y_white_span > 0
            ? share((luminance(held) - g.y_black - r * g.y_red_span) / g.y_white_span)
            : by_grey;
    float best = -1;
    for (int k = 0; k <= 8; ++k) {
        const float w = by_grey + (by_light - by_grey) * static_cast<float>(k) / 8.0f;
        float mixed[3];
        mixture(g, w, r, mixed);
        const float d = distance2(want, lab_of(mixed));
        if (best < 0 || d < best) {
            best = d;
            std::copy(mixed, mixed + 3, out);
        }
    }
    return best;
}

void into_gamut(const Gamut& g, const float rgb[3], float out[3]) {
    float held[3], from_black[3];
    for (int c = 0; c < 3; ++c) {
        held[c] = std::min(1.0f, std::max(0.0f, rgb[c]));
        from_black[c] = held[c] - g.p->linear[kBlack][c];
    }
    const Lab want = lab_of(held);
    // Red's share at most as far as the colour's red stands out; less, or none, where that
    // comes nearer: a warm paper is a light grey, not a sprinkle of red.
    const float most = g.red_redness > 0
                           ? std::min(1.0f, std::max(0.0f, redness(from_black) / g.red_redness))
                           : 0.0f;
    float best = nearest_with_red(g, held, from_black, want, most, out);
    for (int k = 0; most > 0 && k < kRedSteps; ++k) {
        float mixed[3];
        const float d = nearest_with_red(g, held, from_black, want,
                                         most * static_cast<float>(k) / kRedSteps, mixed);
        if (d < best) {
            best = d;
            std::copy(mixed, mixed + 3, out);
        }
    }
}

void nearest_colours(const std::vector<float>& rgb, const PanelColours& p, PanelLevel* out) {
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        out[i] = level_at(nearest_colour(p, &rgb[3 * i]));
    }
}

// Ordered 8x8: every mixture the tile can show of two colours (the second in `step` of its 64
// cells, by the Bayer thresholds), and each pixel takes the one nearest it in CIELAB. The
// nearest mixture, not a projection in linear light, so a red stronger than the panel's stays
// red rather than paling towards white.
struct BayerMixture {
    Lab lab;
    uint8_t first, second, step;
};

std::vector<BayerMixture> bayer_mixtures(const PanelColours& p) {
    std::vector<BayerMixture> all;
    for (int i = 0; i < kColours; ++i) {
        all.push_back(BayerMixture{p.lab[i], static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
        for (int j = i + 1; j < kColours; ++j) {
            for (int step = 1; step < kBayerSteps; ++step) {
                const float t = static_cast<float>(step) / kBayerSteps;
                float mixed[3];
                for (int c = 0; c < 3; ++c) {
                    mixed[c] = (1 - t) * p.linear[i][c] + t * p.linear[j][c];
                }
                all.push_back(BayerMixture{lab_of(mixed), static_cast<uint8_t>(i),
                                           static_cast<uint8_t>(j), static_cast<uint8_t>(step)});
            }
        }
    }
    return all;
}

void bayer_colours(const std::vector<float>& rgb, uint32_t width, uint32_t height,
                   const PanelColours& p, PanelLevel* out) {
    const std::vector<BayerMixture> mixtures = bayer_mixtures(p);
    const size_t w = width;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float* v = &rgb[3 * (y * w + x)];
            const float held[3] = {std::min(1.0f, std::max(0.0f, v[0])),
                                   std::min(1.0f, std::max(0.0f, v[1])),
                                   std::min(1.0f, std::max(0.0f, v[2]))};
            const Lab want = lab_of(held);
            const BayerMixture* best = &mixtures[0];
            float best_distance = distance2(want, best->lab);
            for (const BayerMixture& m : mixtures) {
                const float d = distance2(want, m.lab);
                if (d < best_distance) {
                    best_distance = d;
                    best = &m;
                }
            }
            const bool second = kBayer8[y % 8][x % 8] < best->step;
            out[y * w + x] = level_at(second ? best->second : best->first);
        }
    }
}

// Error diffusion, serpentine as the grey dither runs, with three values a pixel: each colour
// first brought into the panel's mixtures (chosen in CIELAB, above), then the colour nearest
// it taken and what that misses spread, both in linear light as the grey dither does: the eye
// averages the pattern there, and choosing in CIELAB here gave greys a coarser texture and
// grey pictures a larger error than the three-grey dither's.
template <size_t N>
void diffuse_colours(const std::vector<float>& rgb, uint32_t width, uint32_t height,
                     const PanelColours& p, const ErrorShare (&shares)[N], PanelLevel* out) {
    const Gamut gamut = make_gamut(p);
    const size_t w = width;
    std::vector<float> error(3 * (w + 4) * 3, 0.0f);
    auto err = [&](uint32_t row, int64_t x) -> float* {
        return &error[(((row % 3) * (w + 4)) + static_cast<size_t>(x + 2)) * 3];
    };
    for (uint32_t y = 0; y < height; ++y) {
        const bool forward = y % 2 == 0;
        const int64_t dx = forward ? 1 : -1;
        for (uint32_t i = 0; i < width; ++i) {
            const int64_t x = forward ? i : width - 1 - i;
            const size_t at = y * w + static_cast<size_t>(x);
            const float* e_here = err(y, x);
            float aim[3], v[3];
            into_gamut(gamut, &rgb[3 * at], aim);
            for (int c = 0; c < 3; ++c) {
                v[c] = std::min(kHeldAbove, std::max(kHeldBelow, aim[c] + e_here[c]));
            }
            int code = 0;
            for (int k = 1; k < kColours; ++k) {
                if (linear_distance2(v, p.linear[k]) < linear_distance2(v, p.linear[code])) {
                    code = k;
                }
            }
            out[at] = level_at(code);
            for (const ErrorShare& share : shares) {
                float* to = err(y + share.dy, x + share.dx * dx);
                for (int c = 0; c < 3; ++c) {
                    to[c] += (v[c] - p.linear[code][c]) * share.weight;
                }
            }
        }
        // This row's error is spent: the slot becomes the row two below.
        std::fill(err(y, -2), err(y, -2) + (w + 4) * 3, 0.0f);
    }
}

} // namespace

void dither_grey_red(const std::vector<float>& rgb, uint32_t width, uint32_t height, Dither dither,
                     const uint8_t levels[kPanelLevelCount], const uint8_t red[3],
                     std::vector<PanelLevel>* codes) {
    const PanelColours colours = panel_colours(levels, red);
    codes->assign(static_cast<size_t>(width) * height, PanelLevel::black);
    PanelLevel* out = codes->data();
    switch (dither) {
    case Dither::none:
        nearest_colours(rgb, colours, out);
        break;
    case Dither::bayer:
        bayer_colours(rgb, width, height, colours, out);
        break;
    case Dither::floyd_steinberg:
    case Dither::search: // the grey palette's; with red, Floyd-Steinberg's diffusion
    case Dither::crisp:
    case Dither::automatic:
        diffuse_colours(rgb, width, height, colours, kFloydSteinberg, out);
        break;
    case Dither::atkinson:
        diffuse_colours(rgb, width, height, colours, kAtkinson, out);
        break;
    }
}

} // namespace bmp2grey
