// The searching dither keeps each patch's light: a flat tone near black or near white gets as
// many dots of the next level as its light asks for, worked out here from the tone alone, where
// an eye of fine detail alone took them all away.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dither.h"

namespace bmp2grey {
namespace {

double linear_of(double byte) {
    const double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

const uint8_t kGreys[3] = {0, 128, 255};

// The panel's mean light once `field` (flat, of sRGB `byte`) is dithered by `dither`.
double mean_light(double byte, int w, int h, Dither dither) {
    const std::vector<float> field(static_cast<size_t>(w) * h,
                                   static_cast<float>(linear_of(byte)));
    std::vector<PanelLevel> levels;
    dither_panel(field, static_cast<uint32_t>(w), static_cast<uint32_t>(h), dither, kGreys,
                 &levels);
    const double light[3] = {0.0, linear_of(128), 1.0};
    double sum = 0;
    for (PanelLevel l : levels) {
        sum += light[level_index(l)];
    }
    return sum / static_cast<double>(levels.size());
}

// Flat tones from shadow to the lightest highlight, on a small panel: the search's mean light
// stays within a tenth of the way from the tone to its nearer level (black for the dark ones,
// white for the light ones), as error diffusion's does. Mid-tones too, within a hundredth of
// the panel's range. (Deeper shadows need more pixels than this panel's edges leave: below.)
TEST(Search, AFlatToneKeepsItsLight) {
    struct Case {
        double byte;
        double within; // of the tone's distance from its nearer level
    };
    const Case cases[] = {{12, 0.1}, {24, 0.1}, {60, 0.1}, {200, 0.1}, {240, 0.1}, {247, 0.1}};
    for (const Case& c : cases) {
        const double want = linear_of(c.byte);
        const double gap = std::min(want, 1.0 - want);
        const double got = mean_light(c.byte, 296, 128, Dither::search);
        EXPECT_NEAR(got, want, c.within * gap) << "sRGB " << c.byte;
    }
    for (const double byte : {100.0, 128.0, 160.0}) {
        EXPECT_NEAR(mean_light(byte, 296, 128, Dither::search), linear_of(byte), 0.01)
            << "sRGB " << byte;
    }
}

// gray(8) on an 800 x 480 panel: as many grey dots as the light asks for (the tone over the
// grey level's light, 4,320 of 384,000), within a tenth, where the eye of fine detail alone kept
// a handful.
TEST(Search, ADeepShadowGetsItsGreyDots) {
    const int w = 800, h = 480;
    const std::vector<float> field(static_cast<size_t>(w) * h,
                                   static_cast<float>(linear_of(8)));
    std::vector<PanelLevel> levels;
    dither_panel(field, w, h, Dither::search, kGreys, &levels);
    int grey = 0, white = 0;
    for (PanelLevel l : levels) {
        grey += l == PanelLevel::grey;
        white += l == PanelLevel::white;
    }
    const double want = w * h * linear_of(8) / linear_of(128);
    EXPECT_NEAR(grey, want, 0.1 * want);
    EXPECT_EQ(white, 0);
}

} // namespace
} // namespace bmp2grey
