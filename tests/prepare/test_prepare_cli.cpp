// bmp2grey-prepare as its users run it: a picture in, a BMP of the three greys out that
// bmp2grey converts; bad pictures refused with one line and the output left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bmp_builder.h"
#include "golden.h"
#include "png_files.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh temporary directory and runs the program with that directory as its
// place of work. Tests can therefore hand the program bare names such as out.bmp and read the same
// file back through path(). TearDown removes the directory with all that the runs left in it.
class PrepareCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
        // string of our own that can be changed, and dir_ is set from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-prepare-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    ToolRun prepare(std::vector<std::string> args) {
        // The list is taken by value, so putting the program's path in front does not touch the
        // caller's options, which some tests go on to read after the run.
        args.insert(args.begin(), BMP2GREY_PREPARE_PATH);
        return run_program(args, dir_);
    }
    std::string dir_;
};

// The golden pictures, every format, as ImageMagick decodes them: with no dither the panel
// is their own pixels, placed and turned as asked (tests/golden).
TEST_F(PrepareCli, GoldenPicturesGiveTheLevelsImageMagickSees) {
    for (const GoldenCase& c : golden_cases()) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(golden_case_name(c));
        args.push_back(golden_folder() + "/" + c.picture);
        args.push_back("out.bmp");
        const ToolRun run = prepare(args);
        // This must stop the test: out.bmp is used again by every case, and after a failed run the
        // next line could read the picture of the case before.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(levels_of_prepared(read_file(path("out.bmp"))), c.levels);
    }
}

// A flat picture is flat at any size: every row of the panel, the last ones too, comes from
// the picture (the reduction and resampling reach its last rows and columns), whatever the
// ratio and the fit.
TEST_F(PrepareCli, FlatPicturesStayFlatAtEverySize) {
    struct Case {
        int width, height;
        uint8_t grey;
        const char* size;
        const char* fit;
        char level;
    };
    // The ratios are whole (1000 to 100), fractional (999 to 296) and below one (50 to 296, an
    // enlargement). Contain is used only where picture and panel are both square, since bars of
    // background would otherwise break the flatness.
    const Case cases[] = {
        {1000, 1000, 255, "100x100", "contain", 'W'}, {1000, 1000, 0, "100x100", "contain", 'B'},
        {999, 777, 128, "296x128", "stretch", 'G'},   {1001, 333, 255, "37x89", "cover", 'W'},
        {50, 40, 128, "296x128", "stretch", 'G'},     {640, 480, 0, "7x5", "stretch", 'B'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + c.size);
        PngLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.color_type = 0;
        // PNG colour type 0 is greyscale, so there is one sample a pixel. The cast makes the
        // product a size_t rather than an int.
        const std::vector<uint8_t> samples(static_cast<size_t>(c.width) * c.height, c.grey);
        ASSERT_TRUE(write_file(path("flat.png"), write_png(layout, samples)));
        const ToolRun run =
            prepare({"--size", c.size, "--fit", c.fit, "--dither", "none", "flat.png", "out.bmp"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string levels = levels_of_prepared(read_file(path("out.bmp")));
        // The text begins with a line for the size, and the rows follow. Without a newline, npos +
        // 1 wraps to 0, the header comes out empty and the comparison below fails, with no
        // exception from substr.
        const size_t rows_at = levels.find('\n') + 1;
        // The header has a space where the option has an x: "296x128" is expected as "296 128" and
        // a newline.
        EXPECT_EQ(levels.substr(0, rows_at),
                  std::string(c.size).replace(std::string(c.size).find('x'), 1, " ") + "\n");
        const std::string rows = levels.substr(rows_at);
        // The asked letter and the newlines must together account for every character, so a single
        // pixel of another level makes the sum too small. For 7x5, with a newline after each row,
        // that is 35 + 5 = 40.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), c.level) +
                      std::count(rows.begin(), rows.end(), '\n'),
                  static_cast<long>(rows.size()))
            << levels;
    }
}

// A picture with every kind of colour the thresholds mishandle: a grey ramp and yellow,
// cyan and sky blue bands (as a 24-bit BMP, which the program reads too).
Picture ramp_picture() {
    Picture p;
    // 256 columns give the ramp each grey from 0 to 255 once, and keep the cast of x below from
    // wrapping.
    p.width = 256;
    p.height = 60;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t v = static_cast<uint8_t>(x);
            const Rgb colours[4] = {{v, v, v}, {255, 255, 0}, {0, 255, 255}, {135, 206, 235}};
            // Four bands of 15 rows make up the height of 60: row 14 is still the ramp, row 15 the
            // first yellow one, and row 59 gives index 3. A taller picture would index past the
            // four colours.
            p.pixels.push_back(colours[y / 15]);
        }
    }
    return p;
}

// The BMP's greys, rows from the top.
std::vector<uint8_t> bmp_greys(const std::vector<uint8_t>& bmp) {
    // The sizes are little-endian, and the low two bytes are enough for the panels here: 296 is
    // stored as 40 and 1, and 40 + 256 = 296.
    const uint32_t width = bmp[18] | bmp[19] << 8, height = bmp[22] | bmp[23] << 8;
    // BMP rows are padded to a multiple of four bytes: 250 pixels take 750 bytes, stored as 752.
    const uint32_t stride = (3 * width + 3) & ~3u;
    std::vector<uint8_t> greys;
    // A BMP of positive height stores its bottom row first, so counting down yields the top row
    // first. The test and decrement in one keep the unsigned y from wrapping below 0 inside the
    // loop.
    for (uint32_t y = height; y-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) {
            // One byte of the three stands for the pixel, which holds only for a BMP whose pixels
            // are grey; greys_of is what checks that. The 54 is the 14-byte file header and the
            // 40-byte info header, with the pixels straight after.
            greys.push_back(bmp[54 + y * stride + 3 * x]);
        }
    }
    return greys;
}

// The BMP's pixels, each as one grey; and its size.
std::set<int> greys_of(const std::vector<uint8_t>& bmp, uint32_t* width, uint32_t* height) {
    std::set<int> greys;
    *width = bmp[18] | bmp[19] << 8;
    *height = bmp[22] | bmp[23] << 8;
    const uint32_t stride = (3 * *width + 3) & ~3u;
    for (uint32_t y = 0; y < *height; ++y) {
        for (uint32_t x = 0; x < *width; ++x) {
            const uint8_t* px = &bmp[54 + y * stride + 3 * x];
            // A pixel whose three bytes differ goes in as -1, which no byte can equal, so one
            // coloured pixel is enough to show in the set. The order of the rows does not matter
            // to a set, so they are read as stored.
            greys.insert(px[0] == px[1] && px[1] == px[2] ? px[0] : -1);
        }
    }
    return greys;
}

// Takes each output through the whole chain: prepare writes the BMP, bmp2grey turns it into out.c,
// and the preview draws that as a PNG. The PNG's greys must equal the BMP's, pixel by pixel, so a
// level swapped or a row misplaced on the way would show.
TEST_F(PrepareCli, EveryOutputHoldsOnlyTheThreeGreysAtTheAskedSizeAndConverts) {
    ASSERT_TRUE(write_file(path("ramp.bmp"), build_bmp(ramp_picture())));
    const std::vector<std::vector<std::string>> option_sets = {
        {"--size", "296x128"},
        {"--size=296x128", "--fit", "cover", "--dither", "atkinson"},
        {"--size", "128x296", "--fit=stretch", "--dither", "bayer", "--rotate", "90"},
        {"--size", "250x122", "--dither", "none", "--invert", "--brightness", "20", "--contrast",
         "-30", "--background", "black", "--mirror", "--flip"},
        {"--size", "200x200", "--levels", "30,120,230"},
    };
    for (const auto& options : option_sets) {
        std::vector<std::string> args = options;
        args.push_back("ramp.bmp");
        args.push_back("out.bmp");
        const ToolRun run = prepare(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        uint32_t w = 0, h = 0;
        const std::set<int> greys = greys_of(read_file(path("out.bmp")), &w, &h);
        // The size is read back from the options, so each set must begin with it, in either
        // spelling. "--size=" is 7 characters, and what follows them is the value.
        const std::string size = options[0] == "--size" ? options[1] : options[0].substr(7);
        EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), size);
        EXPECT_TRUE(greys.count(-1) == 0 && !greys.empty()) << "a pixel that is not a grey";
        for (int g : greys) {
            EXPECT_TRUE(g == 0 || g == 128 || g == 255) << g;
        }
        const ToolRun converted = run_program({BMP2GREY_TOOL_PATH, "out.bmp", "out.c"}, dir_);
        EXPECT_EQ(converted.status, 0) << converted.out;
        // The preview draws each converted level in the very grey prepare wrote for it.
        const ToolRun previewed = run_program({BMP2GREY_PREVIEW_PATH, "out.c", "out.png"}, dir_);
        ASSERT_EQ(previewed.status, 0) << previewed.err;
        EXPECT_EQ(read_png_greys(path("out.png")), bmp_greys(read_file(path("out.bmp"))));
    }
}

TEST_F(PrepareCli, BadPicturesFailWithOneLineAndLeaveTheOutputAsItWas) {
    ASSERT_TRUE(write_file(path("text.png"), std::vector<uint8_t>{'h', 'i', '\n'}));
    // A RIFF file of another kind than WebP: a WAV's header, 16-bit mono at 8 kHz, no samples.
    // clang-format off
    const std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',
                                      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                      0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                                      'd', 'a', 't', 'a', 0, 0, 0, 0};
    // clang-format on
    ASSERT_TRUE(write_file(path("sound.wav"), wav));
    std::vector<uint8_t> cut = build_bmp(ramp_picture());
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(write_file(path("cut.bmp"), cut));
    fs::create_directory(path("folder"));
    struct Case {
        std::string input;
        std::string reason;
    };
    const Case cases[] = {
        {"text.png", "text.png: it is not a picture this program reads; give a PNG, JPEG, BMP, "
                     "WebP or GIF file\n"},
        {"sound.wav", "sound.wav: it is not a picture this program reads; give a PNG, JPEG, "
                      "BMP, WebP or GIF file\n"},
        {"cut.bmp", "cut.bmp: the pixel data needs 46080 bytes, but the file holds only 23013 "
                    "after the pixel data offset; the file is cut short\n"},
        {"missing.png", "missing.png: No such file or directory\n"},
        {"folder",
         "folder: it is a folder, not a picture; give the path of a PNG, JPEG, BMP, WebP or GIF "
         "file\n"},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_TRUE(write_file(path("out.bmp"), old));
        const ToolRun run = prepare({"--size", "10x10", c.input, "out.bmp"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "bmp2grey-prepare: " + c.reason);
        EXPECT_EQ(read_file(path("out.bmp")), old);
    }
    // An output that is a folder is refused once the picture is known to be good.
    ASSERT_TRUE(write_file(path("ramp.bmp"), build_bmp(ramp_picture())));
    const ToolRun folder = prepare({"ramp.bmp", "folder"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err,
              "bmp2grey-prepare: folder: it is a folder; give a file name for the BMP\n");
    // Nothing but the files the test made.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"text.png", "sound.wav", "cut.bmp", "folder", "out.bmp",
                                            "ramp.bmp"}));
}

// Where no file can be made beside the output (a folder the user may not write in, a name
// at the system's limit, which the temporary's longer name passes), an old output is refused
// and kept whole under a file-size limit that would have cut it short; a new one is made in
// place, and removed when its write fails. As root, which ignores a folder's permission bits,
// the run is made as nobody.
TEST_F(PrepareCli, WithNoRoomForATemporaryAnOldOutputIsKeptAndANewOneMadeInPlaceOrNotAtAll) {
    std::vector<std::string> as_user;
    if (!as_ordinary_user(&as_user)) {
        GTEST_SKIP() << "running as root without setpriv to become another user";
    }
    fs::permissions(dir_, fs::perms::all);
    ASSERT_TRUE(write_file(path("ramp.bmp"), build_bmp(ramp_picture())));
    fs::permissions(path("ramp.bmp"), fs::perms::all);
    fs::create_directory(path("locked"));
    const std::string longest = std::string(NAME_MAX - 4, 'n') + ".bmp";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // 100 x 100 pixels are 30,054 bytes of BMP, far past the limit.
    RunLimits limits;
    limits.file_size_bytes = 4096;
    limits.program_handles_file_size = true;
    auto run = [&](const std::string& output) {
        std::vector<std::string> argv = as_user;
        argv.insert(argv.end(), {BMP2GREY_PREPARE_PATH, "--size", "100x100", "ramp.bmp", output});
        return run_program(argv, dir_, limits);
    };
    const char* const rule = "no file can be made beside it to write the new one in first (";
    const char* const what_to_do = "), so it is kept as it was; write to a folder where files "
                                   "can be made, give a shorter name, or remove the old file "
                                   "first\n";
    for (const std::string& output : {std::string("locked/out.bmp"), longest}) {
        SCOPED_TRACE(output.substr(0, 20));
        ASSERT_TRUE(write_file(path(output), old));
        fs::permissions(path(output), fs::perms::all);
        fs::permissions(path("locked"), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
        if (geteuid() != 0) {
            fs::permissions(path("locked"), fs::perms::owner_write, fs::perm_options::remove);
        }
        const ToolRun refused = run(output);
        const int error = output == longest ? ENAMETOOLONG : EACCES;
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  "bmp2grey-prepare: " + output + ": " + rule + std::strerror(error) + what_to_do);
        EXPECT_EQ(read_file(path(output)), old);
        fs::permissions(path("locked"), fs::perms::all);
    }
    ASSERT_TRUE(fs::remove(path(longest)));
    const ToolRun failed = run(longest);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "bmp2grey-prepare: " + longest + ": writing failed: " + std::strerror(EFBIG) + "\n");
    EXPECT_FALSE(fs::exists(path(longest)));
    limits.file_size_bytes = 0;
    const ToolRun made = run(longest);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(fs::file_size(path(longest)), 54u + 100 * 300);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"ramp.bmp", "locked", longest}));
    EXPECT_TRUE(fs::exists(path("locked/out.bmp")));
}

// "-" alone is standard input or output; any other name, one character long or starting with
// "-" and more, is a file: a picture named p is read from the file p, and written to x.
TEST_F(PrepareCli, OnlyADashAloneIsAStream) {
    ASSERT_TRUE(write_file(path("ramp.bmp"), build_bmp(ramp_picture())));
    ASSERT_TRUE(write_file(path("p"), build_bmp(ramp_picture())));
    ASSERT_EQ(prepare({"--size", "8x8", "ramp.bmp", "expected.bmp"}).status, 0);
    const ToolRun named = prepare({"--size", "8x8", "p", "x"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(read_file(path("x")), read_file(path("expected.bmp")));
    EXPECT_TRUE(named.out.empty());
}

TEST_F(PrepareCli, ReplacingKeepsTheModeAndAWrongOptionIsAUsageError) {
    ASSERT_TRUE(write_file(path("ramp.bmp"), build_bmp(ramp_picture())));
    ASSERT_TRUE(write_file(path("out.bmp"), {'o', 'l', 'd'}));
    ASSERT_EQ(chmod(path("out.bmp").c_str(), 0640), 0);
    ASSERT_EQ(prepare({"--size", "8x8", "ramp.bmp", "out.bmp"}).status, 0);
    struct stat info;
    ASSERT_EQ(stat(path("out.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A new file gets what a plain create gives: 0666 less the umask (here 022, then 007).
    for (const mode_t mask : {mode_t{022}, mode_t{007}}) {
        const mode_t old_mask = umask(mask);
        fs::remove(path("new.bmp"));
        const ToolRun made = prepare({"--size", "8x8", "ramp.bmp", "new.bmp"});
        umask(old_mask);
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_EQ(stat(path("new.bmp").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << std::oct << mask;
    }

    // The smallest panels a side allows: one row, one column.
    for (const char* size : {"5x1", "1x5", "1X1"}) {
        const ToolRun made = prepare({"--size", size, "ramp.bmp", "small.bmp"});
        EXPECT_EQ(made.status, 0) << size << made.err;
    }
    // Each refusal names the option's rule, in two lines: the reason, and where the usage is
    // (the usage itself only on --help).
    struct Refusal {
        std::vector<std::string> args;
        const char* reason;
    };
    const char* const size_rule = "give WIDTHxHEIGHT in whole pixels from 1 to 1048576, such as "
                                  "296x128";
    const char* const crop_rule = "give X,Y,WIDTH,HEIGHT in whole pixels of the picture as a "
                                  "viewer shows it, the width and height from 1, such as "
                                  "0,40,640,360";
    const Refusal refusals[] = {
        {{"--fit", "squash", "ramp.bmp", "x.bmp"},
         "--fit squash: give one of contain, cover, stretch"},
        {{"--size", "0x10", "ramp.bmp", "x.bmp"}, "--size 0x10: "},
        {{"--size", "296*128", "ramp.bmp", "x.bmp"}, "--size 296*128: "},
        {{"--size", "1048577x1", "ramp.bmp", "x.bmp"}, "--size 1048577x1: "},
        {{"--levels", "200,100,50", "ramp.bmp", "x.bmp"},
         "--levels 200,100,50: give three sRGB greys from 0 to 255, each darker than the next, "
         "such as 0,128,255"},
        // Two levels alike are no darker than each other: black as grey, grey as white.
        {{"--levels", "0,0,255", "ramp.bmp", "x.bmp"},
         "--levels 0,0,255: give three sRGB greys from 0 to 255, each darker than the next, "
         "such as 0,128,255"},
        {{"--levels=0,128,128", "ramp.bmp", "x.bmp"},
         "--levels 0,128,128: give three sRGB greys from 0 to 255, each darker than the next, "
         "such as 0,128,255"},
        {{"--rotate", "45", "ramp.bmp", "x.bmp"}, "--rotate 45: give one of 0, 90, 180, 270"},
        {{"--rotate", "-90", "ramp.bmp", "x.bmp"}, "--rotate -90: give one of 0, 90, 180, 270"},
        {{"--rotate", "360", "ramp.bmp", "x.bmp"}, "--rotate 360: give one of 0, 90, 180, 270"},
        {{"--dither", "floyd", "ramp.bmp", "x.bmp"},
         "--dither floyd: give one of auto, fs, atkinson, bayer, none, search, crisp"},
        {{"--background", "red", "ramp.bmp", "x.bmp"},
         "--background red: give one of white, black, grey"},
        {{"--fit=", "ramp.bmp", "x.bmp"}, "--fit : give one of contain, cover, stretch"},
        {{"--brightness", "101", "ramp.bmp", "x.bmp"},
         "--brightness 101: give a whole number from -100 to 100"},
        {{"--max-memory", "0", "ramp.bmp", "x.bmp"},
         "--max-memory 0: give a whole number of MiB from 1 to 1048576, such as 256"},
        {{"ramp.bmp", "x.bmp", "--size"}, "--size needs a value: "},
        {{"--colour", "ramp.bmp", "x.bmp"},
         "unknown option --colour; the options are --size, --crop, --fit, --background, "
         "--rotate, --mirror, --flip, --invert, --brightness, --contrast, --dither, --levels, "
         "--palette, --red-colour and --max-memory"},
        {{"--crop", "0,0,10", "ramp.bmp", "x.bmp"},
         "--crop 0,0,10: give X,Y,WIDTH,HEIGHT in whole pixels of the picture as a viewer shows "
         "it, the width and height from 1, such as 0,40,640,360"},
        {{"--crop", "0,0,0,10", "ramp.bmp", "x.bmp"}, "--crop 0,0,0,10: "},
        {{"--crop", "-1,0,5,5", "ramp.bmp", "x.bmp"}, "--crop -1,0,5,5: "},
        {{"--crop", "0,0,5,5,", "ramp.bmp", "x.bmp"}, "--crop 0,0,5,5,: "},
        {{"--crop", "0,0,268435457,5", "ramp.bmp", "x.bmp"}, "--crop 0,0,268435457,5: "},
        {{"--palette", "red", "ramp.bmp", "x.bmp"}, "--palette red: give one of grey, grey-red"},
        {{"--red-colour", "200,30", "ramp.bmp", "x.bmp"},
         "--red-colour 200,30: give the red, green and blue of an sRGB colour from 0 to 255, "
         "such as 200,30,20"},
        {{"--red-colour", "256,0,0", "ramp.bmp", "x.bmp"},
         "--red-colour 256,0,0: give the red, green and blue of an sRGB colour from 0 to 255, "
         "such as 200,30,20"},
        {{"ramp.bmp"}, "give one input picture and one output BMP"},
    };
    for (const Refusal& refusal : refusals) {
        const ToolRun run = prepare(refusal.args);
        std::string reason = refusal.reason;
        if (reason.back() == ' ') {
            reason += refusal.args[0] == "--crop" ? crop_rule : size_rule;
        }
        EXPECT_EQ(run.status, 2) << refusal.args[0];
        EXPECT_EQ(run.err, "bmp2grey-prepare: " + reason + "\nTry 'bmp2grey-prepare --help'.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(path("x.bmp")));
    }
    // An output named as another format is refused, and a file there kept.
    for (const char* name : {"o.png", "o.JPG", "o.c"}) {
        ASSERT_TRUE(write_file(path(name), {'o', 'l', 'd'}));
        const ToolRun run = prepare({"ramp.bmp", name});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("bmp2grey-prepare: ") + name + ": its name says a "),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("but bmp2grey-prepare writes a BMP; give it a name that ends in "
                               ".bmp (or - for standard output)\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(read_file(path(name)), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    const ToolRun help = prepare({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: bmp2grey-prepare", 0), 0u);
    EXPECT_EQ(help.err, "");
}

} // namespace
