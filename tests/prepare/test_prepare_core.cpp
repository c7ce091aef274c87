// The picture work of preparing: dithering, fitting, orientation and the EXIF tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "choices.h"
#include "dither.h"
#include "drawn.h"
#include "orientation.h"
#include "plan.h"
#include "prepare.h"
#include "srgb.h"

using namespace bmp2grey;

namespace {

const uint8_t kDefaultLevels[3] = {0, 128, 255};

float level_light(int code) {
    return srgb_to_linear(kDefaultLevels[code] / 255.0f);
}

std::vector<uint8_t> dithered(const std::vector<float>& field, uint32_t w, uint32_t h,
                              Dither dither) {
    std::vector<PanelLevel> levels;
    dither_panel(field, w, h, dither, kDefaultLevels, &levels);
    std::vector<uint8_t> codes;
    for (PanelLevel level : levels) {
        codes.push_back(static_cast<uint8_t>(level_index(level)));
    }
    return codes;
}

TEST(Dither, AFlatFieldKeepsItsLightOnAverage) {
    // Half the light of white, in linear light: what the eye averages a pattern to.
    struct Case {
        Dither dither;
        double tolerance;
    };
    const Case cases[] = {
        {Dither::floyd_steinberg, 0.01}, // a little is lost at the edges
        {Dither::atkinson, 0.03},        // lets a quarter of each error go
        {Dither::bayer, 0.01},           {Dither::search, 0.01}, {Dither::crisp, 0.01},
    };
    for (const Case& c : cases) {
        for (const float target : {0.5f, 0.1f, 0.7f}) {
            const uint32_t w = 64, h = 64;
            const std::vector<uint8_t> codes =
                dithered(std::vector<float>(w * h, target), w, h, c.dither);
            double light = 0;
            for (uint8_t code : codes) {
                light += level_light(code);
            }
            EXPECT_NEAR(light / codes.size(), target, c.tolerance)
                << "dither " << static_cast<int>(c.dither) << " target " << target;
        }
    }
}

TEST(Dither, AnExactLevelStaysExactInEveryMode) {
    for (const Dither dither :
         {Dither::floyd_steinberg, Dither::atkinson, Dither::bayer, Dither::none}) {
        for (int code = 0; code < 3; ++code) {
            const std::vector<uint8_t> codes =
                dithered(std::vector<float>(40 * 9, level_light(code)), 40, 9, dither);
            EXPECT_EQ(codes, std::vector<uint8_t>(40 * 9, static_cast<uint8_t>(code)))
                << "dither " << static_cast<int>(dither) << " level " << code;
        }
    }
}

TEST(Dither, NoneTakesTheNearestLevelByLightness) {
    // Linear 0.06 is nearer black in light but nearer the grey as the eye sees it (L* 29,
    // against 0 for black and 54 for the grey).
    EXPECT_EQ(dithered({0.06f}, 1, 1, Dither::none), std::vector<uint8_t>{1});
    EXPECT_EQ(dithered({0.02f}, 1, 1, Dither::none), std::vector<uint8_t>{0});
    EXPECT_EQ(dithered({0.55f}, 1, 1, Dither::none), std::vector<uint8_t>{2});
}

TEST(Dither, ErrorDiffusionRunsOddRowsRightToLeft) {
    // Row 1 after an exact black row gets no error from above, so it must come out as the
    // mirror of the same row run alone (left to right).
    const uint32_t w = 10;
    for (const Dither dither : {Dither::floyd_steinberg, Dither::atkinson}) {
        const std::vector<uint8_t> alone = dithered(std::vector<float>(w, 0.1f), w, 1, dither);
        std::vector<float> two(2 * w, 0.0f);
        std::fill(two.begin() + w, two.end(), 0.1f);
        const std::vector<uint8_t> both = dithered(two, w, 2, dither);
        const std::vector<uint8_t> second(both.begin() + w, both.end());
        ASSERT_NE(alone, std::vector<uint8_t>(alone.rbegin(), alone.rend()))
            << "the row must not read the same both ways for this to show anything";
        EXPECT_EQ(second, std::vector<uint8_t>(alone.rbegin(), alone.rend()))
            << static_cast<int>(dither);
    }
}

TEST(Dither, BayerLightsAsManyPixelsOfEachBlockAsTheValueAsks) {
    // A quarter of the way from grey to white: 16 of every 64 pixels white, the rest grey.
    const float value = level_light(1) + 0.25f * (level_light(2) - level_light(1));
    const std::vector<uint8_t> codes =
        dithered(std::vector<float>(8 * 8, value), 8, 8, Dither::bayer);
    int white = 0, grey = 0;
    for (uint8_t code : codes) {
        white += code == 2;
        grey += code == 1;
    }
    EXPECT_EQ(white, 16);
    EXPECT_EQ(grey, 48);
    // The matrix's first cell (threshold 0.5 / 64) is the first to light.
    EXPECT_EQ(codes[0], 2);
    // The thresholds stand at the middle of their 64 steps: a quarter step past m / 64 of the
    // way from black to grey lights m pixels of the block, not m + 1 (none for m = 0).
    for (int m : {0, 1, 13, 32, 63}) {
        const float part = (m + 0.25f) / 64;
        const float v = level_light(0) + part * (level_light(1) - level_light(0));
        const std::vector<uint8_t> lit =
            dithered(std::vector<float>(8 * 8, v), 8, 8, Dither::bayer);
        EXPECT_EQ(std::count(lit.begin(), lit.end(), 1), m) << m;
        EXPECT_EQ(std::count(lit.begin(), lit.end(), 0), 64 - m) << m;
    }
}

struct FitCase {
    const char* name;
    uint32_t picture_w, picture_h;
    uint32_t panel_w, panel_h;
    Fit fit;
    int rotate;
    uint32_t place_x, place_y, placed_w, placed_h;
    uint32_t out_w, out_h; // the panel made
};

TEST(PlanPrepare, FitsEachWay) {
    const FitCase cases[] = {
        {"contain, wider picture", 3640, 2400, 800, 480, Fit::contain, 0, 36, 0, 728, 480, 800,
         480},
        {"contain, taller picture", 300, 600, 800, 480, Fit::contain, 0, 280, 0, 240, 480, 800,
         480},
        {"cover fills the panel", 3640, 2400, 800, 480, Fit::cover, 0, 0, 0, 800, 480, 800, 480},
        {"stretch fills the panel", 10, 10, 800, 480, Fit::stretch, 0, 0, 0, 800, 480, 800, 480},
        {"odd sizes centre down", 3, 1, 2, 2, Fit::contain, 0, 0, 0, 2, 1, 2, 2},
        {"one pixel wide keeps one column", 1, 100, 10, 10, Fit::contain, 0, 4, 0, 1, 10, 10, 10},
        {"own size by default", 120, 50, 0, 0, Fit::contain, 0, 0, 0, 120, 50, 120, 50},
        {"own size, turned", 120, 50, 0, 0, Fit::contain, 90, 0, 0, 50, 120, 50, 120},
        {"turned, then fitted", 600, 300, 296, 128, Fit::contain, 90, 116, 0, 64, 128, 296, 128},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareOptions options;
        options.width = c.panel_w;
        options.height = c.panel_h;
        options.fit = c.fit;
        options.rotate = c.rotate;
        PictureInfo picture;
        picture.width = c.picture_w;
        picture.height = c.picture_h;
        PreparePlan plan;
        ASSERT_TRUE(ok(plan_prepare(options, picture, &plan)));
        EXPECT_EQ(plan.panel_width, c.out_w);
        EXPECT_EQ(plan.panel_height, c.out_h);
        EXPECT_EQ(plan.place_x, c.place_x);
        EXPECT_EQ(plan.place_y, c.place_y);
        EXPECT_EQ(plan.placed_width, c.placed_w);
        EXPECT_EQ(plan.placed_height, c.placed_h);
    }
}

// A decoder that shrinks while it decodes may take the largest of 1, 2, 4 and 8 that still
// leaves a stored pixel for every panel pixel: 800 pixels to 100 is 8, 799 only 4.
TEST(PlanPrepare, TheDecodingScaleLeavesAPixelForEveryPanelPixel) {
    const struct {
        uint32_t picture, panel, denominator;
    } cases[] = {{800, 100, 8}, {799, 100, 4}, {400, 100, 4}, {399, 100, 2}, {200, 100, 2},
                 {199, 100, 1}, {100, 100, 1}, {50, 100, 1},  {8000, 100, 8}};
    for (const auto& c : cases) {
        PrepareOptions options;
        options.width = options.height = c.panel;
        PictureInfo picture;
        picture.width = picture.height = c.picture;
        PreparePlan plan;
        ASSERT_TRUE(ok(plan_prepare(options, picture, &plan)));
        EXPECT_EQ(decode_scale_denominator(plan), c.denominator) << c.picture;
    }
}

TEST(PlanPrepare, CoverCutsTheOverflowEvenlyFromBothSides) {
    // A wide picture loses its sides, a tall one its top and bottom: the middle 100 x 100.
    struct Case {
        uint32_t width, height;
        double region[4];
    };
    for (const Case c : {Case{300, 100, {100, 0, 200, 100}}, Case{100, 300, {0, 100, 100, 200}}}) {
        PrepareOptions options;
        options.width = 100;
        options.height = 100;
        options.fit = Fit::cover;
        PictureInfo picture;
        picture.width = c.width;
        picture.height = c.height;
        PreparePlan plan;
        ASSERT_TRUE(ok(plan_prepare(options, picture, &plan)));
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(plan.region[i], c.region[i]) << c.width << "x" << c.height << " " << i;
        }
    }
}

// A crop is an area of the picture as shown upright (its EXIF orientation applied), made a
// rectangle of the stored picture; the fit, the options' turns and the panel's own size then
// take the area as the whole picture.
TEST(PlanPrepare, ACropIsTheAreaOfTheUprightPictureThatIsFitted) {
    struct Case {
        const char* name;
        int exif, rotate;
        uint32_t crop[4];
        uint32_t panel_w, panel_h;
        Fit fit;
        double region[4];      // in the stored 400 x 300 picture
        uint32_t out_w, out_h; // the panel
        uint32_t placed_w, placed_h;
    };
    // One case a line, as the table reads.
    // clang-format off
    const Case cases[] = {
        {"as stored", 1, 0, {100, 50, 200, 100}, 0, 0, Fit::contain, {100, 50, 300, 150}, 200, 100, 200, 100},
        // EXIF 6 shows the picture 300 x 400: shown (u, v) is stored (v, 299 - u).
        {"turned by EXIF", 6, 0, {10, 20, 30, 40}, 0, 0, Fit::contain, {20, 260, 60, 290}, 30, 40, 30, 40},
        // EXIF 3 shows it upside down: shown (u, v) is stored (399 - u, 299 - v).
        {"upside down by EXIF", 3, 0, {0, 0, 100, 50}, 0, 0, Fit::contain, {300, 250, 400, 300}, 100, 50, 100, 50},
        {"then turned", 1, 90, {0, 0, 100, 50}, 0, 0, Fit::contain, {0, 0, 100, 50}, 50, 100, 50, 100},
        {"then covered", 1, 0, {100, 100, 200, 100}, 100, 100, Fit::cover, {150, 100, 250, 200}, 100, 100, 100, 100},
        {"then contained", 1, 0, {0, 0, 200, 100}, 100, 100, Fit::contain, {0, 0, 200, 100}, 100, 100, 100, 50},
        {"the whole picture", 1, 0, {0, 0, 400, 300}, 0, 0, Fit::contain, {0, 0, 400, 300}, 400, 300, 400, 300},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareOptions options;
        options.width = c.panel_w;
        options.height = c.panel_h;
        options.fit = c.fit;
        options.rotate = c.rotate;
        std::copy(c.crop, c.crop + 4, options.crop);
        PictureInfo picture;
        picture.width = 400;
        picture.height = 300;
        picture.exif_orientation = c.exif;
        PreparePlan plan;
        ASSERT_TRUE(ok(plan_prepare(options, picture, &plan)));
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(plan.region[i], c.region[i]) << i;
        }
        EXPECT_EQ(plan.panel_width, c.out_w);
        EXPECT_EQ(plan.panel_height, c.out_h);
        EXPECT_EQ(plan.placed_width, c.placed_w);
        EXPECT_EQ(plan.placed_height, c.placed_h);
    }
    // Areas past the upright picture's edges, with sums that would wrap in 32 bits; turned by
    // EXIF 6 the picture is 300 wide, so an area 301 wide is past it.
    struct Past {
        int exif;
        uint32_t crop[4];
    };
    const Past past[] = {{1, {301, 0, 100, 1}},       {1, {0, 0, 401, 1}},
                         {1, {0, 250, 1, 51}},        {1, {4294967295u, 0, 2, 1}},
                         {1, {0, 1, 1, 4294967295u}}, {1, {0, 0, 1, 0}},
                         {6, {0, 0, 301, 10}}};
    for (const Past& c : past) {
        PrepareOptions options;
        std::copy(c.crop, c.crop + 4, options.crop);
        PictureInfo picture;
        picture.width = 400;
        picture.height = 300;
        picture.exif_orientation = c.exif;
        PreparePlan plan;
        EXPECT_EQ(plan_prepare(options, picture, &plan).reason, Reason::crop_outside_picture)
            << c.crop[0] << "," << c.crop[1] << "," << c.crop[2] << "," << c.crop[3];
    }
}

// Up to 8000 x 8000, on a panel as big at most, a picture is taken whatever it needs when its
// file holds a byte for every 65536 of its pixels (977 bytes for 64,000,000); else the
// allowance of 56 MiB and 64 bytes a byte of file holds, and refuses.
TEST(PlanPrepare, PicturesUpTo8000SquareAreTakenWhenTheirFileCanHoldThem) {
    struct Case {
        const char* name;
        uint32_t width, height, panel_w, panel_h;
        uint64_t file_bytes, max_memory;
        bool taken;
    };
    const Case cases[] = {
        {"8000 x 8000 in 977 bytes", 8000, 8000, 296, 128, 977, 0, true},
        {"8000 x 8000 in 976 bytes", 8000, 8000, 296, 128, 976, 0, false},
        {"a pixel wider", 8001, 8000, 296, 128, 1 << 20, 0, false},
        {"a panel a pixel wider", 8000, 8000, 8001, 8000, 1 << 20, 0, false},
        {"the panel at 8000 x 8000", 8000, 8000, 8000, 8000, 1 << 20, 0, true},
        {"--max-memory says otherwise", 8000, 8000, 296, 128, 1 << 20, uint64_t{64} << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareOptions options;
        options.width = c.panel_w;
        options.height = c.panel_h;
        options.file_bytes = c.file_bytes;
        options.max_memory = c.max_memory;
        PictureInfo picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.held_bytes = uint64_t{c.width} * c.height * 4; // held whole, as a WebP is
        picture.held_as = "a WebP, held whole";
        PreparePlan plan;
        const Status planned = plan_prepare(options, picture, &plan);
        EXPECT_EQ(planned.reason, c.taken ? Reason::ok : Reason::over_memory_budget);
    }
}

TEST(PlanPrepare, RefusesBombsBeforeAnythingIsMade) {
    PictureInfo picture;
    picture.width = 100000;
    picture.height = 100000;
    PreparePlan plan;
    EXPECT_EQ(plan_prepare(PrepareOptions{}, picture, &plan).reason, Reason::picture_too_large);
    picture.width = 10;
    picture.height = 10;
    PrepareOptions huge;
    huge.width = 20000;
    huge.height = 20000;
    EXPECT_EQ(plan_prepare(huge, picture, &plan).reason, Reason::panel_too_large);
}

TEST(Orientation, EveryExifValueShowsTheStoredCornerWhereItBelongs) {
    // A 3 x 2 stored picture; where does its top-left pixel (0, 0) end up when shown?
    struct Case {
        int exif;
        uint32_t shown_w, shown_h; // the shown size
        uint32_t u, v;             // where stored (0, 0) is shown
    };
    const Case cases[] = {{1, 3, 2, 0, 0}, {2, 3, 2, 2, 0}, {3, 3, 2, 2, 1}, {4, 3, 2, 0, 1},
                          {5, 2, 3, 0, 0}, {6, 2, 3, 1, 0}, {7, 2, 3, 1, 2}, {8, 2, 3, 0, 2}};
    for (const Case& c : cases) {
        const Orientation o = orientation_from_exif(c.exif);
        EXPECT_EQ(o.swap ? 2u : 3u, c.shown_w) << c.exif;
        bool found = false;
        for (uint32_t v = 0; v < c.shown_h; ++v) {
            for (uint32_t u = 0; u < c.shown_w; ++u) {
                uint32_t x = 0, y = 0;
                stored_position(o, 3, 2, u, v, &x, &y);
                if (x == 0 && y == 0) {
                    EXPECT_EQ(u, c.u) << c.exif;
                    EXPECT_EQ(v, c.v) << c.exif;
                    found = true;
                }
            }
        }
        EXPECT_TRUE(found) << c.exif;
    }
}

TEST(Orientation, TurnsComposeAsTurns) {
    auto same = [](const Orientation& a, const Orientation& b) {
        return a.swap == b.swap && a.flip_x == b.flip_x && a.flip_y == b.flip_y;
    };
    EXPECT_TRUE(
        same(compose(rotated_clockwise(90), rotated_clockwise(90)), rotated_clockwise(180)));
    EXPECT_TRUE(same(compose(rotated_clockwise(90), rotated_clockwise(270)), Orientation{}));
    EXPECT_TRUE(same(compose(orientation_from_exif(6), rotated_clockwise(270)), Orientation{}));
    EXPECT_TRUE(same(compose(mirrored(), mirrored()), Orientation{}));
    EXPECT_TRUE(same(compose(mirrored(), flipped()), rotated_clockwise(180)));
    // A quarter turn clockwise, then mirrored: the top-left corner comes back, as in EXIF 5.
    EXPECT_TRUE(same(compose(rotated_clockwise(90), mirrored()), orientation_from_exif(5)));
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrderAndNothingElse) {
    const std::vector<uint8_t> intel = {'I',  'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12,
                                        0x01, 3,   0,  1, 0, 0, 0, 6, 0, 0, 0};
    const std::vector<uint8_t> motorola = {'M',  'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01,
                                           0x12, 0,   3, 0,  0, 0, 1, 0, 8, 0, 0};
    EXPECT_EQ(exif_orientation(intel.data(), intel.size()), 6);
    EXPECT_EQ(exif_orientation(motorola.data(), motorola.size()), 8);
    // None, too short for its header, cut short, a wrong type, an out-of-range value, a far
    // offset: upright.
    EXPECT_EQ(exif_orientation(nullptr, 0), 1);
    EXPECT_EQ(exif_orientation(intel.data(), 7), 1);
    EXPECT_EQ(exif_orientation(intel.data(), intel.size() - 5), 1);
    std::vector<uint8_t> long_type = intel;
    long_type[12] = 4;
    EXPECT_EQ(exif_orientation(long_type.data(), long_type.size()), 1);
    std::vector<uint8_t> nine = intel;
    nine[18] = 9;
    EXPECT_EQ(exif_orientation(nine.data(), nine.size()), 1);
    std::vector<uint8_t> far = intel;
    far[7] = 0x7F;
    EXPECT_EQ(exif_orientation(far.data(), far.size()), 1);
    // The byte order is "II" or "MM", nothing half of each.
    for (const char* order : {"MI", "IM"}) {
        std::vector<uint8_t> mixed = motorola;
        mixed[0] = static_cast<uint8_t>(order[0]);
        mixed[1] = static_cast<uint8_t>(order[1]);
        EXPECT_EQ(exif_orientation(mixed.data(), mixed.size()), 1) << order;
    }
    // An IFD that starts one byte before the end has no room for its count: upright, and
    // nothing read past the block (a copy of exactly that size, for the sanitizers).
    std::vector<uint8_t> edge(intel.begin(), intel.begin() + 10);
    edge[4] = 9;
    edge[5] = edge[6] = edge[7] = 0;
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[edge.size()]);
    std::copy(edge.begin(), edge.end(), exact.get());
    EXPECT_EQ(exif_orientation(exact.get(), edge.size()), 1);
}

// The options' words as the manual gives them, and the values the page sends for them.
TEST(Choices, TheWordsAndValuesOfEachOption) {
    EXPECT_EQ(choice_words("fit", "|"), "contain|cover|stretch");
    EXPECT_EQ(choice_words("background", ", "), "white, black, grey");
    EXPECT_EQ(choice_words("rotate", "|"), "0|90|180|270");
    EXPECT_EQ(choice_words("dither", "|"), "auto|fs|atkinson|bayer|none|search|crisp");
    int value = -1;
    EXPECT_TRUE(choice_value("background", "gray", &value)); // taken, though not offered
    EXPECT_EQ(value, 128);
    EXPECT_TRUE(choice_value("dither", "bayer", &value));
    EXPECT_EQ(static_cast<Dither>(value), Dither::bayer);
    EXPECT_TRUE(choice_value("fit", "stretch", &value));
    EXPECT_EQ(static_cast<Fit>(value), Fit::stretch);
    EXPECT_FALSE(choice_value("dither", "floyd", &value));
    EXPECT_FALSE(choice_value("rotate", "-90", &value));
    EXPECT_FALSE(choice_value("fits", "cover", &value));
    for (const auto& [option, good, bad] : {std::tuple<const char*, int, int>{"rotate", 270, -90},
                                            {"rotate", 0, 45},
                                            {"dither", 6, 7},
                                            {"fit", 2, 3},
                                            {"background", 0, 1}}) {
        EXPECT_TRUE(choice_has_value(option, good)) << option << " " << good;
        EXPECT_FALSE(choice_has_value(option, bad)) << option << " " << bad;
    }
}

// The default dither chooses by the picture: a drawing (flat tones with sharp edges) comes out
// as crisp does, on a panel with a red layer too, and so does a drawing of grey bars enlarged
// 6 times by the fit, though its edges are smoothed into soft ramps on the panel; a photograph
// (noise over a ramp) as Floyd-Steinberg does, and so does a drawing on a panel past 2048 x 2048
// pixels, which the search would take seconds over.
TEST(Dither, TheDefaultIsCrispForADrawingAndFloydSteinbergForAPhotograph) {
    // Discs with a soft edge of one grey between the levels, on white with grey tiles.
    auto drawing = [](uint32_t x, uint32_t y) {
        const int dx = static_cast<int>(x % 64) - 32, dy = static_cast<int>(y % 64) - 32;
        const int r = dx * dx + dy * dy;
        return static_cast<uint8_t>(r < 400                      ? 0
                                    : r < 484                    ? 90
                                    : (x / 16 + y / 16) % 5 == 0 ? 128
                                                                 : 255);
    };
    uint32_t seed = 12345;
    auto photograph = [&](uint32_t x, uint32_t) {
        seed = seed * 1103515245 + 12345;
        return static_cast<uint8_t>(std::min<uint32_t>(255, x + (seed >> 16) % 40));
    };
    // Bars of two greys 52 apart, 3 pixels wide: enlarged 6 times, each edge becomes a ramp of
    // about 9 steps a pixel, whose 5 x 5 spans less than the rule's edge.
    auto bars = [](uint32_t x, uint32_t) { return static_cast<uint8_t>(x / 3 % 2 ? 180 : 128); };
    struct Case {
        const char* name;
        uint32_t w, h;
        bool drawn;
        Palette palette;
        Dither expected;
        uint32_t enlarged = 1; // the panel this many times the picture
    };
    const Case cases[] = {
        {"a drawing", 200, 120, true, Palette::grey, Dither::crisp},
        {"a photograph", 200, 120, false, Palette::grey, Dither::floyd_steinberg},
        {"a drawing with red", 200, 120, true, Palette::grey_red, Dither::crisp},
        {"a drawing enlarged 6 times", 40, 20, true, Palette::grey, Dither::crisp, 6},
        {"a drawing past 2048 x 2048", 2048, 2049, true, Palette::grey, Dither::floyd_steinberg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgba;
        for (uint32_t y = 0; y < c.h; ++y) {
            for (uint32_t x = 0; x < c.w; ++x) {
                const uint8_t v = !c.drawn         ? photograph(x, y)
                                  : c.enlarged > 1 ? bars(x, y)
                                                   : drawing(x, y);
                rgba.insert(rgba.end(), {v, v, v, 255});
            }
        }
        PictureInfo info;
        info.width = c.w;
        info.height = c.h;
        PrepareOptions options;
        options.palette = c.palette;
        options.max_memory = uint64_t{1} << 32;
        options.width = c.w * c.enlarged;
        options.height = c.h * c.enlarged;
        options.keep_before = c.enlarged > 1;
        PreparedPanel chosen, expected;
        ASSERT_TRUE(ok(prepare_whole_rgba(rgba.data(), info, options, &chosen)));
        if (c.enlarged > 1) {
            // On the panel's own pixels the smoothed bars are no drawing: the fixture needs the
            // picture's own.
            std::vector<float> light;
            for (const uint8_t b : chosen.before) {
                light.push_back(srgb_byte_to_linear()[b]);
            }
            EXPECT_FALSE(looks_drawn(light, options.width, 0, 0, options.width, options.height));
        }
        options.keep_before = false;
        options.dither = c.expected;
        ASSERT_TRUE(ok(prepare_whole_rgba(rgba.data(), info, options, &expected)));
        EXPECT_TRUE(chosen.levels == expected.levels);
        // Either choice makes a picture of its own (the big one's search is left out: seconds).
        if (c.palette == Palette::grey && c.w < 1000) {
            options.dither = c.expected == Dither::crisp ? Dither::floyd_steinberg : Dither::crisp;
            PreparedPanel other;
            ASSERT_TRUE(ok(prepare_whole_rgba(rgba.data(), info, options, &other)));
            EXPECT_FALSE(chosen.levels == other.levels);
        }
    }
}
} // namespace
