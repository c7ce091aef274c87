// The generated text: layout, packing, row order, geometry checks and write failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "bmp_builder.h"
#include "file_handle.h"
#include "grey_writer.h"
#include "reference_source.h"
#include "test_support.h"

namespace {

// Takes the picture through the whole path: BMP bytes, loader, writer. A failed load or write
// gives "", which matches none of the literal texts below.
std::string convert(const Picture& picture, const BmpLayout& layout = BmpLayout{},
                    const char* path = "in.bmp") {
    return write_to_text(load_bytes(build_bmp(picture, layout)), path);
}

// The top row has codes 0 1 3 0 0, red counting as light: 00 01 11 00 is 0x1C and the fifth pixel
// starts a new byte, 0x00. Five blacks give 0xFF, then 11 and three empty pairs, 0xC0.
TEST(GreyWriter, WorkedExampleFiveByTwo) {
    const Picture picture = make_picture(
        5, 2, {kWhite, kGrey, kBlack, kRed, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack});
    EXPECT_EQ(convert(picture), "//Source image file: \"in.bmp\"\n"
                                "#define HEIGHT_PIXELS    (2)\n"
                                "#define WIDTH_PIXELS     (5)\n"
                                "#define WIDTH_GREY_BYTES (2)\n"
                                "\n"
                                "const unsigned char Grey_2BPP[4] PROGMEM = \n"
                                "  {0x1C,0x00,\n"
                                "   0xFF,0xC0};\n");
}

TEST(GreyWriter, SingleRowEndsWithTheClosingBraceOnly) {
    // Codes 3 1 0 and an empty pair are 11 01 00 00, 0xD0. As first and last row at once, it takes
    // both braces and no comma.
    EXPECT_EQ(convert(make_picture(3, 1, {kBlack, kGrey, kRed})),
              "//Source image file: \"in.bmp\"\n"
              "#define HEIGHT_PIXELS    (1)\n"
              "#define WIDTH_PIXELS     (3)\n"
              "#define WIDTH_GREY_BYTES (1)\n"
              "\n"
              "const unsigned char Grey_2BPP[1] PROGMEM = \n"
              "  {0xD0};\n");
}

struct PackCase {
    int32_t width;
    std::vector<uint8_t> row; // expected bytes of the top row
};

TEST(GreyWriter, PacksFourPixelsPerByteLeftmostHighest) {
    // Codes 0 1 3 0 | 1 3 1 3 cut at each width; the second row (all white) checks that each
    // row starts on a new byte and that partial bytes keep their low pairs 0.
    const std::vector<Rgb> colours = {kWhite, kGrey, kBlack, kRed, kGrey, kBlack, kGrey, kBlack};
    const PackCase cases[] = {
        {1, {0x00}},       {2, {0x10}},       {3, {0x1C}},       {4, {0x1C}},
        {5, {0x1C, 0x40}}, {6, {0x1C, 0x70}}, {7, {0x1C, 0x74}}, {8, {0x1C, 0x77}},
    };
    for (const PackCase& c : cases) {
        std::vector<Rgb> pixels(colours.begin(), colours.begin() + c.width);
        // The resize appends a second row of kBlack, code 3, so its used pairs are all ones and
        // any stray bit in the unused pairs would show.
        pixels.resize(2 * static_cast<size_t>(c.width), kBlack);
        const std::string text = convert(make_picture(c.width, 2, pixels));
        std::vector<uint8_t> expected = c.row;
        for (size_t i = 0; i < c.row.size(); ++i) {
            // The number of pixels in byte i. At width 6, byte 0 holds 4 and gives 0xFF; byte 1
            // holds 6 % 4 = 2, and 0xFF << 4 cut to a byte is 0xF0. A full last byte takes the
            // first branch, so the remainder is never 0 here.
            const int used = c.width - 4 * static_cast<int>(i) >= 4 ? 4 : c.width % 4;
            expected.push_back(static_cast<uint8_t>(0xFF << (8 - 2 * used)));
        }
        EXPECT_EQ(array_values(text), expected) << "width " << c.width;
    }
}

TEST(GreyWriter, WidthOneCodesInTheTopBits) {
    // A lone pixel sits in bits 7 and 6, so codes 0, 1 and 3 become 0x00, 0x40 and 0xC0.
    const std::string text = convert(make_picture(1, 3, {kWhite, kGrey, kBlack}));
    EXPECT_NE(text.find("  {0x00,\n   0x40,\n   0xC0};\n"), std::string::npos) << text;
}

TEST(GreyWriter, MatchesThePlainWriterOnLargeAndOddPictures) {
    // Widths around the vector groups and the writer's chunks, both row orders.
    for (const int32_t width : {15, 16, 17, 33, 264, 4095, 4097, 9001}) {
        const Picture picture = make_threshold_picture(width, 7, static_cast<uint32_t>(width));
        for (const bool top_down : {false, true}) {
            BmpLayout layout;
            layout.top_down = top_down;
            // The reference is given only the picture, not the layout, so both row orders must
            // produce the same text.
            EXPECT_EQ(convert(picture, layout), reference_grey_source(picture, "in.bmp"))
                << "width " << width << (top_down ? " top-down" : "");
        }
    }
}

TEST(GreyWriter, TopDownPictureGivesTheSameTextAsBottomUp) {
    const Picture picture = make_sample_picture(37, 11);
    BmpLayout top_down;
    top_down.top_down = true;
    EXPECT_EQ(convert(picture, top_down), convert(picture));
}

TEST(GreyWriter, CommentLineCannotBreakOutOfTheComment) {
    // Each carriage return and line feed becomes its own "?", so "\r\n" gives two. Left as it was,
    // "#error x" would start a line and reach the preprocessor.
    const std::string text =
        convert(make_picture(1, 1, {kWhite}), BmpLayout{}, "a\r\n#error x\n.bmp");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "//Source image file: \"a??#error x?.bmp\"\n");
}

struct GeometryCase {
    const char* name;
    int32_t width, height;
    uint64_t pixel_bytes;
    bool accepted;
};

TEST(GreyGeometry, RefusesWhatCannotBeConvertedAndNeverOverflows) {
    // Width 5 needs 15 bytes a row, padded to 16, and the last row may go without its padding: 3
    // rows need 2 * 16 + 15 = 47 bytes, and 46 are refused. INT32_MIN is refused because its
    // magnitude does not fit an int32_t. The largest picture needs about 1.38e19 bytes, which is
    // still below UINT64_MAX, so the sum must be done in 64 bits.
    const GeometryCase cases[] = {
        {"zero width", 0, 5, 1000, false},
        {"negative width", -4, 5, 1000, false},
        {"zero height", 4, 0, 1000, false},
        {"INT32_MIN height", 4, INT32_MIN, UINT64_MAX, false},
        {"exact block without last padding", 5, 3, 16 * 2 + 15, true},
        {"one byte short", 5, 3, 16 * 2 + 14, false},
        {"top-down exact", 5, -3, 16 * 2 + 15, true},
        {"top-down one byte short", 5, -3, 16 * 2 + 14, false},
        {"largest picture, 4 GiB block", INT32_MAX, INT32_MAX, UINT32_MAX, false},
        {"largest picture, largest block", INT32_MAX, INT32_MAX, UINT64_MAX, true},
        {"largest top-down", INT32_MAX, -INT32_MAX, UINT64_MAX, true},
        {"one pixel, empty block", 1, 1, 0, false},
        {"one pixel, three bytes", 1, 1, 3, true},
    };
    for (const GeometryCase& c : cases) {
        BITMAPINFOHEADER info{};
        info.biWidth = c.width;
        info.biHeight = c.height;
        info.biBitCount = 24;
        GreyGeometry g{};
        EXPECT_EQ(grey_geometry(info, c.pixel_bytes, &g), c.accepted) << c.name;
    }
}

TEST(GreyGeometry, DerivedSizes) {
    BITMAPINFOHEADER info{};
    info.biWidth = INT32_MAX;
    info.biHeight = -INT32_MAX;
    GreyGeometry g{};
    ASSERT_TRUE(grey_geometry(info, UINT64_MAX, &g));
    EXPECT_EQ(g.width, uint32_t{INT32_MAX});
    EXPECT_EQ(g.height, uint32_t{INT32_MAX});
    EXPECT_TRUE(g.top_down);
    // 3 * 2147483647 = 6442450941 is past 32 bits, hence the `ull`; adding 3 reaches the next
    // multiple of 4.
    EXPECT_EQ(g.stride, 3ull * INT32_MAX + 3); // 3W is 1 more than a multiple of 4
    EXPECT_EQ(g.row_bytes, (uint32_t{INT32_MAX} + 3) / 4);
    EXPECT_EQ(g.array_bytes, uint64_t{g.row_bytes} * INT32_MAX);
}

// A 4 x 1 picture needs 12 bytes and the buffer has none. The position 0 afterwards shows that the
// check comes before even the comment line is written.
TEST(GreyWriter, RefusedPictureWritesNothing) {
    BITMAPINFOHEADER info{};
    info.biWidth = 4;
    info.biHeight = 1;
    PixelBuffer pixels; // empty: the row cannot be read
    FileHandle file(std::tmpfile());
    ASSERT_TRUE(file);
    EXPECT_EQ(write_grey_source(file.get(), "x", info, pixels), EINVAL);
    EXPECT_EQ(std::ftell(file.get()), 0);
}

#ifdef __linux__
TEST(GreyWriter, ReportsTheFirstFailedWrite) {
    FileHandle full(std::fopen("/dev/full", "w"));
    ASSERT_TRUE(full);
    // Without a buffer the device's ENOSPC reaches the writer during its own calls; with one, a
    // short text could fail only when the stream is flushed or closed.
    std::setvbuf(full.get(), nullptr, _IONBF, 0);
    const Loaded loaded = load_bytes(build_bmp(make_sample_picture()));
    EXPECT_EQ(write_grey_source(full.get(), "in.bmp", loaded.info, *loaded.pixels), ENOSPC);
}

struct WriteLog {
    size_t calls = 0;
    size_t largest = 0;
    size_t total = 0;
};

TEST(GreyWriter, StreamsTheTextInBoundedWrites) {
    // A picture whose text is many times the writer's buffer: the text must arrive in many
    // bounded writes while the rows are coded, not as one plane-sized block at the end.
    WriteLog log;
    // Only `write` is set, as the stream is opened for writing alone. Returning the full size
    // reports every block as accepted.
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char*, size_t size) -> ssize_t {
        auto* l = static_cast<WriteLog*>(cookie);
        ++l->calls;
        l->largest = size > l->largest ? size : l->largest;
        l->total += size;
        return static_cast<ssize_t>(size);
    };
    FileHandle sink(fopencookie(&log, "w", io));
    ASSERT_TRUE(sink);
    // With stdio's buffer off, the logged sizes are those of the writer's blocks and not of
    // stdio's.
    std::setvbuf(sink.get(), nullptr, _IONBF, 0);
    // 2000 pixels make 500 bytes a row, so 400 rows give 200,000 values of five characters each,
    // "0xNN,", and the indents and line ends take the text past 1,000,000.
    const Loaded loaded = load_bytes(build_bmp(make_threshold_picture(2000, 400, 7)));
    ASSERT_EQ(write_grey_source(sink.get(), "in.bmp", loaded.info, *loaded.pixels), 0);
    // Closing the stream hands over anything still pending before the totals are read; `log` is
    // declared first so that it outlives the stream.
    sink.reset();
    EXPECT_GT(log.total, 1000000u);
    EXPECT_LE(log.largest, 64u * 1024u);
    EXPECT_GE(log.calls, log.total / (64 * 1024));
}
#endif

} // namespace
