// Each stage of preparing on its own, against an oracle that does not call it: the kernel's
// definition summed in two dimensions, sums worked by hand, sRGB from its formula, and dither
// patterns worked out step by step from each method's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "composite.h"
#include "dither.h"
#include "drawn.h"
#include "exact_maths.h"
#include "orientation.h"
#include "place.h"
#include "reduce.h"
#include "resample.h"
#include "srgb.h"
#include "tone.h"

using namespace bmp2grey;

namespace {

const double kPi = 3.14159265358979323846;

// The sRGB curve, from its definition.
double to_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double to_srgb(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// ---- resample ----

double sinc(double t) {
    return t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
}
double lanczos_by_definition(double t) {
    return std::fabs(t) < 3 ? sinc(t) * sinc(t / 3) : 0.0;
}

// Every output pixel as the weighted mean of every input pixel, the weight the product of the
// kernel across and down (widened by the reduction), over the pixels that exist.
std::vector<double> brute_force_resample(const std::vector<float>& in, int w, int h, int out_w,
                                         int out_h) {
    std::vector<double> out;
    const double step_x = double(w) / out_w, step_y = double(h) / out_h;
    const double widen_x = std::max(1.0, step_x), widen_y = std::max(1.0, step_y);
    for (int i = 0; i < out_h; ++i) {
        for (int j = 0; j < out_w; ++j) {
            const double cx = (j + 0.5) * step_x, cy = (i + 0.5) * step_y;
            double sum = 0, weights = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const double weight = lanczos_by_definition((x + 0.5 - cx) / widen_x) *
                                          lanczos_by_definition((y + 0.5 - cy) / widen_y);
                    sum += weight * in[static_cast<size_t>(y * w + x)];
                    weights += weight;
                }
            }
            out.push_back(sum / weights);
        }
    }
    return out;
}

// The two passes as preparing runs them: across each row into the ring, then down.
std::vector<float> resample_in_stages(const std::vector<float>& in, uint32_t w, uint32_t h,
                                      uint32_t out_w, uint32_t out_h) {
    const std::vector<Taps> across = make_taps(0, w, out_w, w);
    const std::vector<Taps> down = make_taps(0, h, out_h, h);
    RowRing ring = make_row_ring(h, out_w);
    for (uint32_t y = 0; y < h; ++y) {
        resample_across(across, &in[y * w], 1, ring_row(&ring, y));
    }
    std::vector<float> out(static_cast<size_t>(out_w) * out_h);
    for (uint32_t i = 0; i < out_h; ++i) {
        resample_down(down[i], ring, &out[i * out_w]);
    }
    return out;
}

TEST(Resample, EqualsTheKernelSummedInTwoDimensions) {
    // A 7 x 5 picture with a bright last column and bottom row, so the edges weigh in.
    const uint32_t w = 7, h = 5;
    std::vector<float> in;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            in.push_back(x == w - 1 || y == h - 1 ? 1.0f : 0.05f * float((x * 3 + y * 5) % 7));
        }
    }
    struct Size {
        uint32_t w, h;
    };
    for (const Size out : {Size{3, 2}, Size{11, 8}, Size{7, 5}, Size{1, 1}}) {
        const std::vector<double> expected = brute_force_resample(in, w, h, out.w, out.h);
        const std::vector<float> got = resample_in_stages(in, w, h, out.w, out.h);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], expected[i], 1e-5) << out.w << "x" << out.h << " pixel " << i;
        }
    }
}

TEST(Resample, AConstantPictureStaysConstant) {
    struct Case {
        uint32_t w, h, out_w, out_h;
    };
    for (const Case c :
         {Case{7, 5, 3, 2}, Case{7, 5, 11, 8}, Case{100, 3, 7, 1}, Case{1, 1, 5, 4}}) {
        const std::vector<float> got =
            resample_in_stages(std::vector<float>(c.w * c.h, 0.3f), c.w, c.h, c.out_w, c.out_h);
        for (float v : got) {
            EXPECT_NEAR(v, 0.3f, 1e-6) << c.w << "x" << c.h << " -> " << c.out_w << "x" << c.out_h;
        }
    }
}

// Kept at its own size, or cut to an area of itself, every output pixel is one input pixel
// weighed exactly 1: the kernel is 0 at whole distances, so no neighbour adds a trace of itself.
TEST(Resample, AtItsOwnSizeEachPixelIsItsOwnInputAlone) {
    struct Case {
        double start, end;
        uint32_t outputs, inputs, first;
    };
    // A third of a billionth of a pixel off (a crop's sums can leave such a hair) is still at
    // its own size: the kernel's zeros hold within 1e-9 of whole distances.
    for (const Case c : {Case{0, 7, 7, 7, 0}, Case{2, 6, 4, 7, 2}, Case{0, 1, 1, 1, 0},
                         Case{3e-10, 7 + 3e-10, 7, 8, 0}}) {
        const std::vector<Taps> taps = make_taps(c.start, c.end, c.outputs, c.inputs);
        ASSERT_EQ(taps.size(), c.outputs);
        for (uint32_t j = 0; j < c.outputs; ++j) {
            ASSERT_EQ(taps[j].count, 1u) << j;
            EXPECT_EQ(taps[j].first, c.first + j);
            EXPECT_EQ(taps[j].weights[0], 1.0f);
        }
    }
    // Half a pixel off, the neighbours weigh in.
    EXPECT_GT(make_taps(0.5, 7.5, 7, 8)[3].count, 1u);
}

// The screen's sine keeps the bound the screen assumes (2^-50 of the exact one, relative)
// across the kernel's whole range, the quarter turns' edges and the arguments next to the
// kernel's zeros, at pi k +- 1e-9, among them.
TEST(Resample, TheQuickSineIsWithinItsBound) {
    std::vector<double> xs;
    for (int i = 1; i <= 200000; ++i) {
        xs.push_back(3 * kPi * i / 200000.0 - 1e-12 * (i % 7));
    }
    for (int k = 0; k <= 6; ++k) {
        for (const double d : {-1e-9, -3e-9, 1e-9, 3e-9, -1e-6, 1e-6}) {
            if (k * kPi / 2 + d > 0) {
                xs.push_back(k * kPi / 2 + d);
            }
        }
    }
    double worst = 0;
    for (const double x : xs) {
        const double exact = exact_sin(x);
        worst = std::max(worst, std::fabs(quick_sin(x) - exact) / std::fabs(exact));
    }
    EXPECT_LE(worst, 0x1p-50);
}

// Around 1 the floats step by 2^-23 above and 2^-24 below, so the midpoints are 1 + 2^-24 and
// 1 - 2^-25; around 3 by 2^-22 on both sides.
TEST(Resample, OneFloatOnlyWhereTheWholeIntervalRoundsAlike) {
    struct Case {
        double q, radius;
        bool expected;
    };
    const Case cases[] = {
        {1.0, 0.0, true},
        {1.0, 0x1p-25 * 0.99, true},
        {1.0, 0x1p-25, false},                    // reaches the midpoint below
        {1.0 + 0x1p-24 - 0x1p-40, 0x1p-41, true}, // just inside the midpoint above
        {1.0 + 0x1p-24 - 0x1p-40, 0x1p-40, false},
        {1.0 + 0x1p-24, 0.0, false}, // a tie
        {-1.0 - 0x1p-24 + 0x1p-40, 0x1p-41, true},
        {3.0 + 0x1p-23 - 0x1p-30, 0x1p-29, false},
        {3.0 - 0x1p-23 + 0x1p-30, 0x1p-31, true},
        {0.0, 0.0, false},   // zero: not decided here
        {1e-40, 0.0, false}, // a subnormal float
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rounds_to_one_float(c.q, c.radius), c.expected) << c.q << " +- " << c.radius;
    }
}

// The taps as resample.h defines them, from the exact sines alone, weight by weight: the
// kernel at each input of the support, those that weigh nothing at either end left out, each
// divided by the sum and rounded to a float.
std::vector<Taps> taps_by_definition(double start, double end, uint32_t outputs, uint32_t inputs) {
    std::vector<Taps> all(outputs);
    const double step = (end - start) / outputs;
    const double widen = std::max(1.0, step);
    for (uint32_t j = 0; j < outputs; ++j) {
        const double centre = start + (j + 0.5) * step;
        const int64_t left = std::max<int64_t>(int64_t(std::floor(centre - 3 * widen)), 0);
        const int64_t right =
            std::min<int64_t>(int64_t(std::ceil(centre + 3 * widen)), int64_t{inputs} - 1);
        std::vector<double> w;
        double sum = 0;
        for (int64_t i = left; i <= right; ++i) {
            const double t = std::fabs((i + 0.5 - centre) / widen);
            double v = 0;
            if (t < 1e-9) {
                v = 1;
            } else if (t < 3 && std::fabs(t - std::round(t)) >= 1e-9) {
                const double x = kPi * t;
                v = 3 * exact_sin(x) * exact_sin(x / 3) / (x * x);
            }
            w.push_back(v);
            sum += v;
        }
        if (sum == 0) { // nothing weighs: the nearest input alone
            all[j].first = static_cast<uint32_t>(std::min<int64_t>(int64_t(centre), inputs - 1));
            all[j].weights = {1.0f};
            all[j].count = 1;
            continue;
        }
        size_t a = 0, b = w.size();
        while (w[a] == 0) {
            ++a;
        }
        while (w[b - 1] == 0) {
            --b;
        }
        all[j].first = static_cast<uint32_t>(left + int64_t(a));
        for (size_t k = a; k < b; ++k) {
            all[j].weights.push_back(static_cast<float>(w[k] / sum));
        }
        all[j].count = static_cast<uint32_t>(all[j].weights.size());
    }
    return all;
}

// The taps are the exact sines' to the last bit, however they are reached: the axes of
// pictures shrunk by libjpeg and then to panels, enlarged ones, crops at odd places and
// steps that are no binary fraction, thousands of outputs each, so that weights lying next
// to a float's rounding boundary are among them.
TEST(Resample, TheTapsAreTheExactSinesBitForBit) {
    struct Case {
        double start, end;
        uint32_t outputs, inputs;
    };
    const Case cases[] = {
        {0, 1000, 640, 1000},
        {0, 750, 480, 750},
        {0, 912, 640, 912},
        {0, 500, 296, 500},
        {62.5, 437.5, 128, 500},
        {0, 296, 800, 296},
        {0, 7, 3000, 7},
        {13.25, 914.75, 37, 1000},
        {0.3, 2999.7, 4001, 3000},
        {0, 16000, 800, 16000},
        {1, 4, 2, 5},
        {0, 1, 480, 1},
        {100.1, 100.9, 17, 300},
        {0, 3648, 1999, 3648},
        {0, 2736, 1333, 2736},
        {3, 6, 3, 3}, // past the last input, where every tap is a zero of the kernel
    };
    for (const Case& c : cases) {
        const std::vector<Taps> expected = taps_by_definition(c.start, c.end, c.outputs, c.inputs);
        const std::vector<Taps> got = make_taps(c.start, c.end, c.outputs, c.inputs);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t j = 0; j < got.size(); ++j) {
            ASSERT_EQ(got[j].first, expected[j].first)
                << c.end << " -> " << c.outputs << " at " << j;
            ASSERT_EQ(got[j].count, expected[j].count)
                << c.end << " -> " << c.outputs << " at " << j;
            for (uint32_t k = 0; k < got[j].count; ++k) {
                ASSERT_EQ(got[j].weights[k], expected[j].weights[k])
                    << c.end << " -> " << c.outputs << " at " << j << ", tap " << k;
            }
        }
    }
}

// Several channels are resampled each on its own, with the same taps, and nothing is written
// past the row: a 4-pixel row of (x, 10 x, 100 x) halved, each output pixel the taps' sum of
// each channel, summed here in doubles from the taps.
TEST(Resample, AcrossEachChannelIsItsOwnAndTheRowEndsWhereItEnds) {
    const std::vector<Taps> taps = make_taps(0, 4, 2, 4);
    for (const uint32_t channels : {2u, 3u, 4u}) {
        std::vector<float> in;
        for (uint32_t x = 0; x < 4; ++x) {
            for (uint32_t c = 0; c < channels; ++c) {
                in.push_back(float((x + 1) * std::pow(10, c)));
            }
        }
        std::vector<float> out(2 * channels + 1, -7.0f); // the last, past the row, a guard
        resample_across(taps, in.data(), channels, out.data());
        for (uint32_t j = 0; j < 2; ++j) {
            for (uint32_t c = 0; c < channels; ++c) {
                double expected = 0;
                for (uint32_t k = 0; k < taps[j].count; ++k) {
                    expected += taps[j].weights[k] * (taps[j].first + k + 1) * std::pow(10, c);
                }
                EXPECT_NEAR(out[j * channels + c], expected, 1e-4 * std::pow(10, c))
                    << channels << " channels, pixel " << j << ", channel " << c;
            }
        }
        EXPECT_EQ(out[2 * channels], -7.0f) << channels << " channels";
    }
}

// ---- sRGB ----

TEST(Srgb, TheByteOfLinearLightIsTheRoundedCurve) {
    // Each byte's own light gives the byte back, and the ends are held.
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(linear_to_srgb_byte(static_cast<float>(to_linear(k / 255.0))), k);
    }
    EXPECT_EQ(linear_to_srgb_byte(-0.5f), 0);
    EXPECT_EQ(linear_to_srgb_byte(0.0f), 0);
    EXPECT_EQ(linear_to_srgb_byte(1.0f), 255);
    EXPECT_EQ(linear_to_srgb_byte(7.0f), 255);
    // Everywhere between, the curve rounded: at most one off where the double curve and the
    // float one straddle a half.
    for (int i = 0; i <= 100000; ++i) {
        const float v = static_cast<float>(i / 100000.0);
        const int expected = static_cast<int>(std::floor(to_srgb(v) * 255 + 0.5));
        EXPECT_LE(std::abs(linear_to_srgb_byte(v) - expected), 1) << v;
        EXPECT_EQ(linear_to_srgb_byte(v), static_cast<int>(linear_to_srgb(v) * 255.0f + 0.5f)) << v;
    }
}

// ---- the project's own maths (exact_maths.h) ----

// The values below were worked out in 200-bit arithmetic (mpmath) and rounded once; the
// floats' ones with how far they stand from the rounding boundary, so a library's error of
// more than that would show.

TEST(ExactMaths, TheCubeRootIsTheNearestFloat) {
    // Cubes of floats come back exactly, down among the subnormals and up to the largest.
    const float roots[] = {0.5f, 0.75f, 1.5f, 3.0f, 255.0f, 0x1p-49f, 0x1p-40f, 0x1.fep+41f};
    for (const float r : roots) {
        EXPECT_EQ(exact_cbrt(r * r * r), r) << r;
        EXPECT_EQ(exact_cbrt(-(r * r * r)), -r) << r;
    }
    EXPECT_EQ(exact_cbrt(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(exact_cbrt(-0.0f)));
    EXPECT_TRUE(std::isinf(exact_cbrt(INFINITY)));
    EXPECT_TRUE(std::isnan(exact_cbrt(NAN)));
    // The nearest float, and (0.2) one a fiftieth of an ulp from the boundary.
    EXPECT_EQ(exact_cbrt(2.0f), 0x1.428a3p+0f);   // 0.30 ulp from the boundary
    EXPECT_EQ(exact_cbrt(0.5f), 0x1.965feap-1f);  // 0.34
    EXPECT_EQ(exact_cbrt(0.9f), 0x1.ee54ap-1f);   // 0.31
    EXPECT_EQ(exact_cbrt(10.0f), 0x1.13c484p+1f); // 0.46
    EXPECT_EQ(exact_cbrt(0.2f), 0x1.2b6b5ep-1f);  // 0.015
    // 18% grey's L*: 116 cbrt(0.18) - 16 in floats, 49.4961.
    EXPECT_EQ(lstar(0.18f), 0x1.8bf808p+5f);
}

TEST(ExactMaths, TheSrgbCurveGivesTheWorkedOutFloats) {
    // The byte table: v / 255 through the curve, the power of the float (v / 255 + 0.055) /
    // 1.055 to 2.4, each the nearest float to the exact power (at least 0.1 ulp from the
    // boundary).
    const float* table = srgb_byte_to_linear();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[128], 0x1.ba1516p-3f); // the panel's grey, 0.21586053
    EXPECT_EQ(table[200], 0x1.27b8a2p-1f);
    EXPECT_EQ(table[255], 1.0f);
    EXPECT_EQ(exact_powf(0.25f, 2.0f), 0.0625f);
    EXPECT_EQ(exact_powf(8.0f, 1.0f / 3.0f), 2.0f);
    EXPECT_EQ(exact_powf(1.0f, 2.4f), 1.0f);
    EXPECT_EQ(exact_powf(0.0f, 2.4f), 0.0f);
}

TEST(ExactMaths, LogarithmSineAndTangentAreTheNearestDoubles) {
    EXPECT_EQ(exact_log2(0.5f), -1.0);
    EXPECT_EQ(exact_log2(1.0f / 2048), -11.0);
    EXPECT_EQ(exact_log2(1.0f), 0.0);
    EXPECT_EQ(exact_log2(3.0f / 256), -0x1.9a8ff971810a6p+2);
    EXPECT_EQ(exact_log2(100.0f / 256), -0x1.5b2c3da19723bp+0);
    EXPECT_EQ(exact_log2(255.0f / 256), -0x1.720d9c06a835fp-8);
    EXPECT_EQ(exact_log2(2047.0f / 2048), -0x1.716b8d86bc285p-11);
    EXPECT_EQ(exact_sin(0.0), 0.0);
    EXPECT_EQ(exact_sin(kPi), 0x1.1a62633145c07p-53); // pi less the double nearest it
    EXPECT_EQ(exact_sin(kPi / 6), 0x1.fffffffffffffp-2);
    EXPECT_EQ(exact_sin(1.0), 0x1.aed548f090ceep-1);
    EXPECT_EQ(exact_sin(2.5), 0x1.326af0dcfcab1p-1);
    EXPECT_EQ(exact_tan(kPi / 4), 0x1.fffffffffffffp-1);
    EXPECT_EQ(exact_tan(1.0), 1.5574077246549023);
}

// ---- reduce ----

TEST(Reduce, BoxesAverageTheirPixelsAndPartialBoxesTheirOwn) {
    // 5 x 3 pixels of pure red: the last column and the last row make partial boxes of 2 x 2.
    // Boxes of 2 x 1 and 1 x 1 too, with alpha and without, in grey and in colour: the
    // shapes with paths of their own.
    const uint32_t w = 5, h = 3;
    std::vector<std::vector<uint8_t>> rows(h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t v = static_cast<uint8_t>(15 * (y * w + x));
            rows[y].insert(rows[y].end(), {v, 0, 0, static_cast<uint8_t>(255 - 40 * x)});
        }
    }
    // The light of a pure red of sRGB value v (its luminance in grey), times alpha where there
    // is alpha, from the definition.
    struct Case {
        uint32_t kx, ky;
        bool alpha;
        uint32_t colours;
    };
    const Case cases[] = {{2, 2, true, 1},  {2, 1, true, 1},  {2, 1, false, 1},
                          {1, 1, false, 1}, {1, 1, false, 3}, {1, 1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kx << " x " << c.ky << (c.alpha ? ", alpha" : "")
                                        << ", colours " << c.colours);
        const uint32_t channels = c.colours + (c.alpha ? 1 : 0);
        auto red = [&](uint32_t x, uint32_t y) {
            return (c.colours == 1 ? 0.2126 : 1.0) * to_linear(15.0 * (y * w + x) / 255);
        };
        auto alpha = [&](uint32_t x) { return c.alpha ? (255.0 - 40 * x) / 255 : 1.0; };
        BoxReducer reducer = make_box_reducer(w, h, c.kx, c.ky, c.alpha, c.colours);
        const uint32_t across = (w + c.kx - 1) / c.kx;
        ASSERT_EQ(boxes_across(reducer), across);
        ASSERT_EQ(boxes_down(reducer), (h + c.ky - 1) / c.ky);
        std::vector<float> box(across * channels);
        for (uint32_t y = 0; y < h; ++y) {
            const bool finished = reduce_row(&reducer, y, rows[y].data(), box.data());
            EXPECT_EQ(finished, (y + 1) % c.ky == 0 || y + 1 == h) << y;
            if (!finished) {
                continue;
            }
            const uint32_t top = y - y % c.ky;
            for (uint32_t b = 0; b < across; ++b) {
                double light = 0, a = 0;
                int n = 0;
                for (uint32_t yy = top; yy <= y; ++yy) {
                    for (uint32_t x = c.kx * b; x < std::min(w, c.kx * b + c.kx); ++x) {
                        light += red(x, yy) * alpha(x);
                        a += alpha(x);
                        ++n;
                    }
                }
                const float* got = &box[b * channels];
                EXPECT_NEAR(got[0], light / n, 1e-6) << "box " << b << " of row " << y;
                for (uint32_t k = 1; k < c.colours; ++k) {
                    EXPECT_EQ(got[k], 0.0f) << "green or blue, box " << b << " of row " << y;
                }
                if (c.alpha) {
                    EXPECT_NEAR(got[c.colours], a / n, 1e-6) << "box " << b << " of row " << y;
                }
            }
        }
    }
}

// ---- place and orient ----

// Every turn and mirror of an opaque 3 x 2 picture that fills its panel: each shown pixel is the
// stored one the turn names (worked out by hand below), held to 0..1; unturned, the picture's
// own buffer becomes the panel's.
TEST(Place, EveryTurnFillsThePanelPixelForPixel) {
    // Stored a b c / d e f as 1..6 tenths, c overshooting.
    struct Case {
        const char* name;
        Orientation o;
        uint32_t width, height;
        std::vector<float> shown;
    };
    const Case cases[] = {
        {"as stored", Orientation{}, 3, 2, {0.1f, 0.2f, 1.0f, 0.4f, 0.5f, 0.6f}},
        {"mirrored", mirrored(), 3, 2, {1.0f, 0.2f, 0.1f, 0.6f, 0.5f, 0.4f}},
        {"flipped", flipped(), 3, 2, {0.4f, 0.5f, 0.6f, 0.1f, 0.2f, 1.0f}},
        {"half a turn", rotated_clockwise(180), 3, 2, {0.6f, 0.5f, 0.4f, 1.0f, 0.2f, 0.1f}},
        {"a quarter clockwise", rotated_clockwise(90), 2, 3, {0.4f, 0.1f, 0.5f, 0.2f, 0.6f, 1.0f}},
        {"a quarter back", rotated_clockwise(270), 2, 3, {1.0f, 0.6f, 0.2f, 0.5f, 0.1f, 0.4f}},
        {"a quarter, mirrored",
         compose(rotated_clockwise(90), mirrored()),
         2,
         3,
         {0.1f, 0.4f, 0.2f, 0.5f, 1.0f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparePlan plan;
        plan.orientation = c.o;
        plan.panel_width = plan.placed_width = c.width;
        plan.panel_height = plan.placed_height = c.height;
        std::vector<float> stored = {0.1f, 0.2f, 1.3f, 0.4f, 0.5f, 0.6f};
        const PanelPlane panel = place_on_panel(plan, &stored, 3, 2, 1, false);
        ASSERT_EQ(panel.light.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(panel.light[i], c.shown[i]) << i;
        }
        EXPECT_TRUE(panel.alpha.empty());
    }
}

// With alpha, and in colour: light made straight (divided by alpha) and held to 0..1, alpha held
// too, in place as stored and the same when mirrored (placed pixel by pixel).
TEST(Place, AlphaAndColourComeOutStraightEitherWay) {
    // Two pixels, red, green, blue (times alpha) and alpha: half-transparent orange, and a
    // fully transparent one whose light is taken as none.
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirrored" : "as stored");
        PreparePlan plan;
        plan.orientation = mirror ? mirrored() : Orientation{};
        plan.panel_width = plan.placed_width = 2;
        plan.panel_height = plan.placed_height = 1;
        std::vector<float> stored = {0.5f, 0.25f, 0.05f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f};
        const PanelPlane panel = place_on_panel(plan, &stored, 2, 1, 3, true);
        const std::vector<float> light = {1.0f, 0.5f, 0.1f, 0.0f, 0.0f, 0.0f};
        const std::vector<float> alpha = {0.5f, 0.0f};
        ASSERT_EQ(panel.light.size(), 6u);
        ASSERT_EQ(panel.alpha.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const size_t from = mirror ? 1 - i : i;
            EXPECT_FLOAT_EQ(panel.alpha[i], alpha[from]);
            for (size_t c = 0; c < 3; ++c) {
                EXPECT_FLOAT_EQ(panel.light[3 * i + c], light[3 * from + c]) << i << "," << c;
            }
        }
    }
}

TEST(Place, TheTurnedPictureLandsAtItsPlaceAndTheMarginsStayEmpty) {
    // Stored 3 x 2 (a b c / d e f), turned a quarter clockwise it shows 2 x 3
    // (d a / e b / f c), set at (1, 1) on a 4 x 5 panel.
    PreparePlan plan;
    plan.orientation = rotated_clockwise(90);
    plan.panel_width = 4;
    plan.panel_height = 5;
    plan.place_x = 1;
    plan.place_y = 1;
    plan.placed_width = 2;
    plan.placed_height = 3;
    // Luminance times alpha, alpha: f is half transparent, e overshoots as Lanczos lobes do.
    std::vector<float> stored = {0.1f, 1, 0.2f, 1, 0.3f, 1, 0.4f, 1, 1.3f, 1, 0.3f, 0.5f};
    const PanelPlane panel = place_on_panel(plan, &stored, 3, 2, 1, true);
    const float expected[5][4] = {
        {0, 0, 0, 0}, {0, 0.4f, 0.1f, 0}, {0, 1.0f, 0.2f, 0}, {0, 0.6f, 0.3f, 0}, {0, 0, 0, 0}};
    const float expected_alpha[5][4] = {
        {0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0.5f, 1, 0}, {0, 0, 0, 0}};
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_NEAR(panel.light[y * 4 + x], expected[y][x], 1e-6) << x << "," << y;
            EXPECT_NEAR(panel.alpha[y * 4 + x], expected_alpha[y][x], 1e-6) << x << "," << y;
            EXPECT_EQ(in_placed_rectangle(panel, x, y), expected_alpha[y][x] > 0) << x << "," << y;
        }
    }
}

// ---- tone ----

TEST(Tone, ContrastBrightnessAndTheNegativeOnTheSrgbScale) {
    struct Case {
        ToneOptions tone;
        double in;       // linear
        double expected; // linear
    };
    auto tone = [](int brightness, int contrast, bool invert) {
        ToneOptions t;
        t.brightness = brightness;
        t.contrast = contrast;
        t.invert = invert;
        return t;
    };
    const Case cases[] = {
        {tone(0, 0, false), 0.2, 0.2},
        {tone(0, 0, true), 0.2, to_linear(1 - to_srgb(0.2))},
        {tone(100, 0, false), 0.2, to_linear(std::min(1.0, to_srgb(0.2) + 0.5))},
        {tone(-50, 0, false), 0.2, to_linear(to_srgb(0.2) - 0.25)},
        {tone(0, -100, false), 0.9, to_linear(0.5)}, // flat mid grey
        {tone(0, 100, false), 0.22, 1.0},            // a hard threshold at sRGB 0.5
        {tone(0, 100, false), 0.21, 0.0},
        {tone(0, 50, false), 0.1, to_linear((to_srgb(0.1) - 0.5) * std::tan(0.375 * kPi) + 0.5)},
        {tone(20, 0, true), 0.5, to_linear(1 - std::min(1.0, to_srgb(0.5) + 0.1))},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(tone_value(static_cast<float>(c.in), c.tone), c.expected, 2e-5)
            << c.tone.brightness << " " << c.tone.contrast << " " << c.tone.invert << " " << c.in;
    }
    // A tone left as it is made asks for nothing, and gives every value back.
    EXPECT_FALSE(tone_changes_anything(ToneOptions{}));
    EXPECT_NEAR(tone_value(0.2f, ToneOptions{}), 0.2, 2e-5);
    // The margins keep the background: the tone touches the placed picture only.
    PanelPlane panel;
    panel.width = 3;
    panel.height = 1;
    panel.place_x = 1;
    panel.placed_width = 1;
    panel.placed_height = 1;
    panel.light = {0.2f, 0.2f, 0.2f};
    apply_tone(&panel, tone(0, 0, true));
    EXPECT_EQ(panel.light[0], 0.2f);
    EXPECT_NEAR(panel.light[1], to_linear(1 - to_srgb(0.2)), 2e-5);
    EXPECT_EQ(panel.light[2], 0.2f);
}

// ---- composite ----

// CIE L* of a linear luminance, from its definition.
double lightness(double y) {
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

TEST(Composite, ThePictureOverTheBackgroundInSrgbValuesAndMarginsTheBackground) {
    PanelPlane panel;
    panel.width = 5;
    panel.height = 1;
    panel.place_x = 1;
    panel.placed_width = 3;
    panel.placed_height = 1;
    panel.light = {0.9f, 0.8f, 0.1f, 0.0f, 0.9f};
    panel.alpha = {0, 0.25f, 1, 0.5f, 0};
    composite_over_background(&panel, 128);
    const double grey = 128.0 / 255;
    const double expected[] = {to_linear(grey), to_linear(0.25 * to_srgb(0.8) + 0.75 * grey), 0.1,
                               to_linear(0.5 * grey), to_linear(grey)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(panel.light[i], expected[i], 2e-5) << i;
    }
    // Opaque: the picture as it is inside, the background outside.
    PanelPlane opaque = panel;
    opaque.alpha.clear();
    opaque.light = {0.9f, 0.8f, 0.1f, 0.3f, 0.9f};
    composite_over_background(&opaque, 0);
    EXPECT_EQ(opaque.light, (std::vector<float>{0, 0.8f, 0.1f, 0.3f, 0}));
    // Half-transparent black over white is what a browser shows: sRGB 127.5, L* 53.
    PanelPlane half;
    half.width = half.height = half.placed_width = half.placed_height = 1;
    half.light = {0.0f};
    half.alpha = {0.5f};
    composite_over_background(&half, 255);
    EXPECT_NEAR(lightness(half.light[0]), 53.4, 0.5);
}

// ---- dither ----

// Levels 0 black, 1 grey, 2 white, worked out by hand from each method's rule over the panel's
// default greys (sRGB 0, 128, 255: linear 0, 0.2159, 1): serpentine rows, error that leaves
// the panel dropped; Floyd-Steinberg 7/16 ahead, 3/16, 5/16, 1/16 below; Atkinson an eighth to
// each of six neighbours; Bayer the 8 x 8 matrix between the two levels around a value. The
// fields were chosen so that a change of any one weight changes the pattern.
struct DitherCase {
    Dither dither;
    uint32_t w, h;
    std::vector<float> field;
    std::vector<int> expected;
};

TEST(Dither, SmallFieldsComeOutAsWorkedByHand) {
    const std::vector<float> field_3x2 = {0.61f, 0.38f, 0.75f, 0.27f, 0.32f, 0.77f};
    const std::vector<float> atkinson_3x2 = {0.6f, 0.53f, 0.48f, 0.59f, 0.55f, 0.59f};
    const std::vector<float> field_4x4 = {0.21f, 0.55f, 0.34f, 0.69f, 0.47f, 0.21f, 0.08f, 0.31f,
                                          0.18f, 0.09f, 0.55f, 0.1f,  0.66f, 0.18f, 0.47f, 0.27f};
    const std::vector<float> atkinson_4x4 = {0.57f, 0.73f, 0.7f, 0.47f, 0.42f, 0.24f, 0.71f, 0.67f,
                                             0.7f,  0.59f, 0.6f, 0.33f, 0.06f, 0.04f, 0.32f, 0.59f};
    const DitherCase cases[] = {
        {Dither::floyd_steinberg, 3, 2, field_3x2, {2, 1, 2, 0, 1, 2}},
        {Dither::floyd_steinberg,
         4,
         4,
         field_4x4,
         {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0, 2, 1}},
        {Dither::atkinson, 3, 2, atkinson_3x2, {1, 1, 1, 1, 2, 2}},
        {Dither::atkinson, 4, 4, atkinson_4x4, {1, 2, 2, 1, 1, 1, 2, 2, 2, 1, 1, 1, 0, 1, 1, 1}},
        {Dither::bayer, 3, 2, field_3x2, {2, 1, 2, 1, 1, 1}},
        {Dither::bayer, 4, 4, field_4x4, {1, 1, 2, 1, 1, 1, 0, 1, 1, 0, 2, 0, 1, 1, 1, 1}},
    };
    const uint8_t greys[3] = {0, 128, 255};
    for (const DitherCase& c : cases) {
        std::vector<PanelLevel> levels;
        dither_panel(c.field, c.w, c.h, c.dither, greys, &levels);
        std::vector<int> got;
        for (PanelLevel level : levels) {
            got.push_back(level_index(level));
        }
        EXPECT_EQ(got, c.expected)
            << "dither " << static_cast<int>(c.dither) << " " << c.w << "x" << c.h;
    }
}

// The squared sum, everywhere (no error outside the panel), of `error` (w x h) blurred by a
// Gaussian of `sigma` normalised over -reach..reach. Worked out from the definition.
double blurred_square(const std::vector<double>& error, int w, int h, double sigma, int reach) {
    std::vector<double> g(2 * reach + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        g[i + reach] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += g[i + reach];
    }
    double total = 0;
    for (int y = -reach; y < h + reach; ++y) {
        for (int x = -reach; x < w + reach; ++x) {
            double b = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < w && v < h) {
                        b += g[dx + reach] * g[dy + reach] / (sum * sum) *
                             error[static_cast<size_t>(v) * w + u];
                    }
                }
            }
            total += b * b;
        }
    }
    return total;
}

// What the eye sees wrong in a panel: panel minus field in linear light, blurred by a Gaussian
// of sigma 0.9 (normalised over -3..3) and squared, plus 16 times the same blurred by one of
// sigma 2.5 (normalised over -8..8).
double seen_error(const std::vector<float>& field, const std::vector<int>& codes, int w, int h) {
    const double level[3] = {0.0, to_linear(128 / 255.0), 1.0};
    std::vector<double> error(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        error[i] = level[codes[i]] - field[i];
    }
    return blurred_square(error, w, h, 0.9, 3) + 16 * blurred_square(error, w, h, 2.5, 8);
}

const uint8_t kGreys[3] = {0, 128, 255};

std::vector<int> dithered_codes(const std::vector<float>& field, int w, int h, Dither dither,
                                const uint8_t* greys = kGreys) {
    std::vector<PanelLevel> levels;
    dither_panel(field, static_cast<uint32_t>(w), static_cast<uint32_t>(h), dither, greys, &levels);
    std::vector<int> codes;
    for (PanelLevel level : levels) {
        codes.push_back(level_index(level));
    }
    return codes;
}

// Bayer's 64 thresholds stand at the centres of its steps, the lowest at 1/128 of the way from
// one level to the next, and a pixel goes up a level only where its light passes its threshold:
// a flat field exactly 1/128 of the way from black to grey is black throughout, and the float
// just above it greys the one pixel of each 8 x 8 whose threshold is the lowest.
TEST(Dither, BayerGoesUpOnlyPastItsThreshold) {
    const float grey = srgb_byte_to_linear()[128];
    const float tie = grey / 128; // exact: a power of two's scaling
    for (const auto& [light, greys] :
         {std::pair<float, int>{tie, 0}, std::pair<float, int>{std::nextafter(tie, 1.0f), 1}}) {
        const std::vector<int> codes =
            dithered_codes(std::vector<float>(64, light), 8, 8, Dither::bayer);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), greys) << light;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 64 - greys) << light;
    }
}

// No move lowers `cost` below `floor`: neither another level at any pixel nor a swap with any
// of its 8 neighbours.
template <typename Cost>
void expect_no_cheaper_move(const std::vector<int>& codes, int w, int h, const Cost& cost,
                            double floor) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t m = static_cast<size_t>(y) * w + x;
            for (int other = 0; other < 3; ++other) {
                std::vector<int> moved = codes;
                moved[m] = other;
                EXPECT_GE(cost(moved), floor) << "level " << other << " at " << x << "," << y;
            }
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h) {
                        continue;
                    }
                    std::vector<int> swapped = codes;
                    std::swap(swapped[m], swapped[static_cast<size_t>(y + dy) * w + x + dx]);
                    EXPECT_GE(cost(swapped), floor)
                        << "swap at " << x << "," << y << " with " << dx << "," << dy;
                }
            }
        }
    }
}

// The search ends where the eye model sees no better move: no pixel is helped by another
// level, nor by a swap with any of its 8 neighbours, as the error worked out above judges;
// and it sees less error than the Floyd-Steinberg it starts from. Fields: a gradient across
// the panel with a flat block of 0.1 in it, and a flat 0.35 (a tone between the levels).
TEST(Dither, SearchEndsWhereNoLevelOrSwapLooksCloser) {
    const int w = 18, h = 12;
    std::vector<float> gradient, flat(static_cast<size_t>(w) * h, 0.35f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            gradient.push_back(
                x >= 4 && x < 9 && y >= 3 && y < 8 ? 0.1f : static_cast<float>(x) / (w - 1));
        }
    }
    for (const std::vector<float>* field : {&gradient, &flat}) {
        const std::vector<int> start = dithered_codes(*field, w, h, Dither::floyd_steinberg);
        const std::vector<int> codes = dithered_codes(*field, w, h, Dither::search);
        const double error = seen_error(*field, codes, w, h);
        EXPECT_LT(error, 0.9 * seen_error(*field, start, w, h));
        expect_no_cheaper_move(
            codes, w, h, [&](const std::vector<int>& c) { return seen_error(*field, c, w, h); },
            error * (1 - 1e-5));
    }
}

// Dots a dither put where the picture has none: a pixel whose level is unlike each of its side
// neighbours' and is not the level nearest the field's light there by lightness (L*: black 0,
// grey 53.6, white 100). Only those where `counted(x, y)` holds are counted.
template <typename Counted>
int stray_dots(const std::vector<float>& field, const std::vector<int>& codes, int w, int h,
               const Counted& counted) {
    auto lightness = [](double y) {
        return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
    };
    const double levels[3] = {0.0, lightness(to_linear(128 / 255.0)), 100.0};
    int dots = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!counted(x, y)) {
                continue;
            }
            const int c = codes[static_cast<size_t>(y) * w + x];
            const double l = lightness(field[static_cast<size_t>(y) * w + x]);
            int nearest = 0;
            for (int k = 1; k < 3; ++k) {
                nearest = std::fabs(l - levels[k]) < std::fabs(l - levels[nearest]) ? k : nearest;
            }
            auto unlike = [&](int u, int v) {
                return u < 0 || v < 0 || u >= w || v >= h ||
                       codes[static_cast<size_t>(v) * w + u] != c;
            };
            dots += c != nearest && unlike(x - 1, y) && unlike(x + 1, y) && unlike(x, y - 1) &&
                    unlike(x, y + 1);
        }
    }
    return dots;
}

// A drawing: white, a black disc of radius `r` about (cx, cy) whose edge is anti-aliased (each
// pixel's light the share of it outside the disc, from `samples` x `samples`), and 0.35, a tone
// between the levels (which needs a pattern), wherever `block(x, y)` holds.
template <typename Block>
std::vector<float> disc_drawing(int w, int h, double cx, double cy, double r, int samples,
                                const Block& block) {
    std::vector<float> field;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int outside = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double dx = x + (sx + 0.5) / samples - cx;
                    const double dy = y + (sy + 0.5) / samples - cy;
                    outside += dx * dx + dy * dy > r * r;
                }
            }
            field.push_back(block(x, y) ? 0.35f
                                        : static_cast<float>(outside) / (samples * samples));
        }
    }
    return field;
}

// A drawing with a disc and a block beside it. Crisp leaves no stray dot about the disc, where
// Floyd-Steinberg scatters some, and the eye sees the whole no further from the drawing than
// Floyd-Steinberg's.
TEST(Dither, CrispDrawsAntiAliasedEdgesWithoutStrayDots) {
    const int w = 48, h = 32;
    const std::vector<float> field = disc_drawing(
        w, h, 16, 16, 11.3, 16, [](int x, int y) { return x >= 34 && x < 44 && y >= 6 && y < 26; });
    const std::vector<int> fs = dithered_codes(field, w, h, Dither::floyd_steinberg);
    const std::vector<int> crisp = dithered_codes(field, w, h, Dither::crisp);
    auto about_the_disc = [](int x, int) { return x < 32; };
    EXPECT_GT(stray_dots(field, fs, w, h, about_the_disc), 0);
    EXPECT_EQ(stray_dots(field, crisp, w, h, about_the_disc), 0);
    EXPECT_LE(seen_error(field, crisp, w, h), seen_error(field, fs, w, h));
}

// The levels crisp may give each pixel (a bit a level), from the rule worked out here: each
// pixel of the field as an sRGB byte, its nearest level by L* (of 0, 128 and 255: black 0, grey
// 53.6, white 100), a byte past the panel's black or white taken as that level. Where the 5 x 5
// about a pixel is nearest to more than one level, every level from the darkest of them to the
// lightest; elsewhere the levels on either side of each byte of the 3 x 3 about it (of a byte
// that is a level, or past the black or the white, that level alone).
std::vector<int> crisp_masks(const std::vector<float>& field, int w, int h,
                             const uint8_t* greys = kGreys) {
    auto byte = [&](int x, int y) {
        return static_cast<int>(to_srgb(field[static_cast<size_t>(y) * w + x]) * 255 + 0.5);
    };
    auto lightness = [](double y) {
        return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
    };
    auto level_lightness = [&](int k) { return lightness(to_linear(greys[k] / 255.0)); };
    auto nearest = [&](int b) {
        const double l = lightness(to_linear(std::clamp<int>(b, greys[0], greys[2]) / 255.0));
        return l < (level_lightness(0) + level_lightness(1)) / 2   ? 0
               : l < (level_lightness(1) + level_lightness(2)) / 2 ? 1
                                                                   : 2;
    };
    auto around = [&](int b) {
        return b <= greys[0] ? 1 : b < greys[1] ? 3 : b == greys[1] ? 2 : b < greys[2] ? 6 : 4;
    };
    std::vector<int> masks;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int low = 2, high = 0, sides = 0;
            for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v) {
                for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u) {
                    low = std::min(low, nearest(byte(u, v)));
                    high = std::max(high, nearest(byte(u, v)));
                    sides |= std::abs(u - x) <= 1 && std::abs(v - y) <= 1 ? around(byte(u, v)) : 0;
                }
            }
            masks.push_back(low < high ? (1 << (high + 1)) - (1 << low) : sides);
        }
    }
    return masks;
}

// What crisp weighs: the eye's error (seen_error) and, for each stray dot along the field's
// edges, 0.06; the edges being where the field's 5 x 5 neighbourhood spans more than 25
// as sRGB bytes (worked out here from the sRGB curve). A level outside a pixel's mask
// (crisp_masks) is never taken: it costs without end.
double crisp_cost(const std::vector<float>& field, const std::vector<int>& codes, int w, int h) {
    const std::vector<int> masks = crisp_masks(field, w, h);
    for (size_t i = 0; i < codes.size(); ++i) {
        if ((masks[i] >> codes[i] & 1) == 0) {
            return HUGE_VAL;
        }
    }
    auto byte = [&](int x, int y) {
        return static_cast<int>(to_srgb(field[static_cast<size_t>(y) * w + x]) * 255 + 0.5);
    };
    auto along_an_edge = [&](int x, int y) {
        int low = 255, high = 0;
        for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v) {
            for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u) {
                low = std::min(low, byte(u, v));
                high = std::max(high, byte(u, v));
            }
        }
        return high - low > 25;
    };
    return seen_error(field, codes, w, h) + 0.06 * stray_dots(field, codes, w, h, along_an_edge);
}

// Crisp ends where what it weighs can fall no further: no other level at any pixel, nor any
// swap with one of its 8 neighbours, lowers it. A small drawing with its edges at the field's:
// a disc cut by the left and bottom sides, and the block in the top right corner.
TEST(Dither, CrispEndsWhereNoLevelOrSwapCostsLess) {
    const int w = 22, h = 14;
    const std::vector<float> field =
        disc_drawing(w, h, 2, 9, 5.6, 8, [](int x, int y) { return x >= 16 && y < 7; });
    const std::vector<int> codes = dithered_codes(field, w, h, Dither::crisp);
    expect_no_cheaper_move(
        codes, w, h, [&](const std::vector<int>& c) { return crisp_cost(field, c, w, h); },
        crisp_cost(field, codes, w, h) - 1e-7);
}

// Where a picture has no edge, crisp gives each pixel only the levels on either side of its
// light: a flat tone of 0.35 and a gentle ramp from 0.3, all between grey (0.216) and white,
// get grey and white and no black (the plain search, from Floyd-Steinberg, keeps some), and the
// flat tone keeps its light within a hundredth.
TEST(Dither, CrispKeepsAFlatTonesPatternWithinTheLevelsAboutIt) {
    const int w = 40, h = 24;
    std::vector<float> field;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            field.push_back(x < 20 ? 0.35f : 0.3f + 0.004f * static_cast<float>(x - 20));
        }
    }
    const std::vector<int> codes = dithered_codes(field, w, h, Dither::crisp);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 0);
    const double light[3] = {0.0, to_linear(128 / 255.0), 1.0};
    double flat = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 20; ++x) {
            flat += light[codes[static_cast<size_t>(y) * w + x]];
        }
    }
    EXPECT_NEAR(flat / (20 * h), 0.35, 0.01);
}

// A drawing of rectangles of `ink` on `ground` (linear light), each pixel the share of it the
// rectangles cover (from 8 x 8 samples), so edges off the pixel grid are anti-aliased.
struct Box {
    double x0, y0, x1, y1;
};

std::vector<float> box_drawing(int w, int h, double ground, double ink,
                               const std::vector<Box>& boxes) {
    std::vector<float> field;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int in = 0;
            for (int s = 0; s < 64; ++s) {
                const double sx = x + (s % 8 + 0.5) / 8, sy = y + (s / 8 + 0.5) / 8;
                bool inside = false;
                for (const Box& b : boxes) {
                    inside = inside || (sx > b.x0 && sx < b.x1 && sy > b.y0 && sy < b.y1);
                }
                in += inside;
            }
            field.push_back(static_cast<float>(ground + (ink - ground) * in / 64));
        }
    }
    return field;
}

// Crisp gives no pixel a level darker or lighter than every level the drawing is nearest to
// within two pixels, nor, away from edges, one beyond the levels about its light (crisp_masks):
// - white letter-like strokes (an I, an L, a T, off the pixel grid) on a grey field: all
//   between grey and white, so no black, where Floyd-Steinberg pays back the edges' light
//   with black dots;
// - black strokes on white (one a pixel wide, half over each of two columns, so grey): no grey
//   or black beyond two pixels of the strokes, and the thick stroke's core stays black;
// - a grey field stepping to white, the one column between four fifths of the way: no black;
// - black and grey bars on white: all three levels, each bar's core its own level;
// - a row of white, one of sRGB 70 (nearest grey, darker) and flat grey below: no black,
//   though the row of 70 is made grey (white is near) and hands on the light it misses, row
//   after row, to the flat grey, which stays grey (its bytes are the level);
// - white over a black last row, all levels already: as it is, the last row black;
// - black strokes on paper lighter than the panel's white (levels 0, 128, 224): the paper,
//   past the white, white alone.
// Where the drawing is near no pixel of a level, Floyd-Steinberg gives it some all the same.
TEST(Dither, CrispTakesNoLevelTheDrawingLacksNearby) {
    const double grey = to_linear(128 / 255.0);
    const std::vector<Box> letters = {{3.5, 3.3, 5.2, 15.6},
                                      {9.3, 3.5, 10.8, 15.4},
                                      {9.3, 13.6, 16.6, 15.4},
                                      {19.4, 3.4, 27.7, 5.1},
                                      {22.8, 3.4, 24.5, 15.6}};
    const std::vector<Box> strokes = {
        {4.5, 4.0, 5.5, 20.0}, {10.25, 4.0, 15.75, 20.0}, {20.0, 9.6, 28.0, 10.4}};
    struct Case {
        const char* name;
        int w, h;
        std::vector<float> field;
        int absent;       // a level none of whose pixels the drawing is near, or -1
        bool every_level; // whether the drawing has all three
        const uint8_t* levels = kGreys;
        bool as_it_is = false; // every pixel a level, and left so
    };
    const double dark = to_linear(70 / 255.0);
    std::vector<float> rows, black_last_row;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            rows.push_back(static_cast<float>(y == 0 ? 1.0 : y == 1 ? dark : grey));
            black_last_row.push_back(y == 11 ? 0.0f : 1.0f);
        }
    }
    const uint8_t dim_white[3] = {0, 128, 224};
    std::vector<float> step;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 24; ++x) {
            step.push_back(static_cast<float>(x < 11    ? grey
                                              : x == 11 ? grey + 0.8 * (1 - grey)
                                                        : 1.0));
        }
    }
    std::vector<float> bars = box_drawing(32, 20, 1.0, 0.0, {{3.5, 3.5, 10.5, 16.5}});
    const std::vector<float> grey_bar = box_drawing(32, 20, 1.0, grey, {{17.5, 3.5, 27.5, 16.5}});
    for (size_t i = 0; i < bars.size(); ++i) {
        bars[i] = std::min(bars[i], grey_bar[i]);
    }
    const Case cases[] = {
        {"white strokes on grey", 30, 19, box_drawing(30, 19, grey, 1.0, letters), 0, false},
        {"black strokes on white", 32, 24, box_drawing(32, 24, 1.0, 0.0, strokes), -1, false},
        {"grey to white", 24, 12, step, 0, false},
        {"black and grey bars on white", 32, 20, bars, -1, true},
        {"white, a row of 70, then grey", 16, 12, rows, 0, false},
        {"white over a black last row", 16, 12, black_last_row, -1, false, kGreys, true},
        {"black strokes on paper past the white", 32, 24, box_drawing(32, 24, 1.0, 0.0, strokes),
         -1, false, dim_white},
    };
    for (const Case& c : cases) {
        const std::vector<int> codes = dithered_codes(c.field, c.w, c.h, Dither::crisp, c.levels);
        const std::vector<int> masks = crisp_masks(c.field, c.w, c.h, c.levels);
        for (size_t i = 0; i < codes.size(); ++i) {
            EXPECT_NE(masks[i] >> codes[i] & 1, 0)
                << c.name << ": level " << codes[i] << " at " << i % c.w << "," << i / c.w;
        }
        for (size_t i = 0; c.as_it_is && i < codes.size(); ++i) {
            EXPECT_EQ(codes[i], c.field[i] == 0.0f   ? 0
                                : c.field[i] == 1.0f ? 2
                                                     : 1)
                << c.name << " at " << i % c.w << "," << i / c.w;
        }
        for (int level = 0; level < 3; ++level) {
            const auto count = std::count(codes.begin(), codes.end(), level);
            if (level == c.absent) {
                EXPECT_EQ(count, 0) << c.name << ": level " << level;
            } else if (c.every_level) {
                EXPECT_GT(count, 0) << c.name << ": level " << level;
            }
        }
        if (c.absent >= 0) {
            const auto fs = dithered_codes(c.field, c.w, c.h, Dither::floyd_steinberg, c.levels);
            EXPECT_GT(std::count(fs.begin(), fs.end(), c.absent), 0)
                << c.name << ": Floyd-Steinberg shows no fault to mend";
        }
    }
}

// A drawing to the default dither is painted in a few tones, each a peak of greys (noise and
// all) in flat areas, with sharp edges between (drawn.h); soft tones between, or greys spread
// wider than a tone reaches, make a photograph. Each field is 64 x 32 sRGB bytes unless it says
// otherwise, `noise(r)` a fixed pseudo-random step in -r..r.
TEST(Drawn, FewFlatTonesWithSharpEdgesMakeADrawing) {
    uint32_t seed = 1;
    auto noise = [&](int r) {
        seed = seed * 1103515245 + 12345;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(2 * r + 1)) - r;
    };
    // Paper of 232 and ink of 40, each give or take 6: two strokes two rows thick every 8 rows.
    auto scan = [&](int x, int y) {
        return (y % 8 == 3 || y % 8 == 4) && x >= 4 && x < 60 ? 40 + noise(6) : 232 + noise(6);
    };
    // 40 on the left, 220 on the right, and between them a step (`soft` 0) or a ramp of `soft`
    // columns, each 180 / soft steps from the next (9 for 20: a 5 x 5 spans 36).
    auto two_tones = [](int soft) {
        return [soft](int x, int) {
            const int from = 22;
            return x < from ? 40 : x >= from + soft ? 220 : 40 + 180 * (x - from + 1) / (soft + 1);
        };
    };
    struct Case {
        const char* name;
        std::function<int(int, int)> grey;
        bool drawn;
        uint32_t w = 64, h = 32;
    };
    const Case cases[] = {
        {"dark strokes on noisy tinted paper", scan, true},
        {"two flat greys with a sharp step", two_tones(0), true},
        {"two flat greys with a soft ramp a third of the width", two_tones(20), false},
        {"a ramp from black to white", [](int x, int) { return 4 * x; }, false},
        {"a gentle ramp over 32 greys, as a sky", [](int x, int) { return 100 + x / 2; }, false},
        {"noise over every grey", [&](int, int) { return 127 + noise(127); }, false},
        {"noise wider than a tone reaches", [&](int, int) { return 150 + noise(30); }, false},
        // Paper of 200, columns 0, 22, 44 at 198 and 11, 33, 55 at 202: 96 pixels each, 1856 at
        // 200. The five-step sums are 2048 at 200, 1952 at 198, 199, 201, 202 (each holds 200)
        // and 96 at 196, 197, 203, 204, where 16 x 96 = 1536 is not above 2048: one tone,
        // 198..202, every pixel in it. Were a grey two steps off left out on either side, its
        // 96 flat pixels (span 2) would be stray, above 2048 / 32 = 64.
        {"paper with its noise two steps either side of its grey",
         [](int x, int) { return x % 22 == 0 ? 198 : x % 22 == 11 ? 202 : 200; }, true},
        // Six pixels each of 0 and 255: the sums are 6 at 0..2 and 253..255 and nothing between,
        // which is not above a sixteenth of 6: two tones, 0..2 and 253..255, however small the
        // picture, each pixel beside another of its own. The white is the top grey, the
        // histogram's last.
        {"a tiny picture, black on the left, white on the right",
         [](int x, int) { return x < 2 ? 0 : 255; }, true, 4, 3},
        // Every 8 rows: paper of 232 (rows 0 to 4 and 6), a faint ramp from 187 to 226 across
        // (row 5: 1 or 2 pixels a grey a row) and a black rule (row 7), 16 rows ending on the
        // rule. Paper (768 pixels) and black (128) are tones; the ramp's sums, 2 to 20 from 185
        // to 228, never fall to a sixteenth of its highest: 44 greys, which no peak reaches
        // within 20 each way, no tone. Its pixels see the rule two rows below them, a span of
        // 192, so lie along an edge; without that row their 5 x 5 would span at most 232 - 187
        // = 45 and all 128 would be stray, above 1024 / 32 = 32, and the last ramp's 64 alone
        // (its rule the bottom row) would be too.
        {"a faint ramp two rows above each black rule on paper",
         [](int x, int y) { return y % 8 == 7 ? 40 : y % 8 == 5 ? 187 + x * 39 / 63 : 232; }, true,
         64, 16},
    };
    for (const Case& c : cases) {
        const uint32_t w = c.w, h = c.h;
        std::vector<float> light;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const int grey = c.grey(static_cast<int>(x), static_cast<int>(y));
                light.push_back(static_cast<float>(to_linear(grey / 255.0)));
            }
        }
        EXPECT_EQ(looks_drawn(light, w, 0, 0, w, h), c.drawn) << c.name;
        // In colour, by the pixels' luminance: the same greys, and the same answer.
        std::vector<float> rgb;
        for (const float v : light) {
            rgb.insert(rgb.end(), {v, v, v});
        }
        EXPECT_EQ(looks_drawn_in_colour(rgb, w, 0, 0, w, h), c.drawn) << c.name << ", in colour";
    }
}

// A picture enlarged by the fit is judged by the panel pixel nearest the centre of each of its
// own (pixel 3i + 1 of three where it was enlarged by 3): there strokes one own pixel thick on
// white, and between them the soft greys of a ramp, eight of every nine pixels, no drawing.
TEST(Drawn, AnEnlargedPictureIsJudgedByItsOwnPixels) {
    const uint32_t w = 60, h = 30;
    std::vector<float> light;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const bool own = x % 3 == 1 && y % 3 == 1;
            const int grey = own ? (y / 3 % 3 == 1 ? 0 : 255) : static_cast<int>(60 + 2 * x);
            light.push_back(static_cast<float>(to_linear(grey / 255.0)));
        }
    }
    EXPECT_FALSE(looks_drawn(light, w, 0, 0, w, h));
    EXPECT_TRUE(looks_drawn(light, w, 0, 0, w, h, w / 3, h / 3));
    // Not enlarged (as many own pixels as the rectangle's, or more): every pixel counts.
    EXPECT_FALSE(looks_drawn(light, w, 0, 0, w, h, w, h));
    EXPECT_FALSE(looks_drawn(light, w, 0, 0, w, h, 2 * w, 2 * h));
    // Enlarged down only: rows 3j + 1 of every column, two in three pixels of them the
    // ramp's: no drawing.
    EXPECT_FALSE(looks_drawn(light, w, 0, 0, w, h, w, h / 3));
}

// Only the placed rectangle counts, not the margins around it.
TEST(Drawn, TheMarginsDoNotCount) {
    const uint32_t w = 20, h = 10;
    // A smooth ramp, a photograph's way, placed on a wide flat margin.
    std::vector<float> placed(static_cast<size_t>(4 * w) * h, 1.0f);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            placed[static_cast<size_t>(y) * 4 * w + w + x] =
                static_cast<float>(y * w + x) / (w * h);
        }
    }
    EXPECT_FALSE(looks_drawn(placed, 4 * w, w, 0, w, h));
    EXPECT_TRUE(looks_drawn(placed, 4 * w, 0, 0, w, h)); // the margin alone: one flat grey
    // No picture at all holds no tone: nothing to call a drawing.
    EXPECT_FALSE(looks_drawn(placed, 4 * w, w, 0, 0, h));
    EXPECT_FALSE(looks_drawn(placed, 4 * w, w, 0, w, 0));
}
} // namespace
