// The generated text: layout, packing, row order, the comment line and write failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "bmp_builder.h"
#include "failing_stream.h"
#include "grey_source.h"
#include "memory_io.h"
#include "reference_source.h"

using namespace bmp2grey;

namespace {

// Pictures are built as BMP bytes, loaded and written back as C source text, which is compared
// with literal text or with a plain reference writer. Further tests hand the writer and
// close_output a stream that fails on demand and check the reason and errno that come back. The
// path matters only for the comment line, so tests that compare the whole text must use the same
// one on both sides.
std::string convert(const Picture& picture, const BmpLayout& layout = BmpLayout{},
                    const char* path = "in.bmp") {
    return write_to_text(load_bytes(build_bmp(picture, layout)), path);
}

TEST(GreyWriter, WorkedExampleFiveByTwo) {
    const Picture picture = make_picture(
        5, 2, {kWhite, kGrey, kBlack, kRed, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack});
    // Top row codes 0 1 3 0 pack to 00 01 11 00, 0x1C, and the fifth pixel, white, gives 0x00. The
    // black row gives 0xFF, then a single 11 in the top bits, 0xC0.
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
    // Codes 3 1 0 give 11 01 00 and an unused low pair 00, hence 0xD0. With one row there is no
    // line that ends in a comma.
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
    // Width 7, for example, leaves codes 1 3 1 for the second byte: 01 11 01 00 is 0x74.
    const PackCase cases[] = {
        {1, {0x00}},       {2, {0x10}},       {3, {0x1C}},       {4, {0x1C}},
        {5, {0x1C, 0x40}}, {6, {0x1C, 0x70}}, {7, {0x1C, 0x74}}, {8, {0x1C, 0x77}},
    };
    for (const PackCase& c : cases) {
        std::vector<Rgb> pixels(colours.begin(), colours.begin() + c.width);
        // The fill adds a bottom row of black pixels, code 3, so its used pairs are all ones and a
        // stray bit in an unused pair would show.
        pixels.resize(2 * static_cast<size_t>(c.width), kBlack);
        const std::string text = convert(make_picture(c.width, 2, pixels));
        std::vector<uint8_t> expected = c.row;
        for (size_t i = 0; i < c.row.size(); ++i) {
            // Counts the pixels in byte i: a full four, or the remainder in the last byte. At
            // width 5, byte 0 has 4 and byte 1 has 5 % 4 = 1.
            const int used = c.width - 4 * static_cast<int>(i) >= 4 ? 4 : c.width % 4;
            // Shifting out the unused pairs leaves ones only in the used ones: one pixel gives
            // 0xFF << 6, cut to 0xC0 by the cast, and four give 0xFF.
            expected.push_back(static_cast<uint8_t>(0xFF << (8 - 2 * used)));
        }
        EXPECT_EQ(array_values(text), expected) << "width " << c.width;
    }
}

TEST(GreyWriter, WidthOneCodesInTheTopBits) {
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
            // The reference is made from the picture, not from the BMP, so both row orders must
            // come out as the same text, top row first.
            EXPECT_EQ(convert(picture, layout), reference_grey_source(picture, "in.bmp"))
                << "width " << width << (top_down ? " top-down" : "");
        }
    }
}

TEST(GreyWriter, CommentLineCannotBreakOutOfTheComment) {
    const std::string text =
        convert(make_picture(1, 1, {kWhite}), BmpLayout{}, "a\r\n#error x\n.bmp");
    // Cutting at the first line break shows whether one from the path got through: the line would
    // then end early, and #error would start a line of its own.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "//Source image file: \"a??#error x?.bmp\"\n");
}

TEST(GreyWriter, ReportsTheFirstFailedWriteWithItsErrno) {
    struct Case {
        const char* name;
        size_t room;
        int error;
        int reported;
    };
    // The 600 x 200 picture packs to 150 x 200 = 30000 bytes, at least 150000 characters of text,
    // so room for 70000 runs out in the middle of the array. The last case sets no errno and must
    // still be reported as a failure, with EIO.
    const Case cases[] = {
        {"disk full at once", 0, ENOSPC, ENOSPC},
        {"disk full part way", 70000, ENOSPC, ENOSPC},
        {"file too large", 100, EFBIG, EFBIG},
        {"no errno from the system: EIO", 0, 0, EIO},
    };
    const Loaded loaded = load_bytes(build_bmp(make_threshold_picture(600, 200, 3)));
    GreyGeometry geometry{};
    ASSERT_TRUE(ok(check_picture(loaded.info, loaded.pixels.size, &geometry)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingSink sink{c.room, c.error, 0};
        FileHandle out = failing_sink_stream(&sink);
        ASSERT_TRUE(out);
        const Status status = write_grey_source(out.get(), "in.bmp", geometry, loaded.pixels);
        EXPECT_EQ(status.reason, Reason::output_write_failed);
        EXPECT_EQ(status.sys_error, c.reported);
    }
}

TEST(CloseOutput, ReportsTheWritesFailureFirstThenTheClosesAndClosesEitherWay) {
    struct Case {
        const char* name;
        Status written;
        int close_error;
        Reason reason;
        int reported;
    };
    // Nothing is written to the stream here, so the outcome depends only on the status passed in
    // and on the error the close gives. When both fail, the earlier failure is kept, as it names
    // the cause.
    const Case cases[] = {
        {"both fine", Status{}, 0, Reason::ok, 0},
        {"the close fails", Status{}, EDQUOT, Reason::output_close_failed, EDQUOT},
        {"the write failed, the close is fine", system_failure(Reason::output_write_failed, ENOSPC),
         0, Reason::output_write_failed, ENOSPC},
        {"both fail: the write's reason stands",
         system_failure(Reason::output_write_failed, ENOSPC), EIO, Reason::output_write_failed,
         ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingSink sink;
        sink.close_error = c.close_error;
        FileHandle out = failing_sink_stream(&sink);
        ASSERT_TRUE(out);
        // The handle is moved in, so close_output owns the stream from here on and the test must
        // not use it again.
        const Status status = close_output(std::move(out), c.written);
        EXPECT_EQ(status.reason, c.reason);
        EXPECT_EQ(status.sys_error, c.reported);
    }
}

TEST(GreyWriter, PictureInHugePagesWritesThePlainText) {
    // 1100 x 700 is 2.3 MB of pixels: the loader's block takes the huge-page path.
    const Picture picture = make_threshold_picture(1100, 700, 5);
    // Rows of 3300 bytes need no padding, so the pixels take 2310000 bytes, above the 2097152 of
    // one huge page. A picture shrunk below that would no longer test this path.
    EXPECT_EQ(convert(picture), reference_grey_source(picture, "in.bmp"));
}

} // namespace
