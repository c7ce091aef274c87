#include "dither_red.h"

#include <algorithm>
#include <cmath>

#include "dither_search.h"
#include "error_shares.h"
#include "span.h"
#include "reduce.h"
#include "srgb.h"

namespace bmp2grey {

namespace {

constexpr int kColours = 4; // black, grey, white, red: PanelLevel's order
constexpr int kBlack = 0, kWhite = 2, kRed = 3;

// Of an 8x8 ordered tile's 64 cells, how many a mixture may give its second colour: 0..64.
constexpr int kBayerSteps = 64;

// A red the panel can work with: its red must stand this far above its green and blue.
constexpr float kLeastRedness = 1.0f / 64;

// The red allowance (red_allowance): a colour of the panel's red hues takes red once its
// chroma (CIELAB) is past kTintChroma, fully past kTintChroma + kChromaRamp; one past red's hue
// towards yellow needs kChromaPerTangent more for each unit of the tangent of the angle it lies
// beyond. A skin (226, 170, 140: chroma 29, 15 degrees past red) would need 37 and takes no red;
// an orange (245, 120, 20: chroma 81, 18 degrees past) needs 45 and takes all of its red share;
// a pale pink (255, 220, 220: chroma 13, within) takes its, and so does a grey tinged pink
// (188, 172, 171: chroma 6), which the eye sees as pink beside a neutral grey.
constexpr float kTintChroma = 1.0f;
constexpr float kChromaRamp = 5.0f;
constexpr float kChromaPerTangent = 120.0f;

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
// white): the colours black + w (white - black) + r (red - black) with w, r >= 0 and w + r <= 1,
// a triangle. What a pixel aims at is one of them, so no error is left that no choice can pay
// back (a green, a blue, a red stronger than the panel's): red's share is how far the colour's
// red stands above its green and blue, against the panel red's, times the colour's allowance
// (below); white's share then keeps the colour's luminance, as far as the triangle lets it.
struct Gamut {
    const PanelColours* p;
    float span_white[3]; // white - black
    float span_red[3];   // red - black
    float red_redness;   // of red - black; 0 when the panel's red is not red enough to use
    float y_black, y_white_span, y_red_span;
    // The hues the panel's mixtures show, as unit directions in CIELAB's a*b* plane: its red's,
    // and its palest tint's (a quarter red in white), which lies towards magenta.
    float red_hue[2], tint_hue[2];
};

void unit_hue(const Lab& c, float out[2]) {
    const float chroma = std::sqrt(c.a * c.a + c.b * c.b);
    out[0] = chroma > 0 ? c.a / chroma : 1.0f;
    out[1] = chroma > 0 ? c.b / chroma : 0.0f;
}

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
    float tint[3];
    for (int c = 0; c < 3; ++c) {
        tint[c] = 0.25f * p.linear[kRed][c] + 0.75f * p.linear[kWhite][c];
    }
    unit_hue(p.lab[kRed], g.red_hue);
    unit_hue(lab_of(tint), g.tint_hue);
    return g;
}

void mixture(const Gamut& g, float w, float r, float out[3]) {
    for (int c = 0; c < 3; ++c) {
        out[c] = g.p->linear[kBlack][c] + w * g.span_white[c] + r * g.span_red[c];
    }
}

// How far past `edge` (a unit hue) the hue (a, b) lies: the tangent of the angle between them,
// or -1 where it lies a quarter turn or more away.
float past_hue(const float edge[2], float a, float b) {
    const float along = edge[0] * a + edge[1] * b;
    const float across = edge[0] * b - edge[1] * a;
    return along > 0 ? std::fabs(across) / along : -1.0f;
}

// How much of its red a colour may show as red, 0..1: none for a neutral or a hue far from
// the panel's, all of it for a colour of the hues the panel's red and its tints and shades show
// (pinks, reds, dark reds) once its chroma is past kTintChroma + kChromaRamp. Past red's hue
// towards yellow a colour needs kChromaPerTangent more chroma for each unit of the tangent of
// the angle it lies beyond: a vivid orange is red enough, a skin, a tan or a cat's fur of the
// same hue is not, and they are shown in greys of their lightness, not freckled with red. Past
// the tints' hue (magentas, purples) no more is asked: what red such a colour holds is its red
// share already, and the panel has no other colour to show it by (the colour error of the
// pictures of bench/red_hue_bench.sh is lowest so). The weight rises smoothly (a smoothstep of
// chroma), so a gradient from grey to red has no seam.
float red_allowance(const Gamut& g, const Lab& c) {
    const float chroma = std::sqrt(c.a * c.a + c.b * c.b);
    if (g.red_redness == 0 || chroma <= kTintChroma) {
        return 0.0f;
    }
    // Within the wedge from the tint's hue to red's, or past one of its sides.
    const float turn = g.tint_hue[0] * g.red_hue[1] - g.tint_hue[1] * g.red_hue[0];
    const float from_tint = g.tint_hue[0] * c.b - g.tint_hue[1] * c.a;
    const float from_red = g.red_hue[0] * c.b - g.red_hue[1] * c.a;
    float past = 0.0f;
    if (from_red * turn > 0) {
        past = past_hue(g.red_hue, c.a, c.b);
    } else if (from_tint * turn < 0) {
        past = past_hue(g.tint_hue, c.a, c.b) < 0 ? -1.0f : 0.0f;
    }
    if (past < 0) {
        return 0.0f;
    }
    const float x = (chroma - kTintChroma - kChromaPerTangent * past) / kChromaRamp;
    const float t = std::min(1.0f, std::max(0.0f, x));
    return t * t * (3 - 2 * t);
}

// The mixture with red's share `r` whose white keeps luminance `y`, as far as the triangle
// lets it.
void mixture_keeping(const Gamut& g, float y, float r, float out[3]) {
    const float white =
        std::min(1.0f - r, std::max(0.0f, (y - g.y_black - r * g.y_red_span) / g.y_white_span));
    mixture(g, white, r, out);
}

// How much nearer `c` (CIELAB) the best of red's shares 0, a quarter, ... all of `most` comes
// than no red, each mixture keeping the luminance `y`: 0 (red takes it no nearer) to 1.
float red_gain(const Gamut& g, const Lab& c, float y, float most) {
    float grey[3];
    mixture_keeping(g, y, 0.0f, grey);
    const float none = std::sqrt(distance2(lab_of(grey), c));
    float best = none;
    for (int k = 1; k <= 4; ++k) {
        float mixed[3];
        mixture_keeping(g, y, most * static_cast<float>(k) / 4, mixed);
        best = std::min(best, std::sqrt(distance2(lab_of(mixed), c)));
    }
    return none > 0 ? (none - best) / none : 0.0f;
}

// Which side of the panel red's hue `c` lies on: above 0 towards yellow, below 0 towards its
// tints' hue (magenta), 0 on it.
float side_of_red(const Gamut& g, const Lab& c) {
    const float turn = g.tint_hue[0] * g.red_hue[1] - g.tint_hue[1] * g.red_hue[0];
    return (g.red_hue[0] * c.b - g.red_hue[1] * c.a) * turn;
}

// A warm colour past red's hue towards yellow, too weak for its full red (a skin, a tan, a
// cat's fur, a brown, a grey tinged warm), may still show a sprinkle of red: the panel has no
// other way to give it any chroma, and a few red dots bring its look nearer than greys alone.
// Its share of red is its red share times red_gain times kWarmWeight (at most all of it),
// rising with chroma (a smoothstep from kWarmChromaFrom to kWarmChromaTo), falling to none as
// its hue reaches kWarmTangent past red's (45 degrees: yellows take none), and at most
// 1 / (1 + (dL / kFreckleSpan)^2) for an L* dL from red's: a red dot in a brown is hardly a dot
// of another lightness, in a light skin it is a freckle, and in a warm paper (L* 96) a speck
// (a share of at most 0.023, times its hue's 0.02). A skin (226, 170, 140) gets 9% red.
constexpr float kWarmWeight = 16.0f;
constexpr float kWarmChromaFrom = 1.0f, kWarmChromaTo = 8.0f;
constexpr float kWarmTangent = 1.0f;
constexpr float kFreckleSpan = 6.6f;

float warm_share(const Gamut& g, const Lab& c, float y, float most) {
    const float chroma = std::sqrt(c.a * c.a + c.b * c.b);
    if (most <= 0 || g.y_white_span <= 0 || chroma <= kWarmChromaFrom) {
        return 0.0f;
    }
    const float past = past_hue(g.red_hue, c.a, c.b);
    if (!(side_of_red(g, c) > 0) || past < 0 || past >= kWarmTangent) {
        return 0.0f;
    }
    const float t = std::min(1.0f, (chroma - kWarmChromaFrom) / (kWarmChromaTo - kWarmChromaFrom));
    const float weight = kWarmWeight * t * t * (3 - 2 * t) * (1.0f - past / kWarmTangent);
    const float dl = (c.l - g.p->lab[kRed].l) / kFreckleSpan;
    return std::min(most * std::min(1.0f, weight * red_gain(g, c, y, most)),
                    1.0f / (1.0f + dl * dl));
}

// A colour past red's hue towards its tints' that its mixture cannot reach (a crimson, a
// magenta) takes less of its red: every red pixel gives it red's hue, further from its own,
// and white in red's stead keeps it nearer (CIEDE2000: a crimson, 243, 11, 90, is 12.2 from
// its mixture with all its red, 9.3 from one with three quarters of it). Its share is cut by
// kTintSideCut for each unit of the tangent of the angle between its hue and its mixture's,
// to at least kTintSideLeast of it; a mixture the panel shows (a pink of red and white) is its
// own mixture and keeps all of it.
constexpr float kTintSideCut = 0.2f;
constexpr float kTintSideLeast = 0.5f;

float tint_side_share(const Gamut& g, const Lab& c, float y, float red) {
    if (side_of_red(g, c) >= 0 || red <= 0) {
        return 1.0f;
    }
    float mixed[3], hue[2];
    mixture_keeping(g, y, red, mixed);
    unit_hue(lab_of(mixed), hue);
    const float across = hue[0] * c.b - hue[1] * c.a;
    const float turn = g.tint_hue[0] * g.red_hue[1] - g.tint_hue[1] * g.red_hue[0];
    const float past = past_hue(hue, c.a, c.b);
    if (across * turn >= 0) {
        return 1.0f; // the colour lies on red's side of its mixture: red takes it no further
    }
    return past < 0 ? kTintSideLeast : std::max(kTintSideLeast, 1.0f - kTintSideCut * past);
}

// How much more than its allowance of the red plane's error a pixel takes, at most all of it.
// A pixel taking only a part a of what its neighbours pass on settles at r / (1 - a) for a
// share r: with an allowance of 0.35 and a share of 0.03 at 0.046, never a red pixel, so the
// pinks at the foot of the allowance came out grey. From a quarter of it on, it takes all.
constexpr float kCarryGain = 4.0f;

// A colour of red's hue or past it towards yellow, given its red by its allowance, may be
// darker than it is by up to kDarkestDrop L*, times its allowance and its chroma over
// kDropChroma (at most 1), never past its mixture with no white: white mixed in pales the red,
// and the eye (CIEDE2000) forgives a little lightness far more than the chroma it costs (a
// coffee's red, 163, 43, 16, is 7.2 from its mixture kept at its lightness, 4.8 from one 3.5
// darker). An orange (245, 120, 20) loses 3.5, a skin's sprinkle nothing. Past red's hue
// towards its tints' a darker mixture is further, its hue red's the more.
constexpr float kDarkestDrop = 3.5f;
constexpr float kDropChroma = 50.0f;

// The luminance of CIE L* `l`, CIE's formula turned round.
float luminance_of_lstar(float l) {
    const float f = (l + 16.0f) / 116.0f;
    return l > 8.0f ? f * f * f : l * (27.0f / 24389.0f);
}

// The luminance a colour `c` of luminance `y` with red's share `red` and red allowance
// `allowance` aims at: darker by at most kDarkestDrop L* (above), not past that red alone.
float darkened(const Gamut& g, const Lab& c, float y, float red, float allowance) {
    const float chroma = std::sqrt(c.a * c.a + c.b * c.b);
    const float drop = kDarkestDrop * allowance * std::min(1.0f, chroma / kDropChroma);
    if (drop <= 0 || red <= 0 || side_of_red(g, c) < 0) {
        return y;
    }
    const float no_white = g.y_black + red * g.y_red_span;
    return std::max(std::min(y, no_white), luminance_of_lstar(lstar(y) - drop));
}

// What a pixel aims at: red's and white's shares of the panel's mixture, its luminance, and
// how much of the red plane's error it may take (its red allowance, kCarryGain times over).
struct RedAim {
    float red, white, light, allowance;
};

// A colour's luminance, exactly its value for a grey (r = g = b), as the grey dither has it.
float grey_exact_luminance(const float rgb[3]) {
    return rgb[1] + kRedWeight * (rgb[0] - rgb[1]) + kBlueWeight * (rgb[2] - rgb[1]);
}

// `grey` the panel's black, grey and white as the grey dither has them (its luminance plane).
RedAim red_aim(const Gamut& g, const float grey[3], const float rgb[3]) {
    float held[3], from_black[3];
    for (int c = 0; c < 3; ++c) {
        held[c] = std::min(1.0f, std::max(0.0f, rgb[c]));
        from_black[c] = held[c] - g.p->linear[kBlack][c];
    }
    float y = grey_exact_luminance(held);
    float red = 0.0f, allowance = 0.0f;
    if (g.red_redness > 0 && redness(from_black) > 0) {
        const Lab c = lab_of(held);
        const float most = std::min(1.0f, redness(from_black) / g.red_redness);
        allowance = red_allowance(g, c);
        const float full = most * allowance * tint_side_share(g, c, y, most * allowance);
        const float warm = allowance < 1 ? warm_share(g, c, y, most) : 0.0f;
        red = std::max(full, warm);
        y = darkened(g, c, y, red, allowance);
        // A warm colour's few red dots come from the red plane's error, all of which it takes:
        // taken only in part, a share this small would never reach a red pixel.
        allowance = warm > full ? 1.0f : std::min(1.0f, kCarryGain * allowance);
    }
    if (red == 0 || g.y_white_span <= 0) {
        // A grey, or a colour shown in greys: its luminance within the panel's, as the grey
        // dither takes it, so a picture of greys comes out as in three greys.
        const float light = std::min(grey[2], std::max(grey[0], y));
        const float white = g.y_white_span > 0 ? (light - g.y_black) / g.y_white_span : 0.0f;
        return RedAim{0.0f, white, light, allowance};
    }
    const float white = std::min(
        1.0f - red, std::max(0.0f, (y - g.y_black - red * g.y_red_span) / g.y_white_span));
    return RedAim{red, white, g.y_black + white * g.y_white_span + red * g.y_red_span, allowance};
}

// The grey dither's levels and what its red is in luminance.
struct GreyPlane {
    float level[3];
    float lightness[3];
    float red_light;
};

GreyPlane grey_plane(const PanelColours& p, const uint8_t levels[kPanelLevelCount]) {
    GreyPlane q;
    for (int k = 0; k < 3; ++k) {
        q.level[k] = srgb_to_linear(levels[k] / 255.0f);
        q.lightness[k] = lstar(q.level[k]);
    }
    q.red_light = luminance(p.linear[kRed]);
    return q;
}

// The nearest of three values; ties go to the darker, as in the grey dither.
int nearest_of(const float values[3], float v) {
    const float d0 = std::fabs(v - values[0]), d1 = std::fabs(v - values[1]),
                d2 = std::fabs(v - values[2]);
    return d0 <= d1 && d0 <= d2 ? 0 : (d1 <= d2 ? 1 : 2);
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
                   const PanelColours& p, const GreyPlane& q, PanelLevel* out) {
    const std::vector<BayerMixture> mixtures = bayer_mixtures(p);
    const Gamut gamut = make_gamut(p);
    const size_t w = width;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const RedAim aim = red_aim(gamut, q.level, &rgb[3 * (y * w + x)]);
            float mixed[3];
            mixture(gamut, aim.white, aim.red, mixed);
            const Lab want = lab_of(mixed);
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

// Error diffusion in two planes, serpentine as the grey dither runs. The red plane diffuses
// each pixel's share of red (its aim's), a red pixel standing for all of it; the error a pixel
// receives there counts only as far as its allowance goes, the rest let go, so red's error
// never spreads red dots into greys, skin or the margins. The light plane diffuses the aim's
// luminance in linear light, where the eye averages a pattern, a red pixel showing its
// red's: a grey pixel is the level nearest what is left, as in the grey dither (and a picture
// of greys comes out as there, level for level), and red's light is paid back in greys, so a
// colour keeps its lightness whatever share of it is red.
template <size_t N, typename AimAt>
void diffuse_planes(uint32_t width, uint32_t height, const GreyPlane& q, AimAt aim_at,
                    const ErrorShare (&shares)[N], PanelLevel* out) {
    const size_t w = width;
    std::vector<float> red_error(3 * (w + 4), 0.0f), light_error(3 * (w + 4), 0.0f);
    auto slot = [&](std::vector<float>& e, uint32_t row, int64_t x) -> float& {
        return e[(row % 3) * (w + 4) + static_cast<size_t>(x + 2)];
    };
    for (uint32_t y = 0; y < height; ++y) {
        const bool forward = y % 2 == 0;
        const int64_t dx = forward ? 1 : -1;
        for (uint32_t i = 0; i < width; ++i) {
            const int64_t x = forward ? i : width - 1 - i;
            const size_t at = y * w + static_cast<size_t>(x);
            const RedAim aim = aim_at(at);
            const float red = aim.red + aim.allowance * slot(red_error, y, x);
            const float light = aim.light + slot(light_error, y, x);
            const bool is_red = aim.allowance > 0 && red > 0.5f;
            const int code = is_red ? kRed : nearest_of(q.level, light);
            out[at] = level_at(code);
            const float e_red = red - (is_red ? 1.0f : 0.0f);
            const float e_light = light - (is_red ? q.red_light : q.level[code]);
            for (const ErrorShare& share : shares) {
                slot(red_error, y + share.dy, x + share.dx * dx) += e_red * share.weight;
                slot(light_error, y + share.dy, x + share.dx * dx) += e_light * share.weight;
            }
        }
        // This row's error is spent: the slot becomes the row two below.
        std::fill(&slot(red_error, y, -2), &slot(red_error, y, -2) + (w + 4), 0.0f);
        std::fill(&slot(light_error, y, -2), &slot(light_error, y, -2) + (w + 4), 0.0f);
    }
}

template <size_t N>
void diffuse_colours(const std::vector<float>& rgb, uint32_t width, uint32_t height,
                     const PanelColours& p, const GreyPlane& q, const ErrorShare (&shares)[N],
                     PanelLevel* out) {
    const Gamut gamut = make_gamut(p);
    diffuse_planes(
        width, height, q, [&](size_t at) { return red_aim(gamut, q.level, &rgb[3 * at]); },
        shares, out);
}

// What the crisp search with red counts against a dot the picture does not have, as the grey
// crisp search does: a fifth of what a lone white pixel on black costs the eye's error.
constexpr float kRedDotCost = 0.06f;

// Where a drawing has an edge: the 5 x 5 neighbourhood's luminance (as sRGB bytes) or share of
// red (in 255ths) spans more than this, a tenth of black to white, as in the grey crisp search.
constexpr int kRedEdgeSpan = 25;

// Each pixel's 5 x 5 neighbourhood spans more than kRedEdgeSpan in `bytes`.
void mark_spans(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                std::vector<uint8_t>* edge) {
    const std::vector<uint8_t> span = spans_5x5(bytes, width, height);
    for (size_t i = 0; i < span.size(); ++i) {
        (*edge)[i] |= span[i] > kRedEdgeSpan ? 1 : 0;
    }
}

// The pixels along a drawing's edges, in its light or in its red.
std::vector<uint8_t> red_edges(const std::vector<RedAim>& aims, uint32_t width, uint32_t height) {
    std::vector<float> light(aims.size());
    std::vector<uint8_t> bytes(aims.size()), edge(aims.size(), 0);
    for (size_t i = 0; i < aims.size(); ++i) {
        light[i] = aims[i].light;
    }
    linear_to_srgb_bytes(light.data(), light.size(), bytes.data());
    mark_spans(bytes, width, height, &edge);
    for (size_t i = 0; i < aims.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(aims[i].red * 255.0f + 0.5f);
    }
    mark_spans(bytes, width, height, &edge);
    return edge;
}

// The search and the crisp search with red. Floyd-Steinberg's two planes lay the red; crisp
// then makes each pixel along an edge red or not by its aim alone (red where red is most of
// it), so a red bar's or letter's outline has no dots, and keeps the diffused red of a flat
// tint, which needs its pattern. The red pixels are then held, and the greys searched around
// them as the grey palette's search does (dither_search.h), against each pixel's luminance
// aim, a red pixel counting with its red's luminance; crisp with a cost for each grey dot
// along an edge that the picture does not have.
void search_with_red(const std::vector<float>& rgb, uint32_t width, uint32_t height,
                     const PanelColours& p, const GreyPlane& q, bool crisp, PanelLevel* out) {
    const Gamut gamut = make_gamut(p);
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<RedAim> aims(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        aims[i] = red_aim(gamut, q.level, &rgb[3 * i]);
    }
    diffuse_planes(
        width, height, q, [&](size_t at) { return aims[at]; }, kFloydSteinberg, out);
    std::vector<uint8_t> own;
    if (crisp) {
        own = red_edges(aims, width, height);
        for (size_t i = 0; i < pixels; ++i) {
            if (own[i] && aims[i].allowance > 0 && aims[i].red >= 0.5f) {
                out[i] = PanelLevel::red;
            } else if (own[i] && out[i] == PanelLevel::red) {
                out[i] = level_at(nearest_of(q.level, aims[i].light));
            }
            own[i] = own[i] && out[i] != PanelLevel::red
                         ? static_cast<uint8_t>(nearest_of(q.lightness, lstar(aims[i].light)))
                         : kAnyLevel;
        }
    }
    // A red pixel is held at the grey nearest its red's luminance, with the light it stands for
    // moved by as much, so the search sees the red's own error there.
    const int stand_in = nearest_of(q.level, q.red_light);
    std::vector<float> light(pixels);
    std::vector<uint8_t> allowed(pixels, kEveryLevel);
    for (size_t i = 0; i < pixels; ++i) {
        light[i] = aims[i].light;
        if (out[i] == PanelLevel::red) {
            light[i] += q.level[stand_in] - q.red_light;
            allowed[i] = static_cast<uint8_t>(1 << stand_in);
            out[i] = level_at(stand_in);
        }
    }
    std::vector<RedAim>().swap(aims);
    search_levels(light, width, height, q.level, out, crisp ? own.data() : nullptr,
                  crisp ? kRedDotCost : 0.0f, allowed.data());
    for (size_t i = 0; i < pixels; ++i) {
        if (allowed[i] != kEveryLevel) {
            out[i] = PanelLevel::red;
        }
    }
}

} // namespace

void dither_grey_red(const std::vector<float>& rgb, uint32_t width, uint32_t height, Dither dither,
                     const uint8_t levels[kPanelLevelCount], const uint8_t red[3],
                     std::vector<PanelLevel>* codes) {
    const PanelColours colours = panel_colours(levels, red);
    const GreyPlane grey = grey_plane(colours, levels);
    codes->assign(static_cast<size_t>(width) * height, PanelLevel::black);
    PanelLevel* out = codes->data();
    switch (dither) {
    case Dither::none:
        nearest_colours(rgb, colours, out);
        break;
    case Dither::bayer:
        bayer_colours(rgb, width, height, colours, grey, out);
        break;
    case Dither::floyd_steinberg:
        diffuse_colours(rgb, width, height, colours, grey, kFloydSteinberg, out);
        break;
    case Dither::atkinson:
        diffuse_colours(rgb, width, height, colours, grey, kAtkinson, out);
        break;
    case Dither::search:
        search_with_red(rgb, width, height, colours, grey, false, out);
        break;
    case Dither::crisp:
        search_with_red(rgb, width, height, colours, grey, true, out);
        break;
    case Dither::automatic: // chosen before the dither (prepare.cpp); never left to here
        break;
    }
}

} // namespace bmp2grey
