// Each format the preparing program reads, through its real decoder: every PNG colour type,
// every BMP layout, the EXIF orientations of a JPEG, transparency, and the refusals.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "bmp_picture.h"
#include "colour.h"
#include "decoders.h"
#include "icc_profile.h"
#include "platform.h"

using namespace bmp2grey;

namespace {

using Bytes = std::vector<uint8_t>;

// Prepared with `options`, from a file holding `file`.
Status prepare_bytes_with(const Bytes& file, const PrepareOptions& options, PreparedPanel* panel) {
    FileHandle stream(std::tmpfile());
    if (!file.empty()) {
        std::fwrite(file.data(), 1, file.size(), stream.get());
    }
    std::rewind(stream.get());
    return prepare_picture_file(stream.get(), options, panel);
}

// Prepared at its own size, undithered: each pixel becomes the level nearest it.
Status prepare_bytes(const Bytes& file, PreparedPanel* panel, uint8_t background = 255) {
    PrepareOptions options;
    options.dither = Dither::none;
    options.background = background;
    return prepare_bytes_with(file, options, panel);
}

// The panel's levels as 0 black, 1 grey, 2 white.
std::vector<uint8_t> levels_of(const PreparedPanel& panel) {
    std::vector<uint8_t> out;
    for (PanelLevel level : panel.levels) {
        out.push_back(static_cast<uint8_t>(level_index(level)));
    }
    return out;
}

// ---- PNG ----

struct PngCase {
    const char* name;
    int colour_type;
    int depth;
    bool interlaced;
    bool transparent_last; // the last pixel fully transparent (tRNS or alpha)
};

void png_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A 4 x 1 picture: white, black, sRGB grey 128, white (or transparent) in the given type.
Bytes make_png(const PngCase& c) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_to_vector, nullptr);
    png_set_IHDR(png, info, 4, 1, c.depth, c.colour_type,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const int greys[4] = {255, 0, 128, 255};
    const bool grey = (c.colour_type & PNG_COLOR_MASK_COLOR) == 0;
    const bool palette = c.colour_type == PNG_COLOR_TYPE_PALETTE;
    const bool alpha = (c.colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    if (palette) {
        png_color colours[4] = {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 255, 255}};
        png_set_PLTE(png, info, colours, c.depth == 1 ? 2 : 4);
        if (c.transparent_last) {
            png_byte trans[4] = {255, 255, 255, 0};
            png_set_tRNS(png, info, trans, 4, nullptr);
        }
    }
    png_write_info(png, info);
    if (c.depth < 8) {
        png_set_packing(png);
    }
    if (c.depth == 16) {
        png_set_swap(png); // our samples below are in host order
    }
    // One sample per channel, in 16 bits, scaled for the depth.
    std::vector<uint16_t> samples;
    const int max = (1 << c.depth) - 1;
    for (int x = 0; x < 4; ++x) {
        const bool clear = c.transparent_last && x == 3;
        if (palette) {
            samples.push_back(static_cast<uint16_t>(clear ? 3 : (x == 3 ? 0 : x)));
            continue;
        }
        // 128 of 255 at lower depths is the nearest step; the level stays grey.
        const int value = (greys[x] * max + 127) / 255;
        const int channels = grey ? 1 : 3;
        for (int i = 0; i < channels; ++i) {
            samples.push_back(static_cast<uint16_t>(value));
        }
        if (alpha) {
            samples.push_back(static_cast<uint16_t>(clear ? 0 : max));
        }
    }
    std::vector<png_byte> row;
    for (uint16_t s : samples) {
        if (c.depth == 16) {
            row.push_back(static_cast<png_byte>(s & 0xFF));
            row.push_back(static_cast<png_byte>(s >> 8));
        } else {
            row.push_back(static_cast<png_byte>(s));
        }
    }
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PreparePng, EveryColourTypeAndDepthGivesTheSameLevels) {
    const PngCase cases[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, true},
        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, true},
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8, false, true},
        {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, false, true},
        {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
        {"RGB 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"RGBA 8 interlaced", PNG_COLOR_TYPE_RGBA, 8, true, true},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = make_png(c);
        for (const uint8_t background : {uint8_t{255}, uint8_t{0}}) {
            PreparedPanel panel;
            ASSERT_TRUE(ok(prepare_bytes(png, &panel, background)))
                << status_text(prepare_bytes(png, &panel, background));
            ASSERT_EQ(panel.width, 4u);
            ASSERT_EQ(panel.height, 1u);
            // Grey 2 bits has no 128: its step nearest is 170, still nearest the grey level.
            const uint8_t last = c.transparent_last ? (background == 255 ? 2 : 0) : 2;
            EXPECT_EQ(levels_of(panel), (std::vector<uint8_t>{2, 0, 1, last}));
        }
    }
}

// ---- JPEG ----

// A 16 x 8 JPEG, black in its top-left 8 x 8 block and white elsewhere, with an EXIF
// orientation tag when `exif` is not 0.
Bytes make_jpeg(int exif) {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (exif != 0) {
        const uint8_t app1[] = {'E', 'x',  'i',  'f', 0,
                                0,   'I',  'I',  42,  0,
                                8,   0,    0,    0,   1,
                                0,   0x12, 0x01, 3,   0,
                                1,   0,    0,    0,   static_cast<uint8_t>(exif),
                                0,   0,    0,    0,   0,
                                0,   0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1, sizeof app1);
    }
    for (int y = 0; y < 8; ++y) {
        uint8_t row[16 * 3];
        for (int x = 0; x < 16; ++x) {
            const uint8_t v = x < 8 ? 0 : 255;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

TEST(PrepareJpeg, EveryExifOrientationComesOutUpright) {
    // Where the black block lands when shown: its shown corner (0 or 1 in each direction).
    struct Case {
        int exif;
        uint32_t width, height; // shown
        bool right, bottom;     // the block's corner
    };
    const Case cases[] = {
        {0, 16, 8, false, false}, {1, 16, 8, false, false}, {2, 16, 8, true, false},
        {3, 16, 8, true, true},   {4, 16, 8, false, true},  {5, 8, 16, false, false},
        {6, 8, 16, true, false},  {7, 8, 16, true, true},   {8, 8, 16, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exif);
        PreparedPanel panel;
        ASSERT_TRUE(ok(prepare_bytes(make_jpeg(c.exif), &panel)));
        ASSERT_EQ(panel.width, c.width);
        ASSERT_EQ(panel.height, c.height);
        auto code_at = [&](uint32_t x, uint32_t y) {
            return levels_of(panel)[y * panel.width + x];
        };
        const uint32_t bx = c.right ? c.width - 2 : 1, by = c.bottom ? c.height - 2 : 1;
        const uint32_t ox = c.right ? 1 : c.width - 2, oy = c.bottom ? 1 : c.height - 2;
        EXPECT_EQ(code_at(bx, by), 0) << "the black block's corner";
        EXPECT_EQ(code_at(ox, oy), 2) << "the opposite corner";
    }
}

// The crop is an area of the picture as a viewer shows it: of the upright picture, before
// --rotate. The EXIF-6 JPEG is shown 8 x 16, its top half black, its bottom half white.
TEST(PrepareJpeg, ACropIsTakenFromThePictureAsItIsShown) {
    struct Case {
        uint32_t crop[4];
        int rotate;
        uint32_t width, height;    // the panel, at its own size
        std::vector<uint8_t> rows; // each row's level, top first (the rows are flat)
    };
    const Case cases[] = {
        {{0, 0, 8, 8}, 0, 8, 8, std::vector<uint8_t>(8, 0)},
        {{0, 8, 8, 8}, 0, 8, 8, std::vector<uint8_t>(8, 2)},
        {{2, 4, 4, 8}, 0, 4, 8, {0, 0, 0, 0, 2, 2, 2, 2}},
        // Turned after the crop: the 4 x 8 area lies on its side, black on the right.
        {{2, 4, 4, 8}, 90, 8, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.crop[0] << "," << c.crop[1] << "," << c.crop[2] << ","
                                        << c.crop[3] << " turned " << c.rotate);
        PrepareOptions options;
        options.dither = Dither::none;
        std::copy(c.crop, c.crop + 4, options.crop);
        options.rotate = c.rotate;
        PreparedPanel panel;
        ASSERT_TRUE(ok(prepare_bytes_with(make_jpeg(6), options, &panel)));
        ASSERT_EQ(panel.width, c.width);
        ASSERT_EQ(panel.height, c.height);
        const std::vector<uint8_t> levels = levels_of(panel);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                const uint8_t wanted = c.rows.empty() ? (x >= 4 ? 0 : 2) : c.rows[y];
                ASSERT_EQ(levels[y * c.width + x], wanted) << x << "," << y;
            }
        }
    }
    // Past the shown picture, though inside the stored one (16 x 8): refused, naming both.
    PrepareOptions options;
    const uint32_t wide[4] = {0, 0, 16, 8};
    std::copy(wide, wide + 4, options.crop);
    PreparedPanel panel;
    const Status refused = prepare_bytes_with(make_jpeg(6), options, &panel);
    EXPECT_EQ(refused.reason, Reason::crop_outside_picture);
    EXPECT_EQ(status_text(refused), "the crop 0,0,16,8 reaches past the picture, which is 8 x 16 "
                                    "pixels as a viewer shows it; give an area within it");
}

// ---- BMP ----

Bytes le(uint32_t v, int bytes) {
    Bytes out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return out;
}

// A BMP of `width` x `height` with the given info-header size, bit count, compression,
// extra bytes after the header (masks, palette) and pixel bytes.
Bytes make_bmp(int32_t width, int32_t height, uint32_t header, uint16_t bits, uint32_t compression,
               const Bytes& extra, const Bytes& pixels, const Bytes& header_tail = {}) {
    Bytes info;
    auto add = [&](const Bytes& b) { info.insert(info.end(), b.begin(), b.end()); };
    add(le(header, 4));
    add(le(static_cast<uint32_t>(width), 4));
    add(le(static_cast<uint32_t>(height), 4));
    add(le(1, 2));
    add(le(bits, 2));
    add(le(compression, 4));
    add(le(static_cast<uint32_t>(pixels.size()), 4));
    add(le(2835, 4));
    add(le(2835, 4));
    add(le(0, 4));
    add(le(0, 4));
    add(header_tail);
    info.resize(header, 0);
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + extra.size());
    Bytes file = {'B', 'M'};
    auto put = [&](const Bytes& b) { file.insert(file.end(), b.begin(), b.end()); };
    put(le(offset + static_cast<uint32_t>(pixels.size()), 4));
    put(le(0, 4));
    put(le(offset, 4));
    put(info);
    put(extra);
    put(pixels);
    return file;
}

// Palette: white, black, grey 128 (B, G, R, 0 each).
const Bytes kPalette = {255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0};

TEST(PrepareBmp, EveryDepthAndLayoutTheReaderTakes) {
    // 3 x 2 pictures whose rows from the top are white, black, grey / grey, white, black.
    const std::vector<uint8_t> expected = {2, 0, 1, 1, 2, 0};
    const Bytes v5_alpha_masks = [] {
        Bytes tail = le(0x00FF0000, 4);
        for (uint32_t m : {0x0000FF00u, 0x000000FFu, 0xFF000000u}) {
            Bytes b = le(m, 4);
            tail.insert(tail.end(), b.begin(), b.end());
        }
        return tail;
    }();
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"24 bits",
         make_bmp(3, 2, 40, 24, 0, {}, {128, 128, 128, 255, 255, 255, 0,   0,   0,   0, 0, 0, //
                                        255, 255, 255, 0,   0,   0,   128, 128, 128, 0, 0, 0})},
        {"24 bits top-down",
         make_bmp(3, -2, 40, 24, 0, {}, {255, 255, 255, 0,   0,   0,   128, 128, 128, 0, 0, 0, //
                                         128, 128, 128, 255, 255, 255, 0,   0,   0,   0, 0, 0})},
        {"8 bits", make_bmp(3, 2, 40, 8, 0, kPalette, {2, 0, 1, 0, 0, 1, 2, 0})},
        {"4 bits", make_bmp(3, 2, 40, 4, 0, kPalette, {0x20, 0x10, 0, 0, 0x01, 0x20, 0, 0})},
        {"1 bit (white and black only)",
         make_bmp(3, 2, 40, 1, 0, Bytes(kPalette.begin(), kPalette.begin() + 8),
                  {0x40, 0, 0, 0, 0x40, 0, 0, 0})},
        {"16 bits 5-5-5",
         make_bmp(3, 2, 40, 16, 0, {},
                  {0x10, 0x42, 0xFF, 0x7F, 0, 0, 0, 0, 0xFF, 0x7F, 0, 0, 0x10, 0x42, 0, 0})},
        {"16 bits 5-6-5 bit masks",
         make_bmp(3, 2, 40, 16, 3,
                  [] {
                      Bytes m = le(0xF800, 4), g = le(0x07E0, 4), b = le(0x001F, 4);
                      m.insert(m.end(), g.begin(), g.end());
                      m.insert(m.end(), b.begin(), b.end());
                      return m;
                  }(),
                  {0x10, 0x84, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x10, 0x84, 0, 0})},
        {"32 bits, fourth byte unused",
         make_bmp(3, 2, 40, 32, 0, {}, {128, 128, 128, 0, 255, 255, 255, 0, 0,   0,   0,   0,
                                        255, 255, 255, 0, 0,   0,   0,   0, 128, 128, 128, 0})},
        {"32 bits, V5 header with an alpha mask",
         make_bmp(3, 2, 124, 32, 3, {},
                  {128, 128, 128, 255, 255, 255, 255, 255, 0,   0,   0,   255,
                   255, 255, 255, 255, 0,   0,   0,   255, 128, 128, 128, 255},
                  v5_alpha_masks)},
        {"RLE8",
         make_bmp(3, 2, 40, 8, 1, kPalette, {1, 2, 1, 0, 1, 1, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1})},
        {"RLE4", make_bmp(3, 2, 40, 4, 2, kPalette,
                          {1, 0x20, 1, 0x00, 1, 0x10, 0, 0, 0, 3, 0x01, 0x20, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedPanel panel;
        const Status status = prepare_bytes(c.file, &panel);
        ASSERT_TRUE(ok(status)) << status_text(status);
        ASSERT_EQ(panel.width, 3u);
        ASSERT_EQ(panel.height, 2u);
        if (std::string(c.name).rfind("1 bit", 0) == 0) {
            EXPECT_EQ(levels_of(panel), (std::vector<uint8_t>{2, 0, 2, 2, 0, 2}));
        } else {
            EXPECT_EQ(levels_of(panel), expected);
        }
    }
}

// A 16-bit 565 pixel's channels, each scaled to 0..255 and rounded to the nearest: red 16
// of 31 is 131.6, so 132; green 33 of 63 is 133.6, so 134; blue 1 of 31 is 8.2, so 8.
TEST(PrepareBmp, SixteenBitChannelsAreRoundedToTheNearest) {
    const uint16_t pixel = 16 << 11 | 33 << 5 | 1;
    const Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    const Bytes file =
        make_bmp(1, 1, 40, 16, 3, masks, {static_cast<uint8_t>(pixel), pixel >> 8, 0, 0});
    FileHandle stream = open_memory_stream(file.data(), file.size());
    ASSERT_TRUE(stream);
    BmpPicture picture;
    ASSERT_TRUE(ok(read_bmp_picture(stream.get(), PrepareOptions{}, &picture)));
    uint8_t rgba[4] = {};
    bmp_picture_row(picture, 0, rgba);
    EXPECT_EQ(rgba[0], 132);
    EXPECT_EQ(rgba[1], 134);
    EXPECT_EQ(rgba[2], 8);
    EXPECT_EQ(rgba[3], 255);
}

// The panel before the dither (the page's slider compares it with the levels): at the
// picture's own size, with no tone, each pixel's own sRGB grey, rounded.
TEST(PrepareBmp, ThePanelBeforeTheDitherIsThePicturesOwnGreys) {
    Picture picture;
    picture.width = 6;
    picture.height = 1;
    for (uint8_t grey : {37, 0, 1, 128, 254, 255}) {
        picture.pixels.push_back({grey, grey, grey});
    }
    const Bytes file = build_bmp(picture);
    FileHandle stream = open_memory_stream(file.data(), file.size());
    ASSERT_TRUE(stream);
    PrepareOptions options;
    options.keep_before = true;
    PreparedPanel panel;
    ASSERT_TRUE(ok(prepare_picture_file(stream.get(), options, &panel)));
    EXPECT_EQ(panel.before, (std::vector<uint8_t>{37, 0, 1, 128, 254, 255}));
}

// Past the side asked for, the panel before the dither is the mean of each whole-number box of
// its greys that brings it within, the last box holding what is left; within it, whole.
TEST(PrepareBmp, ThePanelBeforeTheDitherPastASideIsTheMeanOfEachBox) {
    Picture picture;
    picture.width = 5;
    picture.height = 1;
    for (uint8_t grey : {0, 255, 255, 30, 90}) {
        picture.pixels.push_back({grey, grey, grey});
    }
    const Bytes file = build_bmp(picture);
    const struct {
        uint32_t side;
        std::vector<uint8_t> before;
    } cases[] = {{2, {170, 60}},
                 {4, {128, 143, 90}},
                 {5, {0, 255, 255, 30, 90}},
                 {0, {0, 255, 255, 30, 90}}};
    for (const auto& c : cases) {
        FileHandle stream = open_memory_stream(file.data(), file.size());
        ASSERT_TRUE(stream);
        PrepareOptions options;
        options.keep_before = true;
        options.keep_before_side = c.side;
        PreparedPanel panel;
        ASSERT_TRUE(ok(prepare_picture_file(stream.get(), options, &panel)));
        EXPECT_EQ(panel.before, c.before) << "side " << c.side;
        EXPECT_TRUE(panel.shown.rgba.empty()) << "not asked for";
    }
}

// The picture as a viewer shows it, small: each box's mean of every channel (alpha too),
// rounded, then turned as its EXIF says (6: a quarter clockwise, the stored left column on
// top); its own size upright beside it.
TEST(PrepareBmp, ThePictureAsShownIsTheMeanOfEachBoxTurnedUpright) {
    const std::vector<uint8_t> rgba = {10, 20, 30, 255, 30, 40, 50, 255, 200, 0, 0, 255,
                                       50, 60, 70, 255, 70, 80, 90, 255, 100, 0, 0, 128};
    const struct {
        int exif;
        uint32_t side, width, height, upright_width, upright_height;
        std::vector<uint8_t> shown;
    } cases[] = {
        {6, 2, 1, 2, 2, 3, {40, 50, 60, 255, 150, 0, 0, 192}},
        {1, 2, 2, 1, 3, 2, {40, 50, 60, 255, 150, 0, 0, 192}},
        {3, 2, 2, 1, 3, 2, {150, 0, 0, 192, 40, 50, 60, 255}},
        {1, 3, 3, 2, 3, 2, rgba},
        // One box of 3 x 3 over the 3 x 2 picture: its last band ends with the picture.
        {1, 1, 1, 1, 3, 2, {77, 33, 40, 234}},
    };
    for (const auto& c : cases) {
        PictureInfo info;
        info.width = 3;
        info.height = 2;
        info.has_alpha = true;
        info.exif_orientation = c.exif;
        PrepareOptions options;
        options.keep_shown = c.side;
        PreparedPanel panel;
        ASSERT_TRUE(ok(prepare_whole_rgba(rgba.data(), info, options, &panel)));
        EXPECT_EQ(panel.shown.width, c.width) << "exif " << c.exif << " side " << c.side;
        EXPECT_EQ(panel.shown.height, c.height) << "exif " << c.exif << " side " << c.side;
        EXPECT_EQ(panel.shown.upright_width, c.upright_width);
        EXPECT_EQ(panel.shown.upright_height, c.upright_height);
        EXPECT_EQ(panel.shown.rgba, c.shown) << "exif " << c.exif << " side " << c.side;
    }
    // Cropped to its top row, the panel needs no more rows; the picture as shown is still made
    // of them all.
    PictureInfo info;
    info.width = 3;
    info.height = 2;
    info.has_alpha = true;
    PrepareOptions options;
    options.keep_shown = 2;
    options.crop[2] = 3;
    options.crop[3] = 1;
    PreparedPanel panel;
    ASSERT_TRUE(ok(prepare_whole_rgba(rgba.data(), info, options, &panel)));
    EXPECT_EQ(panel.height, 1u);
    EXPECT_EQ(panel.shown.rgba, (std::vector<uint8_t>{40, 50, 60, 255, 150, 0, 0, 192}));
}

// A picture tagged with sRGB's profile is sRGB already and is decoded without a transform;
// every profile that means other colours, or would be used through a table, is transformed.
// Published sRGB profiles differ in their last digits, so the near ones count as sRGB.
TEST(ColourProfiles, SrgbItselfIsLeftAloneAndEveryOtherProfileTransformed) {
    struct Case {
        const char* name;
        Bytes profile;
        bool srgb;
    };
    std::vector<Case> cases = {
        {"Little CMS's sRGB", srgb_profile(), true},
        {"sRGB's primaries and parametric curve", rgb_profile(0, 0), true},
        {"red's x 0.0003 off", rgb_profile(0.0003, 0), true},
        {"red's x 0.01 off", rgb_profile(0.01, 0), false},
        {"red's x 0.003 off", rgb_profile(0.003, 0), false},
        {"sRGB's primaries, gamma 2.2", rgb_profile(0, 2.2), false},
        {"sRGB's primaries, gamma 2.4 without the foot", rgb_profile(0, 2.4), false},
        {"sRGB with a lookup table", srgb_profile_with_table(), false},
        {"Adobe RGB", adobe_rgb_profile(), false},
    };
    // Debian's Ghostscript ships a version 2 sRGB profile of its own, as cameras embed them.
    FileHandle ghostscript = open_path("/usr/share/color/icc/ghostscript/srgb.icc", "rb");
    if (ghostscript) {
        Bytes bytes;
        for (int c; (c = std::fgetc(ghostscript.get())) != EOF;) {
            bytes.push_back(static_cast<uint8_t>(c));
        }
        cases.push_back({"Ghostscript's sRGB", bytes, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourTransform transform;
        ASSERT_TRUE(
            ok(colour_from_icc(c.profile.data(), c.profile.size(), SampleKind::rgba, &transform)));
        EXPECT_EQ(transform.handle == nullptr, c.srgb);
    }
}

TEST(PrepareRefusals, DamagedBombsAndNonPicturesAreRefusedNamingWhy) {
    const Bytes png = make_png({"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false});
    Bytes bomb = png; // IHDR says 100000 x 100000 (the CRC is not what libpng checks first)
    const Bytes big = {0, 1, 0x86, 0xA0};
    std::copy(big.begin(), big.end(), bomb.begin() + 16);
    std::copy(big.begin(), big.end(), bomb.begin() + 20);
    struct Case {
        const char* name;
        Bytes file;
        Reason reason;
    };
    const Case cases[] = {
        {"a PNG cut in half", Bytes(png.begin(), png.begin() + png.size() / 2),
         Reason::input_damaged},
        {"a JPEG cut short",
         [] {
             Bytes j = make_jpeg(0);
             j.resize(j.size() / 2);
             return j;
         }(),
         Reason::input_damaged},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, Reason::input_not_a_picture},
        {"empty", Bytes{}, Reason::input_not_a_picture},
        {"a BMP with its pixels cut off", make_bmp(3, 2, 40, 24, 0, {}, Bytes(5, 0)),
         Reason::pixel_data_short},
        {"a BMP of 8 bits with no palette", make_bmp(3, 2, 40, 8, 0, {}, Bytes(8, 0)),
         Reason::bmp_layout_unsupported},
        {"a BMP holding a JPEG", make_bmp(3, 2, 40, 24, 4, {}, Bytes(20, 0)),
         Reason::bmp_layout_unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedPanel panel;
        EXPECT_EQ(prepare_bytes(c.file, &panel).reason, c.reason);
    }
    // Layouts the BMP format does not allow, each named: run-length codes on another depth,
    // bit masks on a depth that has none, masks cut short.
    struct Layout {
        Bytes file;
        const char* words;
    };
    const Layout layouts[] = {
        {make_bmp(3, 2, 40, 16, 1, {}, Bytes(12, 0)), "RLE8 on a picture of other than 8 bits"},
        {make_bmp(3, 2, 40, 32, 1, {}, Bytes(24, 0)), "RLE8 on a picture of other than 8 bits"},
        {make_bmp(3, 2, 40, 8, 2, kPalette, Bytes(8, 0)), "RLE4 on a picture of other than 4 bits"},
        {make_bmp(3, 2, 40, 24, 3, Bytes(12, 0), Bytes(24, 0)),
         "bit masks on a picture of neither 16 nor 32 bits"},
        {make_bmp(3, 2, 40, 16, 3, Bytes(8, 0), Bytes(16, 0)), "bit masks cut short"},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.words);
        PreparedPanel refused_panel;
        const Status status = prepare_bytes(l.file, &refused_panel);
        EXPECT_EQ(status.reason, Reason::bmp_layout_unsupported);
        EXPECT_EQ(status.message, l.words);
    }
    PreparedPanel panel;
    const Status refused = prepare_bytes(bomb, &panel);
    EXPECT_TRUE(refused.reason == Reason::picture_too_large ||
                refused.reason == Reason::input_damaged)
        << status_text(refused);
}

} // namespace
