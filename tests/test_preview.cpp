// bmp2grey-preview: generated sources back to PNG, and strict refusal of anything else.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "bmp_builder.h"
#include "grey_pack.h"
#include "reference_source.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to nothing both come back as "", so the two checks in SetUp catch
// either.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct GreyImage {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// `ok` stays false unless the file opens, is stored as plain grey and is read to its end, so
// callers test it before looking at the size or the pixels.
GreyImage decode_png(const std::string& path) {
    GreyImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return image;
    }
    // The stored format has to be noted before the next line overwrites it. Setting `format` asks
    // libpng to convert, so without this check a PNG with colour, alpha or 16-bit samples would be
    // turned into grey and pass.
    const bool grey_8bit = png.format == PNG_FORMAT_GRAY;
    png.format = PNG_FORMAT_GRAY;
    image.width = png.width;
    image.height = png.height;
    // PNG_IMAGE_SIZE depends on `format`, so it comes after the assignment above. The row stride 0
    // given below means rows without padding, which puts pixel x, y at y * width + x.
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    image.ok = grey_8bit && png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr);
    png_image_free(&png);
    return image;
}

class Preview : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(env("BMP2GREY_TOOL").empty());
        ASSERT_FALSE(env("BMP2GREY_PREVIEW").empty());
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and
        // afterwards it holds the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-preview-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    // The child runs in `dir_` and gets bare file names, so its messages can be compared without
    // knowing the temporary folder.
    ToolRun preview(const std::string& source, const std::string& png) const {
        return run_program({env("BMP2GREY_PREVIEW"), source, png}, dir_);
    }
    std::string dir_;
};

// The expected levels come from the original picture through classify_pixel, not from the
// generated source, so a mistake in either the converter or the preview shows up.
TEST_F(Preview, RoundTripShowsEveryPixelsLevel) {
    struct Case {
        const char* name;
        Picture picture;
        bool top_down;
    };
    // The widths 1, 5, 7, 37 and 50 leave 1, 1, 3, 1 and 2 pixels in a row's last byte, so every
    // partly filled byte is covered.
    const Case cases[] = {
        {"sample", make_sample_picture(), false},
        {"one pixel wide", make_threshold_picture(1, 9, 3), false},
        {"width 5", make_threshold_picture(5, 4, 4), false},
        {"width 7, top-down", make_threshold_picture(7, 6, 5), true},
        {"odd sizes", make_threshold_picture(37, 23, 6), false},
        {"one row", make_threshold_picture(50, 1, 7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout;
        layout.top_down = c.top_down;
        ASSERT_TRUE(write_file(path("in.bmp"), build_bmp(c.picture, layout)));
        ASSERT_EQ(run_program({env("BMP2GREY_TOOL"), "in.bmp", "in.c"}, dir_).status, 0);
        const ToolRun r = preview("in.c", "in.png");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        const GreyImage image = decode_png(path("in.png"));
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, static_cast<uint32_t>(c.picture.width));
        ASSERT_EQ(image.height, static_cast<uint32_t>(c.picture.height));
        for (int32_t y = 0; y < c.picture.height; ++y) {
            for (int32_t x = 0; x < c.picture.width; ++x) {
                const Rgb p = c.picture.at(x, y);
                const int code = classify_pixel(p.red, p.green, p.blue);
                // Code 0 is shown as 255, code 1 as 128 and the remaining code as 0.
                const int expected = code == 0 ? 255 : code == 1 ? 128 : 0;
                // A fatal assertion stops at the first wrong pixel; otherwise one shifted row
                // would print a failure for each of its pixels.
                ASSERT_EQ(image.pixels[static_cast<size_t>(y) * image.width + x], expected)
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(Preview, AcceptsCrLfLineEnds) {
    std::string text = reference_grey_source(make_threshold_picture(9, 3, 8), "in.bmp");
    std::string crlf;
    for (char c : text) {
        // Only the line ends differ from the reference text, so a refusal can only come from the
        // added carriage returns.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    ASSERT_TRUE(write_file(path("crlf.c"), std::vector<uint8_t>(crlf.begin(), crlf.end())));
    EXPECT_EQ(preview("crlf.c", "crlf.png").status, 0);
    EXPECT_TRUE(decode_png(path("crlf.png")).ok);
}

// A 6 x 2 picture: WIDTH_GREY_BYTES 2, array of 4, second byte of each row holds 2 pixels.
std::string valid_text() {
    // The first row is 0x1C = 00 01 11 00 and 0x70 = 01 11 00 00: codes 0 1 3 0 1 3, then two
    // unused pairs that are 0. The second row is six pixels of code 3, which gives 0xFF and 0xF0.
    return "//Source image file: \"in.bmp\"\n"
           "#define HEIGHT_PIXELS    (2)\n"
           "#define WIDTH_PIXELS     (6)\n"
           "#define WIDTH_GREY_BYTES (2)\n"
           "\n"
           "const unsigned char Grey_2BPP[4] PROGMEM = \n"
           "  {0x1C,0x70,\n"
           "   0xFF,0xF0};\n";
}

// Changes the first occurrence only. `from` must be in the text: if it is not, `replace` throws on
// the position npos, so a case that no longer matches valid_text() fails instead of testing
// unchanged text.
std::string replaced(const std::string& from, const std::string& to) {
    std::string text = valid_text();
    const size_t at = text.find(from);
    text.replace(at, from.size(), to);
    return text;
}

TEST_F(Preview, RefusesMalformedSourcesNamingTheLine) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"no comment line", replaced("//Source image file: \"in.bmp\"\n", ""), 1, "comment"},
        {"height macro missing", replaced("#define HEIGHT_PIXELS    (2)\n", "\n"), 2,
         "HEIGHT_PIXELS"},
        {"width not a number", replaced("(6)", "(six)"), 3, "WIDTH_PIXELS"},
        {"width 0", replaced("(6)", "(0)"), 3, "WIDTH_PIXELS"},
        {"grey bytes inconsistent", replaced("WIDTH_GREY_BYTES (2)", "WIDTH_GREY_BYTES (3)"), 4,
         "needs 2"},
        {"array length inconsistent", replaced("Grey_2BPP[4]", "Grey_2BPP[6]"), 6, "array length"},
        {"declaration mangled", replaced("PROGMEM", "DATA"), 6, "Grey_2BPP"},
        {"fewer rows than declared", replaced(",\n   0xFF,0xF0};", "};"), 7, "expected \",\""},
        {"more rows than declared", replaced("0xF0};", "0xF0,\n   0x00,0x00};"), 8, "\"};\""},
        {"array cut short", replaced(",\n   0xFF,0xF0};\n", ",\n"), 8, "ends after 2 of 4"},
        {"value not a byte", replaced("0x70", "0x170"), 7, "not a byte"},
        {"value not hexadecimal", replaced("0x70", "0xG0"), 7, "not a byte"},
        {"level code 2", replaced("0x1C", "0x2C"), 7, "code 2"},
        {"padding not 0", replaced("0x70", "0x71"), 7, "not 0"},
        {"row too short", replaced("  {0x1C,0x70,", "  {0x1C,"), 7, "not a byte"},
        {"row too long", replaced("0xFF,0xF0};", "0xFF,0xF0,0x00};"), 8, "\"};\""},
        {"text after the array", valid_text() + "int x;\n", 9, "after the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(path("bad.c"), std::vector<uint8_t>(c.text.begin(), c.text.end())));
        const ToolRun r = preview("bad.c", "bad.png");
        EXPECT_EQ(r.status, 1);
        const std::string where = "bmp2grey-preview: bad.c:" + std::to_string(c.line) + ": ";
        // `rfind` from position 0 can match only at the very start, so this asks whether the
        // message begins with the program, file and line.
        EXPECT_EQ(r.out.rfind(where, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line";
        // A refusal must leave no picture behind. The cases share this name, so a file left by one
        // would fail the later ones as well.
        EXPECT_FALSE(fs::exists(path("bad.png")));
    }
    // The untouched text is accepted, so every refusal above comes from its one change.
    const std::string good = valid_text();
    ASSERT_TRUE(write_file(path("good.c"), std::vector<uint8_t>(good.begin(), good.end())));
    EXPECT_EQ(preview("good.c", "good.png").status, 0);
}

TEST_F(Preview, MissingInputAndWrongArgumentsFail) {
    const ToolRun missing = preview("missing.c", "out.png");
    EXPECT_EQ(missing.status, 1);
    // The whole message is compared here, and it is expected on standard output, where the
    // refusals above are read too.
    EXPECT_EQ(missing.out, "bmp2grey-preview: cannot read \"missing.c\"\n");
    EXPECT_EQ(run_program({env("BMP2GREY_PREVIEW"), "only-one.c"}, dir_).status, 1);
    EXPECT_FALSE(fs::exists(path("out.png")));
}

} // namespace
