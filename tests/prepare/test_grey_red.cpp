// Preparing for a panel with a red layer: the whole pipeline in colour, into black, grey, white
// and red. The expected values come from the colours themselves (patches, a mixture's share),
// and the closeness measure is the test's own: both pictures blurred in linear light as the eye
// blurs a pattern, then compared in CIELAB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "prepare.h"

using namespace bmp2grey;

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// A picture as RGBA rows from the top, made by `colour_at(x, y)`.
template <typename F> std::vector<uint8_t> picture(uint32_t w, uint32_t h, F colour_at) {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba c = colour_at(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return rgba;
}

PreparedPanel prepared(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h,
                       PrepareOptions options, bool has_alpha = false) {
    PictureInfo info;
    info.width = w;
    info.height = h;
    info.has_alpha = has_alpha;
    PreparedPanel panel;
    const Status status = prepare_whole_rgba(rgba.data(), info, options, &panel);
    EXPECT_TRUE(ok(status)) << status_text(status);
    return panel;
}

PrepareOptions grey_red(Dither dither) {
    PrepareOptions o;
    o.palette = Palette::grey_red;
    o.dither = dither;
    return o;
}

const Dither kDithers[] = {Dither::floyd_steinberg, Dither::atkinson, Dither::bayer, Dither::none};

// Share of the pixels of columns [x0, x1) x rows [y0, y1) that came out `level`.
double share_of(const PreparedPanel& p, PanelLevel level, uint32_t x0, uint32_t x1, uint32_t y0,
                uint32_t y1) {
    int hits = 0, all = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            hits += p.levels[y * p.width + x] == level;
            ++all;
        }
    }
    return static_cast<double>(hits) / all;
}

TEST(GreyRed, SolidPatchesKeepTheirColourInEveryDither) {
    // Red, mid grey, black and white patches side by side; a patch's inner pixels (4 from its
    // edges) must come out its own colour. Also through a reduction (a picture five times the
    // panel's size, which averages blocks) and for a panel whose red is darker than pure red.
    const Rgba colours[4] = {
        {255, 0, 0, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    const PanelLevel expected[4] = {PanelLevel::red, PanelLevel::grey, PanelLevel::black,
                                    PanelLevel::white};
    struct Case {
        uint32_t scale;
        uint8_t red[3];
    };
    const Case cases[] = {{1, {255, 0, 0}}, {5, {255, 0, 0}}, {1, {170, 30, 25}}};
    for (const Case& c : cases) {
        const uint32_t side = 32 * c.scale;
        const std::vector<uint8_t> rgba =
            picture(4 * side, side, [&](uint32_t x, uint32_t) { return colours[x / side]; });
        for (const Dither dither : kDithers) {
            PrepareOptions o = grey_red(dither);
            o.width = 128;
            o.height = 32;
            std::copy(c.red, c.red + 3, o.red_colour);
            const PreparedPanel p = prepared(rgba, 4 * side, side, o);
            ASSERT_EQ(p.levels.size(), 128u * 32u);
            for (uint32_t k = 0; k < 4; ++k) {
                EXPECT_GE(share_of(p, expected[k], 32 * k + 4, 32 * k + 28, 4, 28), 0.9)
                    << "patch " << k << ", dither " << static_cast<int>(dither) << ", scale "
                    << c.scale << ", red " << int{c.red[0]};
            }
        }
    }
}

// The panel before the dither, which the page's slider shows, is each pixel's luminance as an
// sRGB grey, worked out here from the sRGB curve, for a picture in colour as for a grey one.
TEST(GreyRed, ThePanelBeforeTheDitherIsEachPixelsLuminance) {
    const uint32_t w = 37, h = 9;
    auto colour_at = [](uint32_t x, uint32_t y) {
        return Rgba{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 28),
                    static_cast<uint8_t>(255 - x * 5), 255};
    };
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    PrepareOptions options = grey_red(Dither::floyd_steinberg);
    options.keep_before = true;
    const PreparedPanel p = prepared(picture(w, h, colour_at), w, h, options);
    ASSERT_EQ(p.before.size(), size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba c = colour_at(x, y);
            const double lum = 0.2126 * linear(c.r / 255.0) + 0.7152 * linear(c.g / 255.0) +
                               0.0722 * linear(c.b / 255.0);
            const double srgb =
                lum <= 0.0031308 ? lum * 12.92 : 1.055 * std::pow(lum, 1 / 2.4) - 0.055;
            EXPECT_NEAR(p.before[y * w + x], srgb * 255, 0.6) << x << "," << y;
        }
    }
}

// The search moves greys only: with a red layer it keeps Floyd-Steinberg's red pixels where
// they are, and a picture of greys comes out as the grey palette's search makes it.
TEST(GreyRed, TheSearchKeepsTheRedAndSearchesTheGreys) {
    const std::vector<uint8_t> rgba = picture(96, 40, [](uint32_t x, uint32_t y) {
        return Rgba{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 6),
                    static_cast<uint8_t>((x * y) % 256), 255};
    });
    const PreparedPanel searched = prepared(rgba, 96, 40, grey_red(Dither::search));
    const PreparedPanel diffused = prepared(rgba, 96, 40, grey_red(Dither::floyd_steinberg));
    int red = 0;
    for (size_t i = 0; i < searched.levels.size(); ++i) {
        EXPECT_EQ(searched.levels[i] == PanelLevel::red, diffused.levels[i] == PanelLevel::red)
            << "pixel " << i;
        red += searched.levels[i] == PanelLevel::red;
    }
    EXPECT_GT(red, 0);
    EXPECT_NE(searched.levels, diffused.levels);
    const std::vector<uint8_t> greys = picture(96, 40, [](uint32_t x, uint32_t y) {
        const uint8_t v = static_cast<uint8_t>((x * 5 + y * 3) % 256);
        return Rgba{v, v, v, 255};
    });
    PrepareOptions grey;
    grey.dither = Dither::search;
    EXPECT_EQ(prepared(greys, 96, 40, grey_red(Dither::search)).levels,
              prepared(greys, 96, 40, grey).levels);
}

// Blocks of the panel's own four colours, each a colour the panel shows exactly: every pixel,
// along the blocks' edges too, keeps its block's level in the search and in crisp, as there is
// nothing for a dither to make up for.
TEST(GreyRed, TheSearchAndCrispKeepAFieldOfThePanelsOwnColours) {
    const Rgba colours[4] = {
        {255, 0, 0, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    const PanelLevel levels[4] = {PanelLevel::red, PanelLevel::grey, PanelLevel::black,
                                  PanelLevel::white};
    const uint32_t w = 64, h = 32, side = 16;
    // Blocks of 16 x 16 in two rows, shifted by one colour a row, so each meets every other.
    auto block = [&](uint32_t x, uint32_t y) { return (x / side + y / side) % 4; };
    const std::vector<uint8_t> rgba =
        picture(w, h, [&](uint32_t x, uint32_t y) { return colours[block(x, y)]; });
    for (const Dither dither : {Dither::search, Dither::crisp}) {
        const PreparedPanel p = prepared(rgba, w, h, grey_red(dither));
        ASSERT_EQ(p.levels.size(), size_t{w} * h);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                EXPECT_EQ(p.levels[y * w + x], levels[block(x, y)])
                    << x << "," << y << ", dither " << static_cast<int>(dither);
            }
        }
    }
}

// Crisp lays red as Floyd-Steinberg does, then, within 2 px of an edge (where the 5 x 5
// neighbourhood's luminance spans more than a tenth of black to white), makes a pixel red
// exactly where red is most of its aim. Pure red beside a pale pink (255, 200, 200: red's share
// 1 - 0.578 = 0.42, under a half; luminance 0.668 against red's 0.213), red on either side: in
// the four columns about their border the red side is all red and the pink side has none, and
// every other pixel is red just where Floyd-Steinberg made it red.
TEST(GreyRed, CrispMakesRedsOutlineByItsAimAndKeepsTheDiffusedRedElsewhere) {
    const uint32_t w = 64, h = 24, border = 24;
    for (const bool red_left : {true, false}) {
        auto is_red_side = [&](uint32_t x) { return (x < border) == red_left; };
        const std::vector<uint8_t> rgba = picture(w, h, [&](uint32_t x, uint32_t) {
            return is_red_side(x) ? Rgba{255, 0, 0, 255} : Rgba{255, 200, 200, 255};
        });
        const PreparedPanel crisp = prepared(rgba, w, h, grey_red(Dither::crisp));
        const PreparedPanel diffused = prepared(rgba, w, h, grey_red(Dither::floyd_steinberg));
        ASSERT_EQ(crisp.levels.size(), size_t{w} * h);
        int pink_red = 0, band_differs = 0;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const size_t i = y * w + x;
                const bool red = crisp.levels[i] == PanelLevel::red;
                if (x + 2 >= border && x < border + 2) {
                    EXPECT_EQ(red, is_red_side(x))
                        << "in the band at " << x << "," << y << ", red left " << red_left;
                    band_differs += red != (diffused.levels[i] == PanelLevel::red);
                } else {
                    EXPECT_EQ(red, diffused.levels[i] == PanelLevel::red)
                        << x << "," << y << ", red left " << red_left;
                    pink_red += !is_red_side(x) && red;
                }
            }
        }
        // The pink's diffused red is there, and Floyd-Steinberg's outline was not already clean.
        EXPECT_GT(pink_red, 0) << "red left " << red_left;
        EXPECT_GT(band_differs, 0) << "red left " << red_left;
    }
}

TEST(GreyRed, ARedToWhiteRampMixesRedAndWhiteOnly) {
    // From pure red to white: what the eye sees is red thinning into white, so the dither
    // should use red and white and hardly any grey or black; red's share falls along it.
    // Atkinson lets a quarter of each error go, so a pink that no one colour is near may fall
    // to the nearest (grey) now and then.
    const uint32_t w = 128, h = 32;
    const std::vector<uint8_t> rgba = picture(w, h, [&](uint32_t x, uint32_t) {
        const uint8_t v = static_cast<uint8_t>(x * 255 / (w - 1));
        return Rgba{255, v, v, 255};
    });
    const struct {
        Dither dither;
        double most_dark;
    } cases[] = {{Dither::floyd_steinberg, 0.05}, {Dither::atkinson, 0.1}, {Dither::bayer, 0.05}};
    for (const auto& c : cases) {
        const Dither dither = c.dither;
        const PreparedPanel p = prepared(rgba, w, h, grey_red(dither));
        const double dark =
            share_of(p, PanelLevel::black, 0, w, 0, h) + share_of(p, PanelLevel::grey, 0, w, 0, h);
        EXPECT_LT(dark, c.most_dark) << "dither " << static_cast<int>(dither);
        double previous = 1.01;
        for (uint32_t x0 = 0; x0 < w; x0 += 32) {
            const double red = share_of(p, PanelLevel::red, x0, x0 + 32, 0, h);
            EXPECT_LT(red, previous)
                << "columns " << x0 << "+, dither " << static_cast<int>(dither);
            previous = red;
        }
    }
}

TEST(GreyRed, TransparencyAndTheNegativeWorkOnTheColour) {
    struct Case {
        const char* what;
        Rgba colour;
        bool invert;
        double red_low, red_high; // the share of red pixels expected
    };
    // Red at alpha 128 over white is sRGB (255, 127.5, 127.5) as a browser lays it: green and
    // blue 0.212 in linear light, so a mixture of 78.8% red and 21.2% white; the negative of
    // cyan is red.
    const Case cases[] = {
        {"half-transparent red over white", {255, 0, 0, 128}, false, 0.76, 0.82},
        {"the negative of cyan", {0, 255, 255, 255}, true, 0.9, 1.0},
    };
    for (const Case& c : cases) {
        const uint32_t w = 40, h = 40;
        const std::vector<uint8_t> rgba =
            picture(w, h, [&](uint32_t, uint32_t) { return c.colour; });
        PrepareOptions o = grey_red(Dither::floyd_steinberg);
        o.invert = c.invert;
        const PreparedPanel p = prepared(rgba, w, h, o, c.colour.a != 255);
        const double red = share_of(p, PanelLevel::red, 0, w, 0, h);
        const double dark =
            share_of(p, PanelLevel::black, 0, w, 0, h) + share_of(p, PanelLevel::grey, 0, w, 0, h);
        EXPECT_GE(red, c.red_low) << c.what;
        EXPECT_LE(red, c.red_high) << c.what;
        EXPECT_LT(dark, 0.05) << c.what;
    }
}

// ---- how close it looks ----

double to_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The colour a prepared level shows, linear RGB: the default greys and pure red.
void shown(PanelLevel level, double rgb[3]) {
    const double grey = level == PanelLevel::black  ? 0.0
                        : level == PanelLevel::grey ? to_linear(128 / 255.0)
                                                    : 1.0;
    rgb[0] = level == PanelLevel::red ? 1.0 : grey;
    rgb[1] = rgb[2] = level == PanelLevel::red ? 0.0 : grey;
}

// Linear RGB planes blurred by a Gaussian of sigma 1.5 px (edges clamped).
std::vector<double> blurred(const std::vector<double>& rgb, int w, int h) {
    const int radius = 5;
    double kernel[2 * radius + 1], sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        sum += kernel[i + radius] = std::exp(-(i * i) / (2 * 1.5 * 1.5));
    }
    std::vector<double> across(rgb.size()), out(rgb.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int xx = std::min(w - 1, std::max(0, x + i));
                    v += kernel[i + radius] / sum * rgb[(y * w + xx) * 3 + c];
                }
                across[(y * w + x) * 3 + c] = v;
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int yy = std::min(h - 1, std::max(0, y + i));
                    v += kernel[i + radius] / sum * across[(yy * w + x) * 3 + c];
                }
                out[(y * w + x) * 3 + c] = v;
            }
        }
    }
    return out;
}

void lab(const double* rgb, double out[3]) {
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (t * 24389 / 27 + 16) / 116;
    };
    out[0] = 116 * f(y) - 16;
    out[1] = 500 * (f(x) - f(y));
    out[2] = 200 * (f(y) - f(z));
}

// Mean CIELAB distance between the blurred picture and the blurred panel.
double viewed_error(const std::vector<uint8_t>& rgba, const PreparedPanel& p) {
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    std::vector<double> ideal(static_cast<size_t>(w) * h * 3), panel(ideal.size());
    for (size_t i = 0; i < p.levels.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            ideal[i * 3 + c] = to_linear(rgba[i * 4 + c] / 255.0);
        }
        shown(p.levels[i], &panel[i * 3]);
    }
    ideal = blurred(ideal, w, h);
    panel = blurred(panel, w, h);
    double sum = 0;
    for (size_t i = 0; i < p.levels.size(); ++i) {
        double a[3], b[3];
        lab(&ideal[i * 3], a);
        lab(&panel[i * 3], b);
        sum += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                         (a[2] - b[2]) * (a[2] - b[2]));
    }
    return sum / p.levels.size();
}

TEST(GreyRed, APictureWithRedLooksCloserInFourColoursThanInThreeGreys) {
    // Photo-like: a shaded red ball on a grey gradient, with a dark shadow and light sky.
    const uint32_t w = 160, h = 96;
    const std::vector<uint8_t> rgba = picture(w, h, [&](uint32_t x, uint32_t y) {
        const double dx = x - 80.0, dy = y - 48.0, r = std::sqrt(dx * dx + dy * dy);
        if (r < 36) {
            const double shade = 1.0 - 0.6 * (dx + dy + 51) / 102; // lit from the top left
            return Rgba{static_cast<uint8_t>(230 * shade + 20), static_cast<uint8_t>(30 * shade),
                        static_cast<uint8_t>(35 * shade), 255};
        }
        const uint8_t g = static_cast<uint8_t>(60 + 180 * y / h);
        return Rgba{g, g, static_cast<uint8_t>(g * 0.95), 255};
    });
    for (const Dither dither : kDithers) {
        PrepareOptions three;
        three.dither = dither;
        const double grey_error = viewed_error(rgba, prepared(rgba, w, h, three));
        const double red_error = viewed_error(rgba, prepared(rgba, w, h, grey_red(dither)));
        EXPECT_LT(red_error, 0.8 * grey_error) << "dither " << static_cast<int>(dither);
    }
}

TEST(GreyRed, APictureOfGreysComesOutAsInThreeGreys) {
    // Greys alone, a smooth ramp with noise on it: error diffusion and the nearest colour give
    // the very levels of the grey palette, so a panel with red shows a grey picture as one
    // without. (Bayer chooses its mixtures in CIELAB, and may pair the greys otherwise.)
    const uint32_t w = 96, h = 40;
    const std::vector<uint8_t> rgba = picture(w, h, [&](uint32_t x, uint32_t y) {
        const uint8_t v = static_cast<uint8_t>((x * 255 / (w - 1) + (x * 7 + y * 13) % 9) & 0xFF);
        return Rgba{v, v, v, 255};
    });
    for (const Dither dither : {Dither::floyd_steinberg, Dither::atkinson, Dither::none}) {
        PrepareOptions grey;
        grey.dither = dither;
        EXPECT_EQ(prepared(rgba, w, h, grey_red(dither)).levels, prepared(rgba, w, h, grey).levels)
            << "dither " << static_cast<int>(dither);
    }
}

TEST(GreyRed, WithoutADitherEachColourTakesTheNearestAsTheEyeSeesIt) {
    // Five steps of each of red, green and blue: each pixel the panel colour nearest it in
    // CIELAB, by this test's own conversion, for the panel's default colours and for a
    // darker, more orange red.
    std::vector<Rgba> colours;
    for (int r = 0; r < 5; ++r) {
        for (int g = 0; g < 5; ++g) {
            for (int b = 0; b < 5; ++b) {
                colours.push_back(Rgba{static_cast<uint8_t>(r * 255 / 4),
                                       static_cast<uint8_t>(g * 255 / 4),
                                       static_cast<uint8_t>(b * 255 / 4), 255});
            }
        }
    }
    const uint32_t w = static_cast<uint32_t>(colours.size()), h = 1;
    const std::vector<uint8_t> rgba =
        picture(w, h, [&](uint32_t x, uint32_t) { return colours[x]; });
    for (const Rgba red : {Rgba{255, 0, 0, 255}, Rgba{200, 60, 20, 255}}) {
        PrepareOptions o = grey_red(Dither::none);
        o.red_colour[0] = red.r;
        o.red_colour[1] = red.g;
        o.red_colour[2] = red.b;
        const PreparedPanel p = prepared(rgba, w, h, o);
        const uint8_t panel[4][3] = {
            {0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {red.r, red.g, red.b}};
        double panel_lab[4][3];
        for (int k = 0; k < 4; ++k) {
            const double rgb[3] = {to_linear(panel[k][0] / 255.0), to_linear(panel[k][1] / 255.0),
                                   to_linear(panel[k][2] / 255.0)};
            lab(rgb, panel_lab[k]);
        }
        for (uint32_t x = 0; x < w; ++x) {
            const double rgb[3] = {to_linear(colours[x].r / 255.0), to_linear(colours[x].g / 255.0),
                                   to_linear(colours[x].b / 255.0)};
            double want[3];
            lab(rgb, want);
            int nearest = 0;
            double best = 1e30;
            for (int k = 0; k < 4; ++k) {
                const double d = (want[0] - panel_lab[k][0]) * (want[0] - panel_lab[k][0]) +
                                 (want[1] - panel_lab[k][1]) * (want[1] - panel_lab[k][1]) +
                                 (want[2] - panel_lab[k][2]) * (want[2] - panel_lab[k][2]);
                if (d < best) {
                    best = d;
                    nearest = k;
                }
            }
            EXPECT_EQ(static_cast<int>(p.levels[x]), nearest)
                << int{colours[x].r} << "," << int{colours[x].g} << "," << int{colours[x].b}
                << " with red " << int{red.r};
        }
    }
}

TEST(GreyRed, AMixtureThePanelCanShowComesOutAsThatMixture) {
    // Flat colours that are mixtures of the panel's own colours in linear light, worked out
    // here: the dithered pixels, averaged in linear light, must give the colour back. Also on a
    // panel whose black and white are not pure, where each mixture is made of its own black.
    // Bayer shows two colours at a time, so it gets the mixtures of two.
    struct Case {
        uint8_t levels[3];
        double red, white; // the shares; black takes the rest
        bool two_colours;
    };
    const Case cases[] = {{{0, 128, 255}, 0.5, 0.5, true},
                          {{0, 128, 255}, 0.4, 0.0, true},
                          {{0, 128, 255}, 0.25, 0.25, false},
                          {{60, 128, 230}, 0.5, 0.0, true},
                          {{60, 128, 230}, 0.3, 0.6, false}};
    for (const Case& c : cases) {
        double panel[4][3];
        for (int k = 0; k < 3; ++k) {
            panel[k][0] = panel[k][1] = panel[k][2] = to_linear(c.levels[k] / 255.0);
        }
        panel[3][0] = 1;
        panel[3][1] = panel[3][2] = 0;
        double mixed[3];
        for (int i = 0; i < 3; ++i) {
            mixed[i] =
                (1 - c.red - c.white) * panel[0][i] + c.white * panel[2][i] + c.red * panel[3][i];
        }
        auto to_srgb_byte = [](double v) {
            const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            return static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, s)) * 255));
        };
        const Rgba colour{to_srgb_byte(mixed[0]), to_srgb_byte(mixed[1]), to_srgb_byte(mixed[2]),
                          255};
        const uint32_t w = 64, h = 64;
        const std::vector<uint8_t> rgba = picture(w, h, [&](uint32_t, uint32_t) { return colour; });
        for (const Dither dither : {Dither::floyd_steinberg, Dither::bayer}) {
            if (dither == Dither::bayer && !c.two_colours) {
                continue;
            }
            PrepareOptions o = grey_red(dither);
            std::copy(c.levels, c.levels + 3, o.levels);
            const PreparedPanel p = prepared(rgba, w, h, o);
            double mean[3] = {0, 0, 0};
            for (const PanelLevel level : p.levels) {
                for (int i = 0; i < 3; ++i) {
                    mean[i] += panel[static_cast<int>(level)][i] / p.levels.size();
                }
            }
            // Rounding the colour to bytes and a dither's steps of 1/64 cost a little.
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(mean[i], mixed[i], 0.02)
                    << (dither == Dither::bayer ? "bayer" : "fs") << " channel " << i << ", red "
                    << c.red << " white " << c.white << " black " << int{c.levels[0]};
            }
        }
    }
}

TEST(GreyRed, AColourThePanelCannotShowBecomesAGreyOfItsLightness) {
    // No mixture of black, grey, white and red is green or blue: such a colour comes out as
    // the grey the eye finds nearest, the one of its own luminance, and without red.
    const Rgba colours[] = {{128, 255, 128, 255}, {135, 206, 235, 255}, {0, 160, 60, 255}};
    for (const Rgba& c : colours) {
        const uint32_t w = 64, h = 64;
        const std::vector<uint8_t> rgba = picture(w, h, [&](uint32_t, uint32_t) { return c; });
        const PreparedPanel p = prepared(rgba, w, h, grey_red(Dither::floyd_steinberg));
        const double luminance = 0.2126 * to_linear(c.r / 255.0) + 0.7152 * to_linear(c.g / 255.0) +
                                 0.0722 * to_linear(c.b / 255.0);
        double mean = 0;
        for (const PanelLevel level : p.levels) {
            double rgb[3];
            shown(level, rgb);
            mean += (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / p.levels.size();
        }
        EXPECT_NEAR(mean, luminance, 0.02) << int{c.r} << "," << int{c.g} << "," << int{c.b};
        EXPECT_EQ(share_of(p, PanelLevel::red, 0, w, 0, h), 0.0);
    }
}

TEST(GreyRed, BayersPatternRepeatsEveryEightPixels) {
    // A flat mixture: the ordered pattern is one 8 x 8 tile, the same everywhere.
    const uint32_t w = 40, h = 24;
    const std::vector<uint8_t> rgba = picture(w, h, [](uint32_t, uint32_t) {
        return Rgba{255, 160, 160, 255};
    });
    const PreparedPanel p = prepared(rgba, w, h, grey_red(Dither::bayer));
    int red = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            EXPECT_EQ(p.levels[y * w + x], p.levels[(y % 8) * w + x % 8]) << x << ", " << y;
            red += p.levels[y * w + x] == PanelLevel::red;
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_LT(red, static_cast<int>(w * h));
}

// Pixel for pixel: a small picture of reds, an orange, a skin, a pink, a brown and greys, in
// every dither, against levels worked out apart from the code: by a model of the palette's
// rules written on its own in double precision. Each colour first aims at a mixture of black,
// white and red: red's share its red above its green and blue (linear light) times its
// allowance (a smoothstep of its CIELAB chroma, from 1 to 6, the chroma asked growing by 120
// for each unit of the tangent of the angle its hue lies past red's towards yellow), white's
// share what keeps its luminance, less 3.5 L* times its chroma over 50 (at most 1) for a colour
// given its full red on red's hue or past it towards yellow (O and B), never below its red
// alone. None takes the nearest colour in CIELAB; Bayer the mixture of
// two in 64ths nearest the aim in CIELAB; error diffusion spreads, serpentine, the red share
// (a pixel red where it passes a half) and the luminance (the nearest grey elsewhere), each
// pixel taking the red error by four times its allowance, at most all of it. S, a skin, is
// too weak for red's allowance and takes a warm colour's sprinkle instead (the case below):
// 0.071 of its 0.335, the most its L* allows. Each choice of the diffusions is at least 0.039
// from a tie (a share, or linear light) and Bayer's mixtures 0.10 in squared CIELAB distance,
// far past what floats and any library's last bits can move.
//
// The colours, their CIELAB, the nearest panel colour (none), the aim's red and white shares
// and Bayer's mixture (the first colour, the second, and in how many 64ths of the tile the
// second: where kBayer8 < step):
//   R 255,0,0      L 53.2 a 80.1 b 67.2   red     red 1, white 0       red only
//   O 255,128,0    L 67.1 a 42.8 b 74.0   red     red 0.78, white 0.16 white and red, 53
//   S 230,180,150  L 77.1 a 14.1 b 22.2   white   red 0.07, white 0.5  black and white, 33
//   L 192,192,192  L 77.7 a  0.0 b  0.0   white   red 0, white 0.53    black and white, 34
//   D 160,20,20    L 34.0 a 53.8 b 39.1   red     red 0.35, white 0    black and red, 19
//   P 255,188,188  L 82.3 a 24.1 b  9.5   white   red 0.5, white 0.5   white and red, 32
//   G 128,128,128  L 53.6 a  0.0 b  0.0   grey    red 0, white 0.22    grey only
//   B 140,70,30    L 37.9 a 26.7 b 36.4   grey    red 0.2, white 0.04  grey and red, 24
//   W, K           white, black           themselves
TEST(GreyRed, ASmallPictureComesOutAsWorkedOutInEveryDither) {
    const char* const rows[] = {"ROSLDP", "OSGBRW", "SDPOLK"};
    const uint32_t w = 6, h = 3;
    auto colour = [](char c) {
        switch (c) {
        case 'R':
            return Rgba{255, 0, 0, 255};
        case 'O':
            return Rgba{255, 128, 0, 255};
        case 'S':
            return Rgba{230, 180, 150, 255};
        case 'L':
            return Rgba{192, 192, 192, 255};
        case 'D':
            return Rgba{160, 20, 20, 255};
        case 'P':
            return Rgba{255, 188, 188, 255};
        case 'G':
            return Rgba{128, 128, 128, 255};
        case 'B':
            return Rgba{140, 70, 30, 255};
        case 'W':
            return Rgba{255, 255, 255, 255};
        default:
            return Rgba{0, 0, 0, 255};
        }
    };
    const std::vector<uint8_t> rgba =
        picture(w, h, [&](uint32_t x, uint32_t y) { return colour(rows[y][x]); });
    // K black, G grey, W white, R red, as the panel shows them, a row at a time.
    using Rows = std::vector<std::string>;
    const Rows floyd_steinberg = {"RRGWKR", "RWGKRW", "GKRRWK"};
    const struct {
        Dither dither;
        Rows levels;
    } cases[] = {
        {Dither::floyd_steinberg, floyd_steinberg},
        {Dither::atkinson, {"RRGGGR", "RGGGRW", "GGRRWK"}},
        {Dither::none, {"RRWWRW", "RWGGRW", "WRWRWK"}},
        {Dither::bayer, {"RRWKRW", "RWGGRW", "WKRRWK"}},
        // Spread over many colours, so not a drawing: the default diffuses it.
        {Dither::automatic, floyd_steinberg},
    };
    for (const auto& c : cases) {
        const PreparedPanel p = prepared(rgba, w, h, grey_red(c.dither));
        ASSERT_EQ(p.levels.size(), size_t{w} * h);
        Rows got(h);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                got[y] += "KGWR"[static_cast<int>(p.levels[y * w + x])];
            }
        }
        EXPECT_EQ(got, c.levels) << "dither " << static_cast<int>(c.dither);
    }
}

// L* of a luminance, CIE's formula.
double lightness_of(double y) {
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

// The mean luminance of a prepared panel, each level the colour the panel shows.
double mean_luminance(const PreparedPanel& p) {
    double sum = 0;
    for (const PanelLevel level : p.levels) {
        double rgb[3];
        shown(level, rgb);
        sum += 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    }
    return sum / p.levels.size();
}

TEST(GreyRed, RedGoesOnlyToColoursOfRedsHueAndChroma) {
    // Flat patches, and a neutral ramp, with the diffusion photographs get and the default (a flat
    // patch is a drawing to it: crisp). Red pixels at most as many as the colour's red share (its
    // red above its green and blue, in linear light) and, for a colour of red's hue and chroma,
    // about as many; the panel's light that of the patch, by L* from the CIE formulas here, or as
    // much darker as the rule allows. Worked out in double precision from the rule: a grey tinged
    // pink (188, 172, 171: chroma 6.1, within red's hues) all its share, 0.090; a crimson (243,
    // 11, 90: past red's hue towards its tints', the mixture with all its red lying 17.7 degrees
    // nearer red's hue: 1 - 0.2 tan 17.7 = 0.936 of its share 0.794) 0.743. A warm colour too weak
    // for its full red gets a sprinkle (its share times the gain of the nearest of red's shares 0,
    // 1/4 .. 1 over no red in CIELAB, times 16, times a smoothstep of chroma from 1 to 8, times 1
    // - the tangent of its hue past red's; at most 1 / (1 + (its L* less red's 53.2, over
    // 6.6)^2)): a skin (226, 170, 140: L* 74.1, chroma 28.8, tangent 0.261, share 0.359) the cap,
    // 0.091; a brown (150, 100, 70: L* 47.0, chroma 30.2, share 0.178) all of it, and so a grey
    // tinged warm (190, 180, 175: L* 74.0, chroma 4.6, 15 degrees past, share 0.058, under the
    // cap's 0.092); a warm paper (L* 95.8, 44 degrees past: a share of at most 0.023 times 0.02)
    // and a gold (hue 49 degrees past red's) none. A colour given its full red on red's hue or
    // past it towards yellow is darker by 3.5 L* times its chroma over 50 (at most 1), not past
    // its red alone: an orange (245, 120, 20: chroma 81) 3.5, a coffee's red (163, 43, 16: chroma
    // 65, its red alone L* 32.4) 3.5, a brick (180, 100, 60: chroma 46.3, 12 degrees past red's
    // hue, allowance 1, share 0.329) 3.24; a dark red (160, 20, 20) lies towards the tints' hue
    // and keeps its lightness.
    struct Case {
        const char* what;
        Rgba colour;
        double red_low, red_high, darker, most_lightness_off;
    };
    auto red_share = [](Rgba c) { return to_linear(c.r / 255.0) - to_linear(c.g / 255.0); };
    const Rgba skin{226, 170, 140, 255}, orange{245, 120, 20, 255}, dark_red{160, 20, 20, 255};
    const Rgba coffee{163, 43, 16, 255};
    const Case cases[] = {
        {"skin", skin, 0.07, 0.10, 0.0, 2.0},
        {"brown", {150, 100, 70, 255}, 0.178 - 0.02, 0.178 + 0.02, 0.0, 2.0},
        {"grey tinged pink", {188, 172, 171, 255}, 0.090 - 0.02, 0.090 + 0.02, 0.0, 1.0},
        {"grey tinged warm", {190, 180, 175, 255}, 0.058 - 0.02, 0.058 + 0.02, 0.0, 1.0},
        {"crimson", {243, 11, 90, 255}, 0.743 - 0.02, 0.743 + 0.02, 0.0, 2.0},
        {"warm paper", {250, 242, 230, 255}, 0.0, 0.0, 0.0, 1.0},
        {"gold", {230, 190, 40, 255}, 0.0, 0.0, 0.0, 2.0},
        {"orange", orange, red_share(orange) - 0.03, red_share(orange) + 0.02, 3.5, 0.5},
        {"coffee's red", coffee, red_share(coffee) - 0.03, red_share(coffee) + 0.03, 3.5, 0.5},
        {"brick", {180, 100, 60, 255}, 0.329 - 0.03, 0.329 + 0.03, 3.24, 0.5},
        {"pure red", {255, 0, 0, 255}, 0.99, 1.0, 0.0, 1.0},
        {"dark red", dark_red, red_share(dark_red) - 0.03, red_share(dark_red) + 0.03, 0.0, 2.0},
        {"a neutral ramp", {0, 0, 0, 0}, 0.0, 0.0, 0.0, 1.0},
    };
    const uint32_t w = 128, h = 48;
    for (const Case& c : cases) {
        const bool ramp = c.colour.a == 0;
        const std::vector<uint8_t> rgba = picture(w, h, [&](uint32_t x, uint32_t) {
            const uint8_t v = static_cast<uint8_t>(x * 2);
            return ramp ? Rgba{v, v, v, 255} : c.colour;
        });
        double y = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            y += (0.2126 * to_linear(rgba[i] / 255.0) + 0.7152 * to_linear(rgba[i + 1] / 255.0) +
                  0.0722 * to_linear(rgba[i + 2] / 255.0)) /
                 (w * h);
        }
        for (const Dither dither : {Dither::floyd_steinberg, Dither::automatic}) {
            const PreparedPanel p = prepared(rgba, w, h, grey_red(dither));
            const double red = share_of(p, PanelLevel::red, 0, w, 0, h);
            EXPECT_GE(red, c.red_low) << c.what << ", dither " << static_cast<int>(dither);
            EXPECT_LE(red, c.red_high) << c.what << ", dither " << static_cast<int>(dither);
            EXPECT_NEAR(lightness_of(mean_luminance(p)), lightness_of(y) - c.darker,
                        c.most_lightness_off)
                << c.what << ", dither " << static_cast<int>(dither);
        }
    }
}

TEST(GreyRed, ALabelOfRedAndBlackIsDrawnCrispByDefault) {
    // A shelf label drawn at four times the panel's size, so its edges come out anti-aliased:
    // a red bar on white, and black strokes (an H and a bar) whose edges fall between the
    // panel's pixels. By default the panel has red in the bar and its outline alone, the bar
    // red and the paper white within, and few dots along the edges (a pixel unlike each of its
    // four side neighbours, within 2 px of an edge); Floyd-Steinberg's has more.
    const uint32_t w = 64, h = 32, scale = 4;
    auto inside = [](uint32_t x, uint32_t y, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    };
    // In the big picture's pixels: the bar, and the strokes.
    const uint32_t bar[4] = {5, 5, 251, 43};
    const uint32_t strokes[4][4] = {
        {17, 61, 31, 119}, {53, 61, 67, 119}, {17, 85, 67, 95}, {89, 99, 239, 109}};
    const std::vector<uint8_t> rgba = picture(w * scale, h * scale, [&](uint32_t x, uint32_t y) {
        if (inside(x, y, bar[0], bar[1], bar[2], bar[3])) {
            return Rgba{255, 0, 0, 255};
        }
        for (const auto& s : strokes) {
            if (inside(x, y, s[0], s[1], s[2], s[3])) {
                return Rgba{0, 0, 0, 255};
            }
        }
        return Rgba{255, 255, 255, 255};
    });
    // On the panel, a pixel is four of the big one's a side: every edge falls a quarter of a
    // pixel in, so each outline is a row or column of mixtures. The bar spans 1.25..62.75 x
    // 1.25..10.75.
    auto near_bar = [&](int x, int y, int by) {
        return x >= 1 - by && x <= 62 + by && y >= 1 - by && y <= 10 + by;
    };
    auto near_edge = [&](int x, int y) {
        bool near = near_bar(x, y, 2) && !(x >= 4 && x <= 59 && y >= 4 && y <= 7);
        for (const auto& s : strokes) {
            const int x0 = static_cast<int>(s[0] / scale), x1 = static_cast<int>(s[2] / scale);
            const int y0 = static_cast<int>(s[1] / scale), y1 = static_cast<int>(s[3] / scale);
            near = near || (x >= x0 - 2 && x <= x1 + 2 && y >= y0 - 2 && y <= y1 + 2);
        }
        return near;
    };
    struct Case {
        Dither dither;
        double most_dots;
    };
    double dots_by[2] = {0, 0};
    const Case cases[] = {{Dither::automatic, 0.03}, {Dither::floyd_steinberg, 1.0}};
    for (size_t k = 0; k < 2; ++k) {
        PrepareOptions o = grey_red(cases[k].dither);
        o.width = w;
        o.height = h;
        const PreparedPanel p = prepared(rgba, w * scale, h * scale, o);
        ASSERT_EQ(p.levels.size(), size_t{w} * h);
        auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= static_cast<int>(w) || y >= static_cast<int>(h)
                       ? PanelLevel::white
                       : p.levels[y * w + x];
        };
        int band = 0, dots = 0;
        for (int y = 0; y < static_cast<int>(h); ++y) {
            for (int x = 0; x < static_cast<int>(w); ++x) {
                const PanelLevel l = at(x, y);
                if (l == PanelLevel::red) {
                    EXPECT_TRUE(near_bar(x, y, 1)) << "red at " << x << "," << y;
                }
                if (x >= 3 && x <= 60 && y >= 3 && y <= 8) {
                    EXPECT_EQ(l, PanelLevel::red) << "in the bar at " << x << "," << y;
                }
                if (!near_edge(x, y)) {
                    if (!near_bar(x, y, 0)) {
                        EXPECT_EQ(l, PanelLevel::white) << "on the paper at " << x << "," << y;
                    }
                    continue;
                }
                ++band;
                dots += l != at(x - 1, y) && l != at(x + 1, y) && l != at(x, y - 1) &&
                        l != at(x, y + 1);
            }
        }
        dots_by[k] = static_cast<double>(dots) / band;
        EXPECT_LE(dots_by[k], cases[k].most_dots) << "dither " << static_cast<int>(cases[k].dither);
    }
    EXPECT_GT(dots_by[1], 2 * dots_by[0]);
}

TEST(GreyRed, TheGreyPaletteNeverGivesRed) {
    // The same red picture in the default palette: greys only, as the panel without red shows.
    const uint32_t w = 32, h = 32;
    const std::vector<uint8_t> rgba = picture(w, h, [](uint32_t x, uint32_t) {
        return Rgba{255, 0, 0, x < 16 ? uint8_t{255} : uint8_t{100}};
    });
    for (const Dither dither : kDithers) {
        PrepareOptions o;
        o.dither = dither;
        EXPECT_EQ(share_of(prepared(rgba, w, h, o, true), PanelLevel::red, 0, w, 0, h), 0.0);
    }
}

} // namespace
