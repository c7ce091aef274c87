// bmp2grey-prepare.exe and bmp2grey-preview.exe under Wine against the Linux programs built
// beside them: the same bytes from the same pictures and options, paths in any script, the
// standard streams as bytes, and failures as one line with the same status.
//   BMP2GREY_WINDOWS_BUILD  the folder of the .exe files
//   BMP2GREY_LAUNCHER       how to start them (setarch -R wine)
//   BMP2GREY_PICTURES       a folder of photographs and drawings (photos/, drawn/) to prepare
//                           with the option table's sets too; none when unset
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdlib.h>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "format_writers.h"
#include "golden.h"
#include "icc_profile.h"
#include "jpeg_writer.h"
#include "png_files.h"
#include "table_cases.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// How the .exe files are started: the runner's launcher (BMP2GREY_LAUNCHER).
const std::vector<std::string>& launcher() {
    return tool_target().launcher;
}

std::string windows_program(const std::string& name) {
    return env("BMP2GREY_WINDOWS_BUILD") + "/" + name + ".exe";
}

// A picture with smooth areas, edges and every level's thresholds: what dithering and
// resampling make the most of.
Picture test_picture(int width, int height, uint32_t seed) {
    Picture p = make_threshold_picture(width, height, seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            const uint8_t v = static_cast<uint8_t>((x * 255 / (width / 2) + y * 3) % 256);
            p.pixels[static_cast<size_t>(y) * width + x] = {v, static_cast<uint8_t>(255 - v),
                                                            static_cast<uint8_t>(v / 2)};
        }
    }
    return p;
}

Bytes jpeg(const Picture& p, bool progressive, const Bytes& exif, const Bytes& icc) {
    JpegLayout layout;
    layout.width = p.width;
    layout.height = p.height;
    layout.progressive = progressive;
    layout.exif = exif;
    layout.icc = icc;
    return write_jpeg(layout, rgb_samples(p));
}

// "Exif\0\0", a little-endian TIFF header and one entry: Orientation (0x0112), SHORT, 6.
const Bytes kTurnedExif = {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                           0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0, 0, 0, 0, 0};

// The first JPEG photograph of the wallpaper packages, by name; empty if none is installed.
std::string installed_photo() {
    std::vector<std::string> found;
    for (const char* folder :
         {"/usr/share/backgrounds", "/usr/share/wallpapers", "/usr/share/desktop-base"}) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error) && it->path().extension() == ".jpg") {
                found.push_back(it->path().string());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.front();
}

class WindowsPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(windows_program("bmp2grey-prepare")) ||
            !fs::exists(windows_program("bmp2grey-preview"))) {
            GTEST_SKIP() << "no bmp2grey-prepare.exe or bmp2grey-preview.exe in "
                         << env("BMP2GREY_WINDOWS_BUILD")
                         << ": the Windows build could not build their libraries";
        }
        // A folder of this run's own: two builds' tests at once never share one, and only
        // what was made here is removed.
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-windows-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    ToolRun linux_run(const std::string& program, const std::vector<std::string>& args) const {
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());
        return run_program(words, dir_.string());
    }
    ToolRun windows_run(const std::string& name, const std::vector<std::string>& args) const {
        std::vector<std::string> words = launcher();
        words.push_back(windows_program(name));
        words.insert(words.end(), args.begin(), args.end());
        return run_program(words, dir_.string());
    }

    fs::path dir_;
};

// The golden pictures, made by ImageMagick with what they must give: the .exe held to values
// no build of ours produced, not only to the Linux program's.
TEST_F(WindowsPrograms, GoldenPicturesGiveTheLevelsImageMagickSees) {
    for (const GoldenCase& c : golden_cases()) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(golden_case_name(c));
        fs::copy_file(golden_folder() + "/" + c.picture, path(c.picture),
                      fs::copy_options::overwrite_existing);
        args.push_back(c.picture);
        args.push_back("out.bmp");
        const ToolRun run = windows_run("bmp2grey-prepare", args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(levels_of_prepared(read_file(path("out.bmp"))), c.levels);
    }
}

// Every kind of input whose bytes must not depend on the platform, each under option sets
// that take the pipeline through resampling, margins, turning and each dither.
TEST_F(WindowsPrograms, PrepareGivesTheLinuxBytesForEveryKindOfPicture) {
    const Picture picture = test_picture(61, 47, 5);
    PngLayout rgb;
    rgb.width = picture.width;
    rgb.height = picture.height;
    PngLayout interlaced = rgb;
    interlaced.interlaced = true;
    PngLayout grey16 = rgb;
    grey16.bit_depth = 16;
    grey16.color_type = PNG_COLOR_TYPE_GRAY;
    PngLayout rgba16 = rgb;
    rgba16.bit_depth = 16;
    rgba16.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    PngLayout linear = rgb;
    linear.gamma = 1.0;
    PngLayout profiled = rgb;
    profiled.icc = adobe_rgb_profile();
    PngLayout palette = rgb;
    palette.color_type = PNG_COLOR_TYPE_PALETTE;
    Bytes indices;
    for (int i = 0; i < picture.width * picture.height; ++i) {
        indices.push_back(static_cast<uint8_t>((i * 7) % 16));
    }
    for (int i = 0; i < 16; ++i) {
        palette.palette.insert(palette.palette.end(),
                               {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9),
                                static_cast<uint8_t>(i * 5)});
        palette.palette_alpha.push_back(static_cast<uint8_t>(i < 8 ? 255 : i * 15));
    }
    BmpLayout top_down;
    top_down.top_down = true;
    const Picture big = test_picture(1500, 1100, 8);

    struct Input {
        const char* name;
        Bytes bytes;
    };
    std::vector<Input> inputs = {
        {"rgb.png", write_png(rgb, rgb_samples(picture))},
        {"interlaced.png", write_png(interlaced, rgb_samples(picture))},
        {"grey-16.png", write_png(grey16, sixteen_bit_samples(rgb.width, rgb.height, 1))},
        {"rgba-16.png", write_png(rgba16, sixteen_bit_samples(rgb.width, rgb.height, 4))},
        {"linear.png", write_png(linear, rgb_samples(picture))},
        {"adobe-rgb.png", write_png(profiled, rgb_samples(picture))},
        {"palette.png", write_png(palette, indices)},
        {"plain.bmp", build_bmp(picture)},
        {"top-down.bmp", build_bmp(picture, top_down)},
        {"baseline.jpg", jpeg(picture, false, {}, {})},
        {"progressive.jpg", jpeg(picture, true, {}, {})},
        {"turned.jpg", jpeg(picture, false, kTurnedExif, {})},
        {"adobe-rgb.jpg", jpeg(picture, false, {}, adobe_rgb_profile())},
        {"transparent.gif", transparent_gif(picture.width, picture.height)},
        {"lossy.webp", webp_of(picture, false)},
        {"lossless.webp", webp_of(picture, true)},
        // Large enough for the decoder's reduced decode and the box reduction.
        {"big.jpg", jpeg(big, false, {}, {})},
    };
    // A photograph where one is installed (desktop-base, gnome-backgrounds), as users give them.
    const std::string photo = installed_photo();
    if (photo.empty()) {
        std::cout << "no photograph installed (apt-get install desktop-base): tried none\n";
    } else {
        inputs.push_back({"photo.jpg", read_file(photo)});
    }
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--size", "296x128", "--dither", "atkinson"},
        {"--size", "128x296", "--fit", "cover", "--rotate", "90", "--dither", "bayer"},
        {"--size", "200x200", "--background", "black", "--mirror", "--contrast", "30", "--dither",
         "none"},
    };
    for (const Input& input : inputs) {
        ASSERT_FALSE(input.bytes.empty()) << input.name;
        ASSERT_TRUE(write_file(path(input.name), input.bytes));
        for (const auto& options : option_sets) {
            std::string shown = input.name;
            for (const std::string& o : options) {
                shown += " " + o;
            }
            std::vector<std::string> args = options;
            args.insert(args.end(), {input.name, "linux.bmp"});
            const ToolRun on_linux = linux_run(BMP2GREY_PREPARE_PATH, args);
            ASSERT_EQ(on_linux.status, 0) << shown << ": " << on_linux.err;
            args.back() = "windows.bmp";
            const ToolRun on_windows = windows_run("bmp2grey-prepare", args);
            ASSERT_EQ(on_windows.status, 0) << shown << ": " << on_windows.err;
            EXPECT_EQ(on_windows.err, "") << shown;
            EXPECT_TRUE(read_file(path("windows.bmp")) == read_file(path("linux.bmp"))) << shown;
        }
    }
}

// The converter's source on Windows ends its lines CR LF (bmp2grey-unit writes its files as
// bytes, as on Linux): the Linux text, so ended.
Bytes with_crlf(const Bytes& text) {
    Bytes out;
    for (const uint8_t c : text) {
        if (c == '\n') {
            out.push_back('\r');
        }
        out.push_back(c);
    }
    return out;
}

// A picture, by its name in both folders, and the option set it is prepared with.
struct TableCase {
    std::string picture;
    size_t set;
};

// The colour pictures made here with every set, and the laid ones (BMP2GREY_PICTURES) with a
// share of them, written into `dir`/linux and `dir`/windows.
std::vector<TableCase> table_cases(const fs::path& dir, size_t sets) {
    std::vector<TableCase> cases;
    auto take = [&](const std::string& name, const Bytes& bytes, bool every, size_t laid) {
        for (const char* side : {"linux", "windows"}) {
            fs::create_directories(dir / side);
            write_file((dir / side / name).string(), bytes);
        }
        for (size_t k = 0; k < sets; ++k) {
            if (every || laid_picture_takes_set(laid, k)) {
                cases.push_back({name, k});
            }
        }
    };
    for (const NamedFile& file : colour_pictures()) {
        take(file.name, file.bytes, true, 0);
    }
    const std::vector<std::string> laid = laid_pictures(env("BMP2GREY_PICTURES"));
    if (laid.empty()) {
        std::cout << "BMP2GREY_PICTURES names no folder of photos/ and drawn/: only the "
                     "pictures made here are prepared\n";
    }
    for (size_t i = 0; i < laid.size(); ++i) {
        take("laid-" + fs::path(laid[i]).filename().string(), read_file(laid[i]), false, i);
    }
    return cases;
}

class WindowsTable : public WindowsPrograms {
  protected:
    ToolRun run_in(const char* side, const std::string& program,
                   const std::vector<std::string>& args) const {
        std::vector<std::string> words;
        if (std::string(side) == "windows") {
            words = launcher();
            words.push_back(windows_program(program));
        } else {
            words.push_back(program);
        }
        words.insert(words.end(), args.begin(), args.end());
        return run_program(words, (dir_ / side).string());
    }

    // The converter's source and the unit of each side's picture_prepared.bmp, as a firmware
    // build makes them: plain, compressed or adapting as `set` falls, with the red plane where
    // the palette has red.
    void expect_units_alike(size_t set, bool red) const {
        std::vector<std::string> unit = {"--name", "picture"};
        if (red) {
            unit.push_back("--red");
        }
        if (set % 3 != 0) {
            unit.push_back(set % 3 == 1 ? "--compress" : "--adaptive");
        }
        unit.insert(unit.end(),
                    {"picture_grey.c", "picture_prepared.bmp", "picture.h", "picture.c"});
        const std::vector<std::string> convert = {"picture_prepared.bmp", "picture_grey.c"};
        ASSERT_EQ(run_in("linux", BMP2GREY_TOOL_PATH, convert).status, 0);
        ASSERT_EQ(run_in("linux", BMP2GREY_UNIT_PATH, unit).status, 0);
        const ToolRun converted = run_in("windows", "bmp2grey", convert);
        ASSERT_EQ(converted.status, 0) << converted.err;
        const ToolRun united = run_in("windows", "bmp2grey-unit", unit);
        ASSERT_EQ(united.status, 0) << united.err;
        EXPECT_TRUE(read_file(path("windows/picture_grey.c")) ==
                    with_crlf(read_file(path("linux/picture_grey.c"))))
            << "the converter's source differs";
        for (const std::string made : {"picture.h", "picture.c"}) {
            EXPECT_TRUE(read_file(path("windows/" + made)) == read_file(path("linux/" + made)))
                << made << " differs";
        }
    }
};

// Every word of the option table (read as it stands), each palette with each dither, measured
// levels and a measured red, on colour photographs and drawings of several sizes and formats:
// the .exe's prepared BMP is the Linux program's, byte for byte, and so are the header and data
// unit made from it, and the converter's source but for its line ends.
TEST_F(WindowsTable, EveryWordOfTheOptionTableGivesTheLinuxBytes) {
    const std::vector<TableOption> table = read_option_table(BMP2GREY_CHOICES_PATH);
    ASSERT_FALSE(table.empty()) << "no option table in " << BMP2GREY_CHOICES_PATH;
    const std::vector<std::vector<std::string>> sets = table_option_sets(table);
    for (const TableCase& c : table_cases(dir_, sets.size())) {
        std::vector<std::string> args = sets[c.set];
        std::string shown = c.picture;
        for (const std::string& o : args) {
            shown += " " + o;
        }
        SCOPED_TRACE(shown);
        const bool red = std::find(args.begin(), args.end(), "grey-red") != args.end();
        args.insert(args.end(), {c.picture, "picture_prepared.bmp"});
        const ToolRun on_linux = run_in("linux", BMP2GREY_PREPARE_PATH, args);
        const ToolRun on_windows = run_in("windows", "bmp2grey-prepare", args);
        if (on_linux.status != 0) {
            // A set the picture cannot take (a crop past a small photograph's edge): the same
            // refusal, its line ended as Windows ends it.
            EXPECT_EQ(on_windows.status, on_linux.status);
            const std::string line = on_linux.err;
            const Bytes ended = with_crlf(Bytes(line.begin(), line.end()));
            EXPECT_EQ(on_windows.err, std::string(ended.begin(), ended.end()));
            continue;
        }
        ASSERT_EQ(on_windows.status, 0) << on_windows.err;
        if (read_file(path("windows/picture_prepared.bmp")) !=
            read_file(path("linux/picture_prepared.bmp"))) {
            ADD_FAILURE() << "the prepared BMP differs";
            continue; // and so would all made from it
        }
        expect_units_alike(c.set, red);
    }
}

// The picture and the outputs named in several scripts, in a folder named so too: Wine hands
// the program UTF-16 arguments, as Windows does.
TEST_F(WindowsPrograms, PathsInAnyScriptAreOpenedAndWritten) {
    const std::string folder = "Bilder für Tafel";
    fs::create_directories(dir_ / fs::u8path(folder));
    const Picture picture = test_picture(40, 30, 2);
    PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    ASSERT_TRUE(write_file(path(folder + "/café ü.png"), write_png(layout, rgb_samples(picture))));

    const ToolRun prepared = windows_run(
        "bmp2grey-prepare", {"--size", "32x24", folder + "/café ü.png", folder + "/grün ☃.bmp"});
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    ASSERT_EQ(
        linux_run(BMP2GREY_PREPARE_PATH, {"--size", "32x24", folder + "/café ü.png", "linux.bmp"})
            .status,
        0);
    EXPECT_TRUE(read_file(path(folder + "/grün ☃.bmp")) == read_file(path("linux.bmp")));

    ASSERT_EQ(linux_run(BMP2GREY_TOOL_PATH, {"linux.bmp", folder + "/Bild ç.c"}).status, 0);
    const ToolRun previewed =
        windows_run("bmp2grey-preview", {folder + "/Bild ç.c", folder + "/Vorschau ñ.png"});
    ASSERT_EQ(previewed.status, 0) << previewed.err;
    EXPECT_TRUE(fs::exists(dir_ / fs::u8path(folder + "/Vorschau ñ.png")));
}

// "-" is standard input and output, which Windows opens as text: the BMP must pass
// unchanged both ways, from a pipe too.
TEST_F(WindowsPrograms, StandardInputAndOutputCarryTheBytesUnchanged) {
    // The PNG's signature holds CR LF, a lone LF and the byte that ends text input on
    // Windows; the BMP's header holds 10 and 13 (its width and height): a stream in text
    // mode would change each.
    Picture picture = test_picture(77, 41, 3);
    ASSERT_TRUE(write_file(path("in.png"), [&] {
        PngLayout layout;
        layout.width = picture.width;
        layout.height = picture.height;
        return write_png(layout, rgb_samples(picture));
    }()));
    ASSERT_EQ(linux_run(BMP2GREY_PREPARE_PATH, {"--size", "10x13", "in.png", "linux.bmp"}).status,
              0);
    const Bytes expected = read_file(path("linux.bmp"));
    ASSERT_NE(std::find(expected.begin(), expected.end(), 10), expected.end());

    std::string command = "cat in.png |";
    for (const std::string& word : launcher()) {
        command += " '" + word + "'";
    }
    command += " '" + windows_program("bmp2grey-prepare") + "' --size 10x13 - - > piped.bmp";
    const ToolRun piped = run_program({"sh", "-c", command}, dir_.string());
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(read_file(path("piped.bmp")) == expected);
}

// The same generated sources, written on Linux and on Windows (CR LF), preview to the same
// pixels on both.
TEST_F(WindowsPrograms, PreviewGivesTheLinuxPixels) {
    const std::vector<std::pair<int, int>> sizes = {{264, 176}, {1, 1}, {33, 7}, {296, 128}};
    for (const auto& [width, height] : sizes) {
        const std::string shown = std::to_string(width) + "x" + std::to_string(height);
        ASSERT_TRUE(write_file(path("picture.bmp"), build_bmp(test_picture(width, height, 9))));
        ASSERT_EQ(linux_run(BMP2GREY_TOOL_PATH, {"picture.bmp", "linux.c"}).status, 0);
        const ToolRun converted = windows_run("bmp2grey", {"picture.bmp", "windows.c"});
        ASSERT_EQ(converted.status, 0) << shown << ": " << converted.out << converted.err;
        for (const char* source : {"linux.c", "windows.c"}) {
            ASSERT_EQ(linux_run(BMP2GREY_PREVIEW_PATH, {source, "linux.png"}).status, 0);
            const ToolRun run = windows_run("bmp2grey-preview", {source, "windows.png"});
            ASSERT_EQ(run.status, 0) << shown << " " << source << ": " << run.err;
            uint32_t lw = 0, lh = 0, ww = 0, wh = 0;
            const std::vector<uint8_t> on_linux = read_png_greys(path("linux.png"), &lw, &lh);
            const std::vector<uint8_t> on_windows = read_png_greys(path("windows.png"), &ww, &wh);
            ASSERT_FALSE(on_linux.empty()) << shown;
            EXPECT_EQ(ww, lw) << shown;
            EXPECT_EQ(wh, lh) << shown;
            EXPECT_TRUE(on_windows == on_linux) << shown << " " << source;
        }
    }
}

// What a firmware links, NAME.c and NAME.h, plain and compressed, in a folder whose name is
// no ASCII: the preview finds what the unit includes beside it through a wide path, and draws
// the pixels the Linux preview draws of NAME_grey.c.
TEST_F(WindowsPrograms, PreviewReadsUnitsBesideThemInAnyScript) {
    const std::string folder = "Einheit ü";
    fs::create_directories(dir_ / fs::u8path(folder));
    ASSERT_TRUE(write_file(path(folder + "/logo.bmp"), build_bmp(test_picture(33, 7, 4))));
    const std::string units = (dir_ / fs::u8path(folder)).string();
    ASSERT_EQ(run_program({BMP2GREY_TOOL_PATH, "logo.bmp", "logo_grey.c"}, units).status, 0);
    ASSERT_EQ(linux_run(BMP2GREY_PREVIEW_PATH, {folder + "/logo_grey.c", "linux.png"}).status, 0);
    uint32_t lw = 0, lh = 0;
    const std::vector<uint8_t> on_linux = read_png_greys(path("linux.png"), &lw, &lh);
    ASSERT_FALSE(on_linux.empty());
    for (const bool compressed : {false, true}) {
        std::vector<std::string> unit = {BMP2GREY_UNIT_PATH};
        if (compressed) {
            unit.push_back("--compress");
        }
        for (const char* arg : {"logo_grey.c", "logo.bmp", "logo.h", "logo.c"}) {
            unit.push_back(arg);
        }
        ASSERT_EQ(run_program(unit, units).status, 0);
        for (const char* file : {"/logo.c", "/logo.h"}) {
            SCOPED_TRACE(std::string(compressed ? "compressed " : "plain ") + file);
            fs::remove(path("windows.png"));
            const ToolRun run = windows_run("bmp2grey-preview", {folder + file, "windows.png"});
            ASSERT_EQ(run.status, 0) << run.err;
            uint32_t ww = 0, wh = 0;
            EXPECT_TRUE(read_png_greys(path("windows.png"), &ww, &wh) == on_linux);
            EXPECT_EQ(ww, lw);
            EXPECT_EQ(wh, lh);
        }
    }
}

// Each refusal is the Linux program's line (ended CR LF, as Windows prints text) with the
// Linux status: 1 for a picture or file at fault, 2 for the command line.
TEST_F(WindowsPrograms, FailuresAreTheLinuxLinesAndStatuses) {
    PngLayout layout;
    layout.width = 20;
    layout.height = 10;
    Bytes cut = write_png(layout, Bytes(20 * 10 * 3, 90));
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(write_file(path("cut.png"), cut));
    ASSERT_TRUE(write_file(path("text.png"), Bytes{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(write_file(path("good.png"), write_png(layout, Bytes(20 * 10 * 3, 90))));
    Bytes cut_jpeg = jpeg(test_picture(64, 64, 1), false, {}, {});
    cut_jpeg.resize(cut_jpeg.size() * 2 / 3);
    ASSERT_TRUE(write_file(path("cut.jpg"), cut_jpeg));
    ASSERT_TRUE(write_file(path("not-source.c"), Bytes{'i', 'n', 't', ';', '\n'}));
    fs::create_directories(dir_ / "folder");

    struct Case {
        const char* program;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {"bmp2grey-prepare", {"missing.png", "out.bmp"}, 1},
        {"bmp2grey-prepare", {"cut.png", "out.bmp"}, 1},
        {"bmp2grey-prepare", {"cut.jpg", "out.bmp"}, 1},
        {"bmp2grey-prepare", {"text.png", "out.bmp"}, 1},
        {"bmp2grey-prepare", {"good.png", "folder"}, 1},
        {"bmp2grey-prepare", {"good.png", "good.png"}, 1},
        {"bmp2grey-prepare", {"--size", "0x5", "good.png", "out.bmp"}, 2},
        {"bmp2grey-prepare", {"--fit", "tile", "good.png", "out.bmp"}, 2},
        {"bmp2grey-prepare", {"good.png"}, 2},
        {"bmp2grey-preview", {"missing.c", "out.png"}, 1},
        {"bmp2grey-preview", {"not-source.c", "out.png"}, 1},
        {"bmp2grey-preview", {"only-one.c"}, 2},
    };
    const std::string linux_programs[] = {BMP2GREY_PREPARE_PATH, BMP2GREY_PREVIEW_PATH};
    for (const Case& c : cases) {
        std::string shown = c.program;
        for (const std::string& a : c.args) {
            shown += " " + a;
        }
        const bool prepare = std::string(c.program) == "bmp2grey-prepare";
        const ToolRun on_linux = linux_run(linux_programs[prepare ? 0 : 1], c.args);
        const ToolRun on_windows = windows_run(c.program, c.args);
        EXPECT_EQ(on_linux.status, c.status) << shown << ": " << on_linux.err;
        EXPECT_EQ(on_windows.status, c.status) << shown << ": " << on_windows.err;
        std::string expected;
        for (char ch : on_linux.err) {
            expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        }
        EXPECT_EQ(on_windows.err, expected) << shown;
        EXPECT_FALSE(fs::exists(dir_ / "out.bmp")) << shown;
        EXPECT_FALSE(fs::exists(dir_ / "out.png")) << shown;
    }
}

} // namespace
