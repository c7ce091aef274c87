// bmp2grey-preview: generated sources back to PNG, and strict refusal of anything else.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "bmp_builder.h"
#include "grey_pack.h"
#include "reference_source.h"
#include "tool_runner.h"

using namespace bmp2grey;

namespace fs = std::filesystem;

namespace {

// `ok` stays false when the file can't be read or holds something other than plain grey, so
// callers assert it before they trust the sizes. `pixels` has one byte a pixel, top row first and
// without row padding, so pixel (x, y) is at y * width + x.
struct GreyImage {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

GreyImage decode_png(const std::string& path) {
    GreyImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return image;
    }
    // After the begin call `format` describes the file itself. It must be tested before the next
    // line overwrites it, because libpng would then convert a colour PNG to grey without complaint
    // and the tests could no longer tell the two apart.
    const bool grey_8bit = png.format == PNG_FORMAT_GRAY;
    png.format = PNG_FORMAT_GRAY;
    image.width = png.width;
    image.height = png.height;
    // PNG_IMAGE_SIZE works from the format and sizes now in `png`, so it has to come after the
    // format is set. At one byte a pixel a 37 x 23 picture takes 851 bytes.
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    // A file that isn't plain grey skips the read, which leaves libpng's read state open; the
    // png_image_free below releases it. The row stride of 0 asks for rows packed without gaps.
    image.ok = grey_8bit && png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr);
    png_image_free(&png);
    return image;
}

// Gives a test its own temporary folder, which is also the working directory of the programs it
// runs. Programs are therefore given names relative to it, and those short names are what their
// messages repeat, while the test itself reaches the same files through path().
class Preview : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its
    // programs or its folder. mkdtemp fills in the XXXXXX inside the string it is given, which is
    // why `pattern` is a modifiable copy and is stored in `dir_` only after the call.
    void SetUp() override {
        ASSERT_FALSE(tool_target().tool.empty());
        ASSERT_FALSE(preview_program().empty());
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-preview-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    ToolRun preview(const std::string& source, const std::string& png,
                    const RunLimits& limits = RunLimits{}) const {
        return run_program({preview_program(), source, png}, dir_, limits);
    }
    std::string dir_;
};

TEST_F(Preview, RoundTripShowsEveryPixelsLevel) {
    struct Case {
        const char* name;
        Picture picture;
        bool top_down;
    };
    // Four pixels share a byte, so the widths vary how full a row's last byte is: widths 1, 5 and
    // 37 leave one pixel in it, 50 leaves two and 7 leaves three. A mistake in the packing of row
    // ends shows up in one of these.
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
        // Only the order of the rows stored in the BMP depends on this. The comparison below reads
        // the picture the same way in both cases, so a preview that came out upside down would
        // fail.
        layout.top_down = c.top_down;
        ASSERT_TRUE(write_file(path("in.bmp"), build_bmp(c.picture, layout)));
        ASSERT_EQ(run_program({tool_target().tool, "in.bmp", "in.c"}, dir_).status, 0);
        const ToolRun r = preview("in.c", "in.png");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        const GreyImage image = decode_png(path("in.png"));
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, static_cast<uint32_t>(c.picture.width));
        ASSERT_EQ(image.height, static_cast<uint32_t>(c.picture.height));
        // The expected level is worked out from the original pixel with classify_pixel, not from
        // the generated source, so a fault in the converter and one in the preview both show here.
        // The size checks above must pass first, since they keep the index inside `pixels`.
        for (int32_t y = 0; y < c.picture.height; ++y) {
            for (int32_t x = 0; x < c.picture.width; ++x) {
                const Rgb p = c.picture.at(x, y);
                const int code = code_bits(classify_pixel(p.red, p.green, p.blue));
                // Code 0 shows as white (255), code 1 as mid grey (128) and code 3 as black (0).
                // The byte 0x1C is 00 01 11 00 in pairs, leftmost pixel first, and so shows as
                // 255, 128, 0, 255.
                const int expected = code == 0 ? 255 : code == 1 ? 128 : 0;
                ASSERT_EQ(image.pixels[static_cast<size_t>(y) * image.width + x], expected)
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

// Checks that such a source is accepted and gives a grey PNG, without comparing pixels.
// UnitsDrawTheirPicturesPixelForPixel compares them for units with these line ends.
TEST_F(Preview, AcceptsCrLfLineEnds) {
    std::string text = reference_grey_source(make_threshold_picture(9, 3, 8), "in.bmp");
    std::string crlf;
    for (char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    ASSERT_TRUE(write_file(path("crlf.c"), std::vector<uint8_t>(crlf.begin(), crlf.end())));
    EXPECT_EQ(preview("crlf.c", "crlf.png").status, 0);
    EXPECT_TRUE(decode_png(path("crlf.png")).ok);
}

// A 6 x 2 picture: WIDTH_GREY_BYTES 2, array of 4, second byte of each row holds 2 pixels.
std::string valid_text() {
    return "//Source image file: \"in.bmp\"\n"
           "#define HEIGHT_PIXELS    (2)\n"
           "#define WIDTH_PIXELS     (6)\n"
           "#define WIDTH_GREY_BYTES (2)\n"
           "\n"
           "const unsigned char Grey_2BPP[4] PROGMEM = \n"
           "  {0x1C,0x70,\n"
           "   0xFF,0xF0};\n";
}

// Changes the first occurrence only. `from` must be in the valid text: if it isn't, find gives
// npos and replace throws std::out_of_range, so a case whose pattern no longer matches can't pass
// as an unchanged source.
std::string replaced(const std::string& from, const std::string& to) {
    std::string text = valid_text();
    const size_t at = text.find(from);
    text.replace(at, from.size(), to);
    return text;
}

TEST_F(Preview, RefusesMalformedSourcesNamingTheLine) {
    // `line` counts from 1 in the damaged text, not in the valid one, and `says` is a fragment
    // that the message must contain after its file and line.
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
        // The pair next to the last pixel: a mask one pair short would let it through.
        {"padding not 0", replaced("0x70", "0x74"), 7, "not 0"},
        {"row too short", replaced("  {0x1C,0x70,", "  {0x1C,"), 7, "not a byte"},
        {"row ends early", replaced("  {0x1C,0x70,", "  {0x1C"), 7,
         "the row holds 1 values, WIDTH_GREY_BYTES is 2"},
        {"row too long", replaced("0xFF,0xF0};", "0xFF,0xF0,0x00};"), 8, "\"};\""},
        {"text after the array", valid_text() + "int x;\n", 9, "after the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(path("bad.c"), std::vector<uint8_t>(c.text.begin(), c.text.end())));
        const ToolRun r = preview("bad.c", "bad.png");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const std::string where = "bmp2grey-preview: bad.c: line " + std::to_string(c.line) + ": ";
        // rfind with position 0 can match only at the start, so this is a "starts with" test: the
        // program's name, the file and the line number must open the message.
        EXPECT_EQ(r.err.rfind(where, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line";
        // No case may create bad.png, so the name can be shared by all of them without removing it
        // in between.
        EXPECT_FALSE(fs::exists(path("bad.png")));
    }
    // The untouched text is accepted, so every refusal above comes from its one change.
    const std::string good = valid_text();
    ASSERT_TRUE(write_file(path("good.c"), std::vector<uint8_t>(good.begin(), good.end())));
    EXPECT_EQ(preview("good.c", "good.png").status, 0);
}

// Runs the converter and bmp2grey-unit on `picture`, into units/logo_grey.c, logo.h and logo.c
// (a folder of their own, so what a unit includes must be found beside it).
void make_unit(const std::string& dir, const Picture& picture, bool compressed) {
    // The order matters: bmp2grey-unit is given both the BMP and the grey source that the
    // converter makes from it. A second call in the same folder writes the same names again. The
    // function has to return void for the ASSERT macros, and a failed one leaves only this
    // function, not the test that called it.
    const std::string units = dir + "/units";
    fs::create_directories(units);
    ASSERT_TRUE(write_file(units + "/in.bmp", build_bmp(picture, {})));
    ASSERT_EQ(run_program({tool_target().tool, "in.bmp", "logo_grey.c"}, units).status, 0);
    // The options come first, then four names in a fixed order: the grey source and the BMP to
    // read, then the header and the unit to write.
    std::vector<std::string> unit = {BMP2GREY_UNIT_PATH, "--name", "logo"};
    if (compressed) {
        unit.push_back("--compress");
    }
    for (const char* arg : {"logo_grey.c", "in.bmp", "logo.h", "logo.c"}) {
        unit.push_back(arg);
    }
    ASSERT_EQ(run_program(unit, units).status, 0);
}

// The bytes are taken over unchanged, CR included, so positions and line counts worked out on the
// text hold for the file too.
std::string read_text(const std::string& file) {
    const std::vector<uint8_t> bytes = read_file(file);
    return std::string(bytes.begin(), bytes.end());
}

// Replaces `from` with `to` in the file, or with null cuts the file there.
void replace_in(const std::string& file, const std::string& from, const char* to) {
    // Only the first occurrence is changed. Asserting that `from` is found keeps a damage case
    // from running on an undamaged file when the wording of the units changes.
    std::string text = read_text(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, to == nullptr ? std::string::npos : from.size(), to == nullptr ? "" : to);
    ASSERT_TRUE(write_file(file, std::vector<uint8_t>(text.begin(), text.end())));
}

TEST_F(Preview, UnitsDrawTheirPicturesPixelForPixel) {
    const Picture pictures[] = {make_sample_picture(), make_threshold_picture(1, 9, 3),
                                make_threshold_picture(37, 23, 6),
                                make_threshold_picture(50, 1, 7)};
    for (const Picture& picture : pictures) {
        // `compressed` says what is asked of bmp2grey-unit, not what the unit holds: a small plane
        // is kept plain even with --compress. The pixels expected are the same either way.
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                         (compressed ? ", compressed" : ", plain"));
            make_unit(dir_, picture, compressed);
            // The same files with CR LF line ends, as an editor on Windows may leave them.
            for (const char* name : {"logo.h", "logo.c"}) {
                std::string crlf;
                for (char c : read_text(path("units/") + name)) {
                    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                }
                ASSERT_TRUE(write_file(path("units/crlf_") + name,
                                       std::vector<uint8_t>(crlf.begin(), crlf.end())));
            }
            // Without this the CR LF unit would still include the LF header, and the CR LF header
            // would never be met through it.
            replace_in(path("units/crlf_logo.c"), "#include \"logo.h\"",
                       "#include \"crlf_logo.h\"");
            // The header is a source in its own right here: it holds no pixels, so its preview has
            // to find them through the unit beside it and give the same picture.
            for (const char* file : {"units/logo.c", "units/logo.h", "units/crlf_logo.c"}) {
                SCOPED_TRACE(file);
                // All three files are drawn to the same name, so an image left from the one before
                // could otherwise be taken for this one's.
                fs::remove(path("out.png"));
                const ToolRun r = preview(file, "out.png");
                ASSERT_EQ(r.status, 0) << r.err;
                const GreyImage image = decode_png(path("out.png"));
                ASSERT_TRUE(image.ok);
                ASSERT_EQ(image.width, static_cast<uint32_t>(picture.width));
                ASSERT_EQ(image.height, static_cast<uint32_t>(picture.height));
                for (int32_t y = 0; y < picture.height; ++y) {
                    for (int32_t x = 0; x < picture.width; ++x) {
                        const Rgb p = picture.at(x, y);
                        const int code = code_bits(classify_pixel(p.red, p.green, p.blue));
                        const int expected = code == 0 ? 255 : code == 1 ? 128 : 0;
                        ASSERT_EQ(image.pixels[static_cast<size_t>(y) * image.width + x], expected)
                            << "pixel " << x << ", " << y;
                    }
                }
            }
        }
    }
}

// A unit written with --red previews in colour: its strong-red pixels pure red, the others
// their grey; a red plane of the wrong length is refused.
TEST_F(Preview, AUnitOrABmpWithRedShowsItsRed) {
    std::vector<Rgb> pixels;
    const Rgb colours[] = {{255, 0, 0},   {128, 128, 128}, {0, 0, 0},    {255, 255, 255},
                           {172, 84, 84}, {171, 84, 84},   {200, 90, 0}, {250, 10, 60}};
    // 30 wide: four bytes a red row, where a row counted in sevens would be five. The colours
    // shift by one every 8 columns, so that no pixel shares its colour with the one 8 to its
    // left or right: a red bit read from the wrong byte shows.
    const int32_t w = 30;
    for (int32_t i = 0; i < w * 5; ++i) {
        pixels.push_back(colours[(i * 7 + i / w + i % w / 8) % 8]);
    }
    const Picture picture = make_picture(w, 5, pixels);
    const std::string units = dir_ + "/units";
    fs::create_directories(units);
    ASSERT_TRUE(write_file(units + "/in.bmp", build_bmp(picture, {})));
    ASSERT_EQ(run_program({tool_target().tool, "in.bmp", "logo_grey.c"}, units).status, 0);
    ASSERT_EQ(run_program({BMP2GREY_UNIT_PATH, "--name", "logo", "--red", "logo_grey.c", "in.bmp",
                           "logo.h", "logo.c"},
                          units)
                  .status,
              0);
    ASSERT_EQ(run_program({BMP2GREY_UNIT_PATH, "--name", "zlogo", "--red", "--compress",
                           "logo_grey.c", "in.bmp", "zlogo.h", "zlogo.c"},
                          units)
                  .status,
              0);
    // The plain unit and its header, the compressed one and its header, and the BMP itself.
    for (const char* file :
         {"units/logo.c", "units/logo.h", "units/zlogo.c", "units/zlogo.h", "units/in.bmp"}) {
        SCOPED_TRACE(file);
        fs::remove(path("red.png"));
        const ToolRun r = preview(file, "red.png");
        ASSERT_EQ(r.status, 0) << r.err;
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&png, path("red.png").c_str()));
        EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
        png.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
        ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
        ASSERT_EQ(png.width, static_cast<png_uint_32>(w));
        ASSERT_EQ(png.height, 5u);
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const Rgb p = picture.at(x, y);
                const bool red = p.red >= 172 && p.green <= 84 && p.blue <= 84;
                const int code = code_bits(classify_pixel(p.red, p.green, p.blue));
                const uint8_t grey = code == 0 ? 255 : code == 1 ? 128 : 0;
                const uint8_t* shown = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                EXPECT_EQ(shown[0], red ? 255 : grey) << x << ", " << y;
                EXPECT_EQ(shown[1], red ? 0 : grey) << x << ", " << y;
                EXPECT_EQ(shown[2], red ? 0 : grey) << x << ", " << y;
            }
        }
        png_image_free(&png);
    }
    // A BMP of greys alone is drawn in greys, as its grey plane.
    std::vector<Rgb> grey_pixels;
    for (int32_t i = 0; i < 11 * 5; ++i) {
        const uint8_t g = static_cast<uint8_t>(i * 37 % 256);
        grey_pixels.push_back({g, g, g});
    }
    const Picture greys = make_picture(11, 5, grey_pixels);
    ASSERT_TRUE(write_file(path("greys.bmp"), build_bmp(greys, {})));
    ASSERT_EQ(preview("greys.bmp", "greys.png").status, 0);
    const GreyImage shown = decode_png(path("greys.png"));
    ASSERT_TRUE(shown.ok) << "an 8-bit grey PNG";
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 11; ++x) {
            const Rgb p = greys.at(x, y);
            const int code = code_bits(classify_pixel(p.red, p.green, p.blue));
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y) * 11 + x], code == 0   ? 255
                                                                     : code == 1 ? 128
                                                                                 : 0);
        }
    }
    replace_in(path("units/logo.c"), "logo_red[20]", "logo_red[19]");
    const ToolRun wrong = preview("units/logo.c", "wrong.png");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("bmp2grey-preview: units/logo.c: line "), std::string::npos);
    EXPECT_NE(wrong.err.find(": the red plane's length is 19, but the picture's sizes need 20\n"),
              std::string::npos)
        << wrong.err;
    EXPECT_FALSE(fs::exists(path("wrong.png")));
}

TEST_F(Preview, RefusesDamagedUnitsNamingTheFileAndLine) {
    // A 5 x 200 picture: two bytes a row, 400 in all, which its compressed array beats (a
    // smaller plane would be kept plain).
    struct Case {
        const char* name;
        bool compressed;
        const char* file; // the file changed, in units/
        const char* from;
        const char* to;   // null: the file ends before `from`
        const char* says; // the whole reason, after "bmp2grey-preview: "; LENGTH the array's
                          // declared length, LONGER one more, END the line of its "};", LAST
                          // the unit's last line
    };
    const Case cases[] = {
        {"plain, include gone", false, "logo.c", "#include \"logo_grey.c\"\n", "",
         "units/logo.c: line 5: expected the #include \"...\" of the file the unit is made from"},
        {"plain, included file missing", false, "logo.c", "logo_grey.c", "gone_grey.c",
         "units/gone_grey.c: No such file or directory"},
        {"plain, included file damaged", false, "logo_grey.c", "#define WIDTH_GREY_BYTES (2)",
         "#define WIDTH_GREY_BYTES (3)",
         "units/logo_grey.c: line 4: WIDTH_GREY_BYTES is 3, but WIDTH_PIXELS 5 needs 2"},
        {"header's macro gone", true, "logo.h", "#define LOGO_WIDTH_PIXELS     (5)", "",
         "units/logo.h: expected \"#define LOGO_WIDTH_PIXELS (n)\" with n above 0"},
        {"header's bytes a row wrong", true, "logo.h", "#define LOGO_WIDTH_GREY_BYTES (2)",
         "#define LOGO_WIDTH_GREY_BYTES (3)",
         "units/logo.h: WIDTH_GREY_BYTES is 3, but WIDTH_PIXELS 5 needs 2"},
        {"header claims a huge plane", true, "logo.h", "#define LOGO_HEIGHT_PIXELS    (200)",
         "#define LOGO_HEIGHT_PIXELS    (134217729)",
         // 2 x 134217729 bytes of plane, 3 x 2 + 4 of the decoder's rows, 2 << 10 of the
         // largest template's state, 5 x 12 of the PNG's rows.
         "units/logo.h: its sizes take 268437576 bytes to read and draw (its text, planes and "
         "rows), more than the 268435456 allowed"},
        {"header not included", true, "logo.c", "#include \"logo.h\"", "#include <logo.h>",
         "units/logo.c: line 2: expected the #include \"...\" of the file the unit is made from"},
        {"array declaration mangled", true, "logo.c", "BMP2GREY_FLASH = {", "PROGMEM = {",
         "units/logo.c: line 5: expected the compressed array, \"static const unsigned char "
         "NAME_z[n] BMP2GREY_FLASH = {\""},
        {"array length not a number", true, "logo.c", "] BMP2GREY_FLASH = {",
         "x] BMP2GREY_FLASH = {",
         "units/logo.c: line 5: expected the compressed array, \"static const unsigned char "
         "NAME_z[n] BMP2GREY_FLASH = {\""},
        {"array value not a byte", true, "logo.c", "{\n    0x", "{\n    0y",
         "units/logo.c: line 6: value 1 of the line is not a byte written as 0xHH,"},
        {"array longer than declared", true, "logo.c", ",\n};", ", 0x00,\n};",
         "units/logo.c: line END: the compressed array holds LONGER bytes, but its length is "
         "LENGTH"},
        {"array without its end", true, "logo.c", "\n};", nullptr,
         "units/logo.c: line LAST: the compressed array has no \"};\" after its bytes"},
        {"array running into other text", true, "logo.c", "\n};", "\nint x;",
         "units/logo.c: line END: value 1 of the line is not a byte written as 0xHH,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path("units"));
        make_unit(dir_, make_threshold_picture(5, 200, 3), c.compressed);
        const std::string unit_text = read_text(path("units/logo.c"));
        ASSERT_EQ(unit_text.find("_z[") != std::string::npos, c.compressed) << "compressed";
        const size_t open = unit_text.find("_z[");
        const std::string length =
            c.compressed ? unit_text.substr(open + 3, unit_text.find(']', open) - open - 3) : "0";
        replace_in(path("units/") + c.file, c.from, c.to);
        const std::string changed = read_text(path("units/logo.c"));
        const size_t array_end = unit_text.find("\n};"); // where a compressed array ends
        const std::pair<std::string, std::string> words[] = {
            {"LONGER", std::to_string(std::stoul(length) + 1)},
            {"LENGTH", length},
            {"END",
             std::to_string(std::count(unit_text.begin(),
                                       unit_text.begin() + std::min(array_end, unit_text.size()),
                                       '\n') +
                            2)},
            {"LAST", std::to_string(std::count(changed.begin(), changed.end(), '\n') + 1)}};
        std::string says = c.says;
        for (const auto& word : words) {
            const size_t at = says.find(word.first);
            if (at != std::string::npos) {
                says.replace(at, word.first.size(), word.second);
            }
        }
        const ToolRun r = preview("units/logo.c", "bad.png");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "bmp2grey-preview: " + says + "\n");
        EXPECT_FALSE(fs::exists(path("bad.png")));
    }
    // A file that is none of the three says what its first line should have been.
    ASSERT_TRUE(write_file(path("units/other.c"), {'i', 'n', 't', ';', '\n'}));
    const ToolRun other = preview("units/other.c", "bad.png");
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "bmp2grey-preview: units/other.c: line 1: expected the \"//Source image "
                         "file:\" comment line of a file bmp2grey wrote, or the first line of a "
                         "NAME.h or NAME.c that bmp2grey-unit wrote\n");
    // A header whose unit beside it is some other file.
    fs::remove_all(path("units"));
    make_unit(dir_, make_threshold_picture(5, 2, 3), false);
    ASSERT_TRUE(write_file(path("units/logo.c"), {'i', 'n', 't', ';', '\n'}));
    const ToolRun alone = preview("units/logo.h", "bad.png");
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err.rfind("bmp2grey-preview: units/logo.c: a header holds no pixels", 0), 0u)
        << alone.err;
}

TEST_F(Preview, UnreadableSourcesAndWrongArgumentsFail) {
    const ToolRun missing = preview("missing.c", "out.png");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "bmp2grey-preview: missing.c: No such file or directory\n");
    fs::create_directory(path("folder.c"));
    const ToolRun folder = preview("folder.c", "out.png");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "bmp2grey-preview: folder.c: it is a folder; give the C source "
                          "that bmp2grey wrote\n");
    // A usage error is two lines, the reason and where to read more; --help is the usage.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"only-one.c"}, {"a.c", "b.png", "c"}, {}}) {
        // One, three and no arguments are tried. A wrong call gives status 2, while a source that
        // can't be used gives status 1.
        std::vector<std::string> argv = {preview_program()};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun wrong = run_program(argv, dir_);
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(wrong.err, "bmp2grey-preview: give one GENERATED.c and one OUT.png\n"
                             "Try 'bmp2grey-preview --help'.\n");
    }
    // A preview is a PNG: an output named as another format is refused before anything is read.
    const ToolRun named = preview("missing.c", "out.bmp");
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, "bmp2grey-preview: out.bmp names a BMP file, but the preview is a PNG; "
                         "give OUT.png\nTry 'bmp2grey-preview --help'.\n");
    EXPECT_FALSE(fs::exists(path("out.bmp")));
    const ToolRun help = run_program({preview_program(), "--help"}, dir_);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: bmp2grey-preview GENERATED.c OUT.png\n", 0), 0u);
    // No run above may have written out.png, so one check at the end covers them all.
    EXPECT_FALSE(fs::exists(path("out.png")));
}

// Sorted because a directory is listed in no particular order; two listings can then be compared
// directly. Folders inside it appear by name only, without their contents.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A BMP's red rows end with its last pixel: 8 x 3, stored bottom row first, so past the middle
// row's eighth pixel comes the top row's first, pure red; were it read as the middle row's
// ninth, its bit would land on the bottom row's first pixel, which is white.
TEST_F(Preview, ABmpsRedRowEndsWithItsLastPixel) {
    std::vector<Rgb> pixels(24, Rgb{255, 255, 255});
    pixels[0] = Rgb{255, 0, 0};
    ASSERT_TRUE(write_file(path("r.bmp"), build_bmp(make_picture(8, 3, pixels), {})));
    ASSERT_EQ(preview("r.bmp", "r.png").status, 0);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path("r.png").c_str()));
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
    png_image_free(&png);
    ASSERT_EQ(rgb.size(), 24u * 3);
    for (size_t i = 0; i < 24; ++i) {
        const std::vector<uint8_t> want = i == 0 ? std::vector<uint8_t>{255, 0, 0}
                                                 : std::vector<uint8_t>{255, 255, 255};
        EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3), want) << i;
    }
}

// A preview is a whole PNG, as the format lays one out: its eight-byte signature first, and
// last the empty IEND chunk, whose CRC-32 is always AE 42 60 82.
TEST_F(Preview, APreviewIsAWholePng) {
    const Picture picture = make_picture(3, 2, std::vector<Rgb>(6, Rgb{128, 128, 128}));
    ASSERT_TRUE(write_file(path("grey.bmp"), build_bmp(picture, {})));
    ASSERT_EQ(preview("grey.bmp", "grey.png").status, 0);
    const std::vector<uint8_t> png = read_file(path("grey.png"));
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<uint8_t> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ASSERT_GE(png.size(), signature.size() + iend.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    EXPECT_TRUE(std::equal(iend.begin(), iend.end(), png.end() - static_cast<long>(iend.size())));
}

// libpng takes rows of at most a million pixels; a wider picture is libpng's to refuse, and
// libpng's own words reach the user, with nothing written.
TEST_F(Preview, ALibpngRefusalGivesLibpngsWords) {
    const Picture wide = make_picture(1000001, 1, std::vector<Rgb>(1000001, Rgb{255, 255, 255}));
    ASSERT_TRUE(write_file(path("wide.bmp"), build_bmp(wide, {})));
    const ToolRun run = preview("wide.bmp", "wide.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "bmp2grey-preview: wide.png: libpng: Invalid IHDR data\n");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"wide.bmp"});
}

// Every way the PNG can fail to be written: one line on standard error, status 1, whatever
// was at the path still there byte for byte, and no temporary file left behind.
TEST_F(Preview, FailedWriteLeavesWhatWasThere) {
    // Noise, so that its PNG is far larger than the file-size limit below, while the one line
    // on standard error (captured in a file too) stays well inside it.
    const std::string text = reference_grey_source(make_threshold_picture(800, 600, 1), "in.bmp");
    ASSERT_TRUE(write_file(path("good.c"), std::vector<uint8_t>(text.begin(), text.end())));
    const bool root = geteuid() == 0;
    // `prepare` puts in place what the write will run into and gets the full path as its argument:
    // being a plain function pointer, it can't capture the fixture. `reason` is the text that must
    // follow the output's name in the message.
    struct Case {
        const char* name;
        std::string output;
        void (*prepare)(const std::string& output);
        RunLimits limits;
        std::string reason;
        bool needs_root;
    };
    const std::string old_png = "an old PNG";
    // Each case has an output name of its own, so what one leaves behind can't disturb the next.
    // The read-only case runs for root too, whom permissions don't stop from writing, so its
    // message can't depend on a failed open. The last case makes the Linux device with major 1 and
    // minor 7, where every write fails for lack of space.
    const Case cases[] = {
        {"read-only file",
         "old.png",
         [](const std::string& p) {
             write_file(p, {'o', 'l', 'd'});
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
         },
         {},
         "the file is read-only; make it writable or choose another name",
         false},
        {"empty folder",
         "folder.png",
         [](const std::string& p) { fs::create_directory(p); },
         {},
         "it is a folder; give a file name for the PNG",
         false},
        {"folder that does not exist",
         "no-such-folder/out.png",
         [](const std::string&) {},
         {},
         "No such file or directory",
         false},
        {"file-size limit with an old PNG in place", "full.png",
         [](const std::string& p) {
             write_file(p, {'o', 'l', 'd'});
         },
         [] {
             RunLimits l;
             // The picture's plane alone is 800 * 600 / 4 = 120000 bytes, and noise hardly
             // compresses, so the write passes this limit partway through rather than at its first
             // byte.
             l.file_size_bytes = 16384;
             return l;
         }(),
         "File too large", false},
        {"a device that is always full, made in the test's folder",
         "full-device",
         [](const std::string& p) { mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)); },
         {},
         "No space left on device",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            continue; // mknod needs root
        }
        c.prepare(path(c.output));
        // symlink_status looks at the name without opening it, so it also serves for the device
        // and for the path whose folder doesn't exist.
        const bool existed = fs::exists(fs::symlink_status(path(c.output)));
        const fs::file_type type = fs::symlink_status(path(c.output)).type();
        // Only a regular file has contents to compare: a folder can't be read as a file, and
        // reading the full device would never come to an end.
        const std::vector<uint8_t> before =
            type == fs::file_type::regular ? read_file(path(c.output)) : std::vector<uint8_t>{};
        // Taken after `prepare`, so that what the case itself put there isn't mistaken for a file
        // left behind.
        const std::vector<std::string> listing = names_in(dir_);

        const ToolRun r = preview("good.c", c.output, c.limits);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "bmp2grey-preview: " + c.output + ": " + c.reason + "\n");
        EXPECT_EQ(fs::exists(fs::symlink_status(path(c.output))), existed);
        if (existed) {
            EXPECT_EQ(fs::symlink_status(path(c.output)).type(), type);
        }
        if (type == fs::file_type::regular) {
            EXPECT_EQ(read_file(path(c.output)), before);
        }
        EXPECT_EQ(names_in(dir_), listing) << "a temporary file was left behind";
    }
}

TEST_F(Preview, ReplacesAFileWholeAndWritesADeviceOrFifoInPlace) {
    const std::string text = valid_text();
    ASSERT_TRUE(write_file(path("good.c"), std::vector<uint8_t>(text.begin(), text.end())));

    // An old PNG is replaced whole, keeping its permissions.
    ASSERT_TRUE(write_file(path("old.png"), std::vector<uint8_t>(100000, 'x')));
    // Access for the owner alone is narrower than what a new file gets under the common umask of
    // 022, so a replacement that didn't take over the old permissions would be noticed.
    fs::permissions(path("old.png"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(preview("good.c", "old.png").status, 0);
    EXPECT_TRUE(decode_png(path("old.png")).ok);
    EXPECT_EQ(fs::status(path("old.png")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // A FIFO made here is written in place and stays a FIFO.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // The reading end must be open before the program runs: opening a FIFO for writing waits for a
    // reader, and this test only reads once the program has ended. O_NONBLOCK lets this open
    // return at once although there is no writer yet.
    const int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const ToolRun r = preview("good.c", "pipe");
    EXPECT_EQ(r.status, 0) << r.err;
    char head[8] = {};
    // The PNG waits in the pipe's buffer until now, which works because a 6 x 2 picture makes a
    // very small file; a large one would fill the buffer and block the program. The 8 bytes are
    // the PNG signature, whose second to fourth bytes spell "PNG".
    EXPECT_EQ(read(reader, head, sizeof head), 8);
    close(reader);
    EXPECT_EQ(std::string(head + 1, 3), "PNG");
    EXPECT_EQ(fs::symlink_status(path("pipe")).type(), fs::file_type::fifo);
    // The complete listing shows that neither way of writing left a temporary file in the folder.
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"good.c", "old.png", "pipe"}));
}

} // namespace

namespace {

// Writes `bytes` into the FIFO at `fifo` again and again, `times` times in all, then closes it:
// a pipe's input, made as the preview reads it (a reader that stops early ends the feed).
void feed_fifo(const std::string& fifo, const std::string& bytes, uint64_t times) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    for (uint64_t i = 0; fd >= 0 && i < times; ++i) {
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            break;
        }
    }
    if (fd >= 0) {
        close(fd);
    }
}

// A FIFO in `dir` named `name`, fed on a thread of its own while `run` runs.
template <typename Run>
ToolRun with_fifo(const std::string& dir, const std::string& name, const std::string& bytes,
                  uint64_t times, Run run) {
    const std::string fifo = dir + "/" + name;
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread feeder(feed_fifo, fifo, bytes, times);
    const ToolRun result = run();
    // A program that never opened it leaves the feeder waiting for a reader: one that goes at
    // once lets it go (its writes then fail).
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (unblock >= 0) {
        close(unblock);
    }
    feeder.join();
    return result;
}

// 256 MiB of address space: far less than any of the hostile inputs below would grow to.
constexpr unsigned long long kHostileMemory = 256ull << 20;

// The address space a hostile input's run is held to; none under the sanitizers, which
// reserve far more than the limit for their shadow memory: there the refusals are checked
// without it.
unsigned long long hostile_address_space() {
#ifdef BMP2GREY_TOOL_SANITIZED
    return 0;
#else
    return kHostileMemory;
#endif
}

} // namespace

TEST_F(Preview, HostileInputsAreRefusedWithinAFewMiB) {
    std::signal(SIGPIPE, SIG_IGN);
    RunLimits limits;
    limits.address_space_bytes = hostile_address_space();
    // One endless line: refused once it passes the 64 KiB any line but an array's can take.
    const ToolRun zero = preview("/dev/zero", "zero.png", limits);
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err, "bmp2grey-preview: /dev/zero: line 1 runs past the 65536 bytes a line of "
                        "it can take; it is not a file bmp2grey or bmp2grey-unit wrote\n");
    // 300 MB of newlines through a FIFO: the first line is not a first line of any file.
    const ToolRun lines = with_fifo(dir_, "lines.c", std::string(1 << 20, '\n'), 300,
                                    [&] { return preview("lines.c", "lines.png", limits); });
    EXPECT_EQ(lines.status, 1);
    EXPECT_NE(lines.err.find("lines.c: line 1: expected the \"//Source image file:\" comment"),
              std::string::npos)
        << lines.err;
    // A valid head claiming 1 x 4 pixels, then a million empty lines: a row's line is 3 + 4 + 2
    // bytes at most, so four of them and the empty lines a file may end with (64 KiB, and a
    // line's 64 KiB to spare) are all it can hold.
    const std::string head = "//Source image file: \"p.bmp\"\n#define HEIGHT_PIXELS    (4)\n"
                             "#define WIDTH_PIXELS     (1)\n#define WIDTH_GREY_BYTES (1)\n\n"
                             "const unsigned char Grey_2BPP[4] PROGMEM = \n"
                             "  {0x00,\n   0x00,\n   0x00,\n   0x00};\n";
    ASSERT_TRUE(write_file(path("trail.c"), std::vector<uint8_t>(head.begin(), head.end())));
    {
        std::ofstream out(path("trail.c"), std::ios::app | std::ios::binary);
        out << std::string(1000000, '\n');
    }
    const ToolRun trail = preview("trail.c", "trail.png", limits);
    EXPECT_EQ(trail.status, 1);
    EXPECT_NE(trail.err.find("trail.c: line "), std::string::npos) << trail.err;
    EXPECT_NE(trail.err.find("runs past the "), std::string::npos) << trail.err;
    EXPECT_FALSE(fs::exists(path("trail.png")));
}

// Past what its sizes call for, a unit may hold 1 MiB of text and the room of a
// line a row (a 5 x 2 picture: 1 MiB and 128 KiB): lines of comment to a third more are
// refused, a half as many are taken.
TEST_F(Preview, TextPastAUnitsSizesIsHeldToAMebibyte) {
    const Picture picture = make_picture(5, 2, std::vector<Rgb>(10, Rgb{255, 255, 255}));
    make_unit(dir_, picture, false);
    const std::string comment = "/* " + std::string(1020, 'x') + " */\n"; // 1 KiB a line
    std::string more;
    for (int i = 0; i < 1536; ++i) {
        more += comment;
    }
    const std::string unit = read_text(path("units/logo.c"));
    const std::string header = read_text(path("units/logo.h"));
    struct Case {
        const char* name;
        std::string unit, header;
        bool taken;
    };
    const Case cases[] = {
        {"a unit 1.5 MiB past its sizes", unit + more, header, false},
        {"a unit 0.75 MiB past its sizes", unit + more.substr(0, more.size() / 2), header, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(path("units/logo.c"), std::vector<uint8_t>(c.unit.begin(), c.unit.end())));
        ASSERT_TRUE(
            write_file(path("units/logo.h"), std::vector<uint8_t>(c.header.begin(), c.header.end())));
        fs::remove(path("tail.png"));
        const ToolRun run = preview("units/logo.c", "tail.png");
        EXPECT_EQ(run.status, c.taken ? 0 : 1) << run.err;
        EXPECT_EQ(run.err.find("its sizes leave room for") != std::string::npos, !c.taken) << run.err;
        EXPECT_EQ(fs::exists(path("tail.png")), c.taken);
    }
}

// Big honest units with their red planes are read whole: a red row's line is as long as its
// width makes it (100,000 pixels give 12,500 values, some 75 KB on one line, past the 64 KiB
// any other line may take), and the allowance past the sizes grows with the rows they call for
// (2000 x 1000: 1.5 MB of red rows, past any fixed allowance).
TEST_F(Preview, BigUnitsWithTheirRedPlanesAreReadWhole) {
    const struct {
        int32_t width, height;
        size_t red_every;          // every so many pixels red
        uint64_t unit_at_least;    // what the unit's file must pass to show the case
    } cases[] = {{100000, 1, 2, 0}, {2000, 1000, 3, uint64_t{1} << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<Rgb> pixels(static_cast<size_t>(c.width) * c.height, Rgb{255, 255, 255});
        for (size_t i = 0; i < pixels.size(); i += c.red_every) {
            pixels[i] = Rgb{255, 0, 0};
        }
        const std::string units = dir_ + "/units";
        fs::create_directories(units);
        ASSERT_TRUE(write_file(units + "/in.bmp",
                               build_bmp(make_picture(c.width, c.height, pixels), {})));
        ASSERT_EQ(run_program({tool_target().tool, "in.bmp", "logo_grey.c"}, units).status, 0);
        ASSERT_EQ(run_program({BMP2GREY_UNIT_PATH, "--name", "logo", "--red", "logo_grey.c",
                               "in.bmp", "logo.h", "logo.c"},
                              units)
                      .status,
                  0);
        ASSERT_GT(fs::file_size(units + "/logo.c"), c.unit_at_least);
        fs::remove(path("big.png"));
        const ToolRun run = preview("units/logo.c", "big.png");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(path("big.png")));
    }
}

TEST_F(Preview, AUnitClaimingMoreThanTheLimitIsRefusedBeforeAnythingIsMade) {
    // A compressed unit with a red plane whose header claims 2^30 x 1 pixels: 2^28 bytes of
    // plane, 2^27 of red, 3 x 2^28 + 4 of the decoder's rows, 2^27 x 2 of red rows, 2 << 10 of
    // state and 12 x 2^30 of the PNG's rows: 268435456 + 134217728 + 805306372 + 268435456 +
    // 2048 + 12884901888 = 14361298948 bytes.
    make_unit(dir_, make_threshold_picture(5, 200, 3), true);
    std::string header = read_text(path("units/logo.h"));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"(200)", "(1)"},
                                   {"(5)", "(1073741824)"},
                                   {"GREY_BYTES (2)", "GREY_BYTES (268435456)"}}) {
        header.replace(header.find(from), from.size(), to);
    }
    const std::string grey_bytes = "GREY_BYTES (268435456)\n";
    header.insert(header.find(grey_bytes) + grey_bytes.size(),
                  "#define LOGO_WIDTH_RED_BYTES  (134217728)\n");
    ASSERT_TRUE(write_file(path("units/logo.h"), std::vector<uint8_t>(header.begin(), header.end())));
    RunLimits limits;
    limits.address_space_bytes = hostile_address_space();
    const ToolRun r = preview("units/logo.c", "big.png", limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmp2grey-preview: units/logo.h: its sizes take 14361298948 bytes to read "
                     "and draw (its text, planes and rows), more than the 268435456 allowed\n");
    EXPECT_FALSE(fs::exists(path("big.png")));
    // 65536 x 16384 without red: 2^28 bytes of plane alone are the whole limit.
    make_unit(dir_, make_threshold_picture(5, 200, 3), true);
    replace_in(path("units/logo.h"), "(200)", "(16384)");
    replace_in(path("units/logo.h"), "(5)", "(65536)");
    replace_in(path("units/logo.h"), "GREY_BYTES (2)", "GREY_BYTES (16384)");
    const ToolRun giga = preview("units/logo.c", "giga.png", limits);
    EXPECT_EQ(giga.status, 1);
    EXPECT_NE(giga.err.find("units/logo.h: its sizes take "), std::string::npos) << giga.err;
    EXPECT_FALSE(fs::exists(path("giga.png")));
}

TEST_F(Preview, ReadsAPipeOnceAndNeverWritesOverWhatItReads) {
    const Picture picture = make_threshold_picture(9, 3, 5);
    const std::string source = reference_grey_source(picture, "p.bmp");
    ASSERT_TRUE(write_file(path("p_grey.c"), std::vector<uint8_t>(source.begin(), source.end())));
    ASSERT_EQ(preview("p_grey.c", "file.png").status, 0);
    // Through a FIFO, read once from its start.
    const ToolRun piped = with_fifo(dir_, "fifo.c", source, 1,
                                    [&] { return preview("fifo.c", "piped.png"); });
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(read_file(path("piped.png")), read_file(path("file.png")));
    // An output that is the input through a link, or a file the unit includes, is refused and
    // the file kept as it was.
    make_unit(dir_, picture, false);
    fs::create_symlink("p_grey.c", path("same.png"));
    fs::create_symlink("units/logo_grey.c", path("included.png"));
    fs::create_symlink("units/logo.h", path("header.png"));
    const std::pair<const char*, const char*> cases[] = {
        {"p_grey.c", "same.png"}, {"units/logo.c", "included.png"}, {"units/logo.h", "header.png"}};
    for (const auto& [input, output] : cases) {
        const std::vector<uint8_t> before = read_file(fs::canonical(path(output)).string());
        const ToolRun r = preview(input, output);
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_EQ(r.err, std::string("bmp2grey-preview: ") + output +
                             ": it is the file the preview reads (or one that file includes); "
                             "give the PNG another name, so that file is kept\n");
        EXPECT_EQ(read_file(fs::canonical(path(output)).string()), before) << output;
    }
}

TEST_F(Preview, AnIncludeReachesOnlyARegularFileInTheUnitsFolder) {
    make_unit(dir_, make_threshold_picture(5, 2, 3), false);
    fs::create_directories(path("units/sub"));
    fs::copy_file(path("units/logo_grey.c"), path("units/sub/logo_grey.c"));
    fs::create_symlink("/dev/zero", path("units/zero_grey.c"));
    const std::pair<const char*, const char*> cases[] = {
        {"../../dev/zero", "line 5: the #include names \"../../dev/zero\", which is not a file in "
                           "the unit's own folder"},
        {"sub/logo_grey.c", "line 5: the #include names \"sub/logo_grey.c\", which is not a file "
                            "in the unit's own folder"},
        {"zero_grey.c", "line 5: the #include names \"zero_grey.c\", which is not a file in the "
                        "unit's own folder"},
        {"sub", "line 5: the #include names \"sub\", which is not a file in the unit's own "
                "folder"},
    };
    RunLimits limits;
    limits.address_space_bytes = hostile_address_space();
    const std::string unit = read_text(path("units/logo.c"));
    for (const auto& [name, says] : cases) {
        std::string changed = unit;
        changed.replace(changed.find("logo_grey.c"), 11, name);
        ASSERT_TRUE(write_file(path("units/logo.c"),
                               std::vector<uint8_t>(changed.begin(), changed.end())));
        const ToolRun r = preview("units/logo.c", "inc.png", limits);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, std::string("bmp2grey-preview: units/logo.c: ") + says + "\n");
    }
}

TEST_F(Preview, RefusesWhatNoCompilerTakesOrTheConverterNeverWrites) {
    // 5 x 1: two bytes a row. Each case a row the strict reader refuses, and where.
    const struct {
        const char* row;
        const char* says;
    } cases[] = {
        // A comma missing between two bytes.
        {"  {0x00 0x00};", "line 7: the row holds 1 values, WIDTH_GREY_BYTES is 2"},
        {"  {0x000x00};", "line 7: value 1 of the row is not a byte written as 0xHH"},
        // Level code 2 (bits 10) in the leftmost pixel, bits 7-6, and in each other place.
        {"  {0x80,0x00};", "line 7: value 1 of the row holds level code 2"},
        {"  {0x20,0x00};", "line 7: value 1 of the row holds level code 2"},
        {"  {0x08,0x00};", "line 7: value 1 of the row holds level code 2"},
        {"  {0x02,0x00};", "line 7: value 1 of the row holds level code 2"},
        {"  {0x00,0x80};", "line 7: value 2 of the row holds level code 2"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("//Source image file: \"p.bmp\"\n") +
                                 "#define HEIGHT_PIXELS    (1)\n#define WIDTH_PIXELS     (5)\n"
                                 "#define WIDTH_GREY_BYTES (2)\n\n"
                                 "const unsigned char Grey_2BPP[2] PROGMEM = \n" +
                                 c.row + "\n";
        ASSERT_TRUE(write_file(path("bad.c"), std::vector<uint8_t>(text.begin(), text.end())));
        const ToolRun r = preview("bad.c", "bad.png");
        EXPECT_EQ(r.status, 1) << c.row;
        EXPECT_NE(r.err.find(std::string("bad.c: ") + c.says), std::string::npos)
            << c.row << "\n" << r.err;
        EXPECT_FALSE(fs::exists(path("bad.png")));
    }
    // A compressed unit's array, the comma after its first byte gone.
    make_unit(dir_, make_threshold_picture(5, 200, 3), true);
    std::string unit = read_text(path("units/logo.c"));
    unit.erase(unit.find(',', unit.find("{\n    0x")), 1);
    ASSERT_TRUE(write_file(path("units/logo.c"), std::vector<uint8_t>(unit.begin(), unit.end())));
    const ToolRun r = preview("units/logo.c", "bad.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bmp2grey-preview: units/logo.c: line 6: value 1 of the line is not a byte "
                     "written as 0xHH,\n");
}
