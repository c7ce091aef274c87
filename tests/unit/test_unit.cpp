// The header and data unit a firmware build puts around the converter's file: the C name a
// picture's file name makes, and bmp2grey-unit as the build runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <unistd.h>

#include "bmp2grey_rows.h"
#include "bmp_builder.h"
#include "c_name.h"
#include "reference_source.h"
#include "tool_runner.h"
#include "unit_reader.h"

namespace fs = std::filesystem;
using namespace bmp2grey;

namespace {

// One file name and the C name it must make. The same rows are checked against c_name_for_picture
// directly and again through the tool's --name-of, so a row added here is held to both.
struct NameCase {
    // May carry folders. The last part of the path counts, less the text from its last dot, so
    // dir.v1/sub/Pic.Final.BMP gives Pic_Final; a dot that opens the name is no extension, so
    // .hidden gives hidden.
    const char* file;
    const char* name;
};

// The table the CMake function's own rule is held to as well (tests/unit/c_name.cmake).
const NameCase kNames[] = {
    {"logo.bmp", "logo"},
    {"my-logo.bmp", "my_logo"},
    {"panel.v2.bmp", "panel_v2"},
    {"panel.bmp", "panel"},
    {"2nd.bmp", "picture_2nd"},
    {"123 start.bmp", "picture_123_start"},
    {"int.bmp", "int_picture"},
    {"main.png", "main_picture"},
    {"PROGMEM.bmp", "PROGMEM_picture"},
    {"HEIGHT_PIXELS.bmp", "HEIGHT_PIXELS_picture"},
    {"class.jpg", "class_picture"},
    {"__x__.bmp", "x"},
    {"a__b--c.bmp", "a_b_c"},
    {"..bmp", "picture"},
    {"___.bmp", "picture"},
    {".hidden", "hidden"},
    {"no_extension", "no_extension"},
    {"caf\xC3\xA9 \xC3\xBC.png", "caf"},
    {"dir.v1/sub/Pic.Final.BMP", "Pic_Final"},
    {"Integer.bmp", "Integer"},
    // Names the C library's headers declare: an array of that name would not compile beside
    // them.
    {"time.bmp", "time_picture"},
    {"log.png", "log_picture"},
    {"index.jpg", "index_picture"},
    {"printf.bmp", "printf_picture"},
    {"sqrtf.bmp", "sqrtf_picture"},
    {"stdio.bmp", "stdio"},
    {"timer.bmp", "timer"},
};

TEST(CName, EveryFileNameMakesTheNameTheTableGives) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(c_name_for_picture(c.file), c.name) << c.file;
    }
}

// An empty string from c_name_problem means the name is accepted; otherwise the string is the
// whole reason. The reasons are compared in full, the suggested name included, so a change of
// wording in the library has to be made here too.
TEST(CName, AGivenNameMustBeAPlainIdentifierNoneOfTheTakenWords) {
    // A single underscore inside or at the end is allowed, as a_b and panel_art_ show; the refused
    // names below have it at the start or doubled.
    for (const char* good : {"logo", "Logo_2", "a_b", "x", "panel_art_"}) {
        EXPECT_EQ(c_name_problem(good), "") << good;
    }
    // Each refusal names the rule the name breaks, and a name that keeps it.
    const std::pair<const char*, const char*> bad[] = {
        {"", "it is empty"},
        {"_logo", "it starts with _, and a picture's name starts with a letter; give another, "
                  "such as logo"},
        {"2nd", "it starts with a digit, and a C name starts with a letter; give another, such "
                "as picture_2nd"},
        {"my-logo", "it holds -, and a C name holds only ASCII letters, digits and _; give "
                    "another, such as my_logo"},
        {"my logo", "it holds a space, and a C name holds only ASCII letters, digits and _; give "
                    "another, such as my_logo"},
        {"caf\xC3\xA9", "it holds a character beyond ASCII, and a C name holds only ASCII "
                        "letters, digits and _; give another, such as caf"},
        {"my__logo", "it holds __, which C keeps for the compiler; give another, such as my_logo"},
        {"int", "it is a C or C++ keyword; give another, such as int_picture"},
        {"while", "it is a C or C++ keyword; give another, such as while_picture"},
        {"time", "it is a name the C library declares; give another, such as time_picture"},
        {"malloc", "it is a name the C library declares; give another, such as malloc_picture"},
        {"main", "it is a name every firmware with a picture uses; give another, such as "
                 "main_picture"},
        {"WIDTH_GREY_BYTES", "it is a name every firmware with a picture uses; give another, "
                             "such as WIDTH_GREY_BYTES_picture"},
    };
    for (const auto& [name, problem] : bad) {
        EXPECT_EQ(c_name_problem(name), problem) << name;
    }
}

// Gives each test a folder of its own and runs the tool with that folder passed along, so tests
// name their files by short relative names. Those short names are also what the tool prints back
// in its messages, which is why the expected errors hold no folder.
class UnitTool : public ::testing::Test {
  protected:
    // dir_ is set only once the folder exists: the ASSERT leaves SetUp at a failure, and the test
    // body does not run.
    void SetUp() override {
        // mkdtemp writes the real name over the six X's in place, so the pattern must be a
        // writable string that ends in them, not a literal.
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-unit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Clears whatever the test left, subfolders included. A test that takes write permission from
    // a folder must give it back before it ends, or the files in it cannot be removed here.
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before a tool run that follows. Binary mode keeps line ends as they are given.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A file that is not there reads as an empty string, the same as an empty file. A test that a
    // file was not written must therefore ask fs::exists, and a check that some text is absent
    // needs a successful run before it.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Takes the arguments by value, as it puts the program's path in front of them. The tests tell
    // three results apart by status: 0 for done, 1 for a file that is refused, 2 for a command
    // line that is wrong.
    ToolRun unit(std::vector<std::string> args) {
        args.insert(args.begin(), BMP2GREY_UNIT_PATH);
        return run_program(args, dir_);
    }
    std::string dir_;
};

// What bmp2grey writes for a 5 x 2 picture.
const char kConverted[] = "//Source image file: \"my-logo.bmp\"\n"
                          "#define HEIGHT_PIXELS    (2)\n"
                          "#define WIDTH_PIXELS     (5)\n"
                          "#define WIDTH_GREY_BYTES (2)\n"
                          "\n"
                          "const unsigned char Grey_2BPP[4] PROGMEM = \n"
                          "  {0x1C,0x00,\n"
                          "   0xFF,0xC0};\n";

// Holds both outputs to their full text, so any change in what the tool writes shows here first.
// The numbers come from the converted file: 5 pixels of two bits are 10 bits, so 2 bytes a row,
// and 2 rows make the 4 of my_logo[4].
TEST_F(UnitTool, WritesTheHeaderAndUnitTheBuildCompiles) {
    write("my-logo_grey.c", kConverted);
    const ToolRun run = unit({"my-logo_grey.c", "my-logo.bmp", "my-logo.h", "my-logo.c"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // File names stay as they were given, with the hyphen, in the comment; only identifiers take
    // the C name my_logo, in capitals for the include guard and the macros.
    EXPECT_EQ(read("my-logo.h"),
              "/* my_logo: the grey plane of my-logo.bmp, generated by bmp2grey. */\n"
              "#ifndef BMP2GREY_MY_LOGO_H\n"
              "#define BMP2GREY_MY_LOGO_H\n"
              "\n"
              "#define MY_LOGO_HEIGHT_PIXELS    (2)\n"
              "#define MY_LOGO_WIDTH_PIXELS     (5)\n"
              "#define MY_LOGO_WIDTH_GREY_BYTES (2)\n"
              "\n"
              "/* On AVR the array stays in program flash (read it with pgm_read_byte); elsewhere "
              "PROGMEM\n"
              "   means nothing and the array is plain const data, in flash on a 32-bit part. */\n"
              "#if defined(__AVR__)\n"
              "#include <avr/pgmspace.h>\n"
              "#endif\n"
              "#ifndef PROGMEM\n"
              "#define PROGMEM\n"
              "#endif\n"
              "\n"
              "extern const unsigned char my_logo[4] PROGMEM;\n"
              "\n"
              "#endif\n");
    // The unit does not copy the array: it includes the converted file with Grey_2BPP defined as
    // my_logo, which renames the array on the way in. The size macros of that file are undefined
    // afterwards, leaving just the prefixed ones of the header.
    EXPECT_EQ(read("my-logo.c"), "/* my_logo: the array of my-logo.bmp, generated by bmp2grey. */\n"
                                 "#include \"my-logo.h\"\n"
                                 "\n"
                                 "#define Grey_2BPP my_logo\n"
                                 "#include \"my-logo_grey.c\"\n"
                                 "#undef Grey_2BPP\n"
                                 "#undef HEIGHT_PIXELS\n"
                                 "#undef WIDTH_PIXELS\n"
                                 "#undef WIDTH_GREY_BYTES\n");
}

// The compressed array is laid out as the plain one is meant to be read: sixteen values a
// line, each line indented by four blanks, the last line holding the rest.
TEST_F(UnitTool, TheCompressedArrayHasSixteenValuesALine) {
    const std::string converted = reference_grey_source(make_threshold_picture(33, 45, 3), "n.bmp");
    write("n_grey.c", converted);
    ASSERT_EQ(unit({"--compress", "n_grey.c", "n.bmp", "n.h", "n.c"}).status, 0);
    const std::string text = read("n.c");
    // The search text is 19 characters long with its line end, which is the 19 added below to
    // reach the first line of values.
    const size_t open = text.find("BMP2GREY_FLASH = {\n");
    const size_t close = text.find("\n};\n", open);
    // Both positions are checked before the subtraction below, which would give a meaningless
    // length if either were npos.
    ASSERT_NE(open, std::string::npos) << text;
    ASSERT_NE(close, std::string::npos) << text;
    // Stops before the line end in front of the closing brace, so getline yields the value lines
    // alone, with no empty one at the end.
    std::istringstream lines(text.substr(open + 19, close - open - 19));
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) {
        all.push_back(line);
    }
    // At least two lines are needed for the branch that demands exactly sixteen values to run at
    // all.
    ASSERT_GT(all.size(), 1u) << "a picture that needs more than one line";
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& line = all[i];
        EXPECT_EQ(line.rfind("    0x", 0), 0u) << line;
        // Every value is written as 0x and two hex digits, so one x stands for one value.
        const long values = std::count(line.begin(), line.end(), 'x');
        if (i + 1 < all.size()) {
            EXPECT_EQ(values, 16) << line;
        } else {
            EXPECT_GE(values, 1);
            EXPECT_LE(values, 16);
        }
        // Four blanks, five characters for each value with its comma, and one blank between
        // neighbours: a full line is 4 + 80 + 15 = 99 characters. Trailing blanks or a missing
        // last comma would break the sum.
        EXPECT_EQ(line.size(), 4 + 5 * static_cast<size_t>(values) + (values - 1)) << line;
    }
}

// A picture too small to gain from compressing is kept plain, and its header and unit are a
// compressed one's to the firmware: the same entries, each hand-written over the plain arrays,
// the red one too; the run says so in a line.
TEST_F(UnitTool, APlaneKeptPlainKeepsTheCompressedEntries) {
    const Picture picture = make_picture(5, 2,
                                         {{255, 0, 0},
                                          {0, 0, 0},
                                          {128, 128, 128},
                                          {255, 255, 255},
                                          {255, 0, 0},
                                          {0, 0, 0},
                                          {0, 0, 0},
                                          {255, 255, 255},
                                          {255, 255, 255},
                                          {255, 0, 0}});
    ASSERT_TRUE(write_file(path("k.bmp"), build_bmp(picture)));
    // The converted file is made by the real converter from the same picture, since --red reads
    // the picture again and refuses one whose size differs from the converted plane's.
    ASSERT_EQ(run_program({BMP2GREY_TOOL_PATH, "k.bmp", "k_grey.c"}, dir_).status, 0);
    // Both passes write k.h and k.c, so the second also replaces the outputs of the first. Run
    // without --red first, a red array left over from an earlier pass cannot be mistaken for this
    // one's.
    for (const bool red : {false, true}) {
        std::vector<std::string> args = {"--compress", "k_grey.c", "k.bmp", "k.h", "k.c"};
        if (red) {
            args.insert(args.begin(), "--red");
        }
        const ToolRun run = unit(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string header = read("k.h"), text = read("k.c");
        // The line is checked in two parts around the compressed size, which is left open because
        // it depends on the coder and not on what is tested here.
        EXPECT_NE(run.out.find("bmp2grey-unit: k: compressed, its plane would take "),
                  std::string::npos)
            << run.out;
        // The plain sizes are 2 bytes a row by 2 rows, so 4 for the grey plane; the red plane adds
        // 1 byte a row, so 2 more, which makes 6.
        EXPECT_NE(run.out.find(std::string(" bytes, no fewer than the ") + (red ? "6" : "4") +
                               " of the plain one; kept plain, k_each_row as before\n"),
                  std::string::npos)
            << run.out;
        std::vector<std::string> declared = {"void k_each_row(void (*take)",
                                             "void k_rows(unsigned first, unsigned count,"};
        if (red) {
            declared.push_back("void k_each_row_with_red(");
            declared.push_back("extern const unsigned char k_red[2] PROGMEM;");
        }
        for (const std::string& entry : declared) {
            EXPECT_NE(header.find(entry), std::string::npos) << entry << "\n" << header;
        }
        // The last 8 characters are the line end, the six of #endif and its own line end, so
        // nothing may follow the guard.
        EXPECT_EQ(header.substr(header.size() - 8), "\n#endif\n");
        EXPECT_EQ(text.find("_z["), std::string::npos) << "no compressed array";
        // Red at x 0 and 4 of the top row and x 4 of the next, a bit a pixel from the highest.
        EXPECT_EQ(
            text.find("const unsigned char k_red[2] PROGMEM = {\n    0x88,\n    0x08,\n};\n") !=
                std::string::npos,
            red)
            << text;
        EXPECT_EQ(text.find("take(y, row, red_row, context);") != std::string::npos, red);
        // The reading macro is the unit's own: undefined at its end, for the next unit.
        const std::string last = "#undef K_READ\n";
        EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
    }
}

// --name wins over the name the picture's file would give: x.bmp would make x. x.bmp is not in the
// folder either, as without --red only its name is used.
TEST_F(UnitTool, AGivenNameAndTheNameOfAFile) {
    write("a_grey.c", kConverted);
    ASSERT_EQ(
        unit({"--name", "panel_art", "a_grey.c", "x.bmp", "panel_art.h", "panel_art.c"}).status, 0);
    EXPECT_NE(read("panel_art.h").find("extern const unsigned char panel_art[4] PROGMEM;\n"),
              std::string::npos);
    // Runs the tool once for each row of the table; the name is all it prints, followed by a line
    // end, so a build script can take the output as it is.
    for (const NameCase& c : kNames) {
        const ToolRun run = unit({"--name-of", c.file});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string(c.name) + "\n") << c.file;
    }
}

// Covers two kinds of refusal: a bad input file ends with status 1 and one line, a bad command
// line with status 2 and a second line that points to --help.
TEST_F(UnitTool, RefusalsAreOneLineAndLeaveTheOldFiles) {
    // Changes the first two characters alone, so the file fails on the source comment its first
    // line must hold while the rest stays well formed.
    write("bad_grey.c", std::string(kConverted).replace(0, 2, "/*"));
    // An old header is in place and no old unit, so the run has to show both that a file is kept
    // and that none is made.
    write("bad.h", "old header\n");
    const ToolRun bad = unit({"bad_grey.c", "bad.bmp", "bad.h", "bad.c"});
    EXPECT_EQ(bad.status, 1);
    // rfind from position 0 can match at the start alone, so a result of 0 means "begins with".
    // The other prefix checks of these tests work the same way.
    EXPECT_EQ(bad.err.rfind("bmp2grey-unit: bad_grey.c: ", 0), 0u) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    EXPECT_EQ(read("bad.h"), "old header\n");
    EXPECT_FALSE(fs::exists(path("bad.c")));

    // `words` is a part of the error text, enough to tell which rule refused the arguments.
    struct Usage {
        std::vector<std::string> args;
        const char* words;
    };
    // a_grey.c is not written in this test, and the status is still 2: the arguments are judged
    // before the input file matters. 31 and 65536 lie one outside the range at either end, and 5l2
    // has a letter between its digits, so it must not be read as 5.
    const Usage usages[] = {
        {{}, "give CONVERTED.c, PICTURE, HEADER.h and UNIT.c"},
        {{"--name", "int", "a_grey.c", "a.bmp", "a.h", "a.c"},
         "--name int cannot name a picture: it is a C or C++ keyword; give another, such as "
         "int_picture"},
        {{"--name", "my-logo", "a_grey.c", "a.bmp", "a.h", "a.c"}, "--name my-logo cannot"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"a_grey.c", "a.bmp", "a.h", "a.c", "--name"}, "--name needs a value"},
        {{"a", "b", "c", "d", "e"}, "four files, not more"},
        {{"--adaptive-ram", "31", "a_grey.c", "a.bmp", "a.h", "a.c"},
         "--adaptive-ram takes a number of bytes from 32 to 65535, not 31"},
        {{"--adaptive-ram", "65536", "a_grey.c", "a.bmp", "a.h", "a.c"},
         "--adaptive-ram takes a number of bytes from 32 to 65535, not 65536"},
        {{"--adaptive-ram", "5l2", "a_grey.c", "a.bmp", "a.h", "a.c"}, "not 5l2"},
        {{"--restart-every", "0", "a_grey.c", "a.bmp", "a.h", "a.c"},
         "--restart-every takes a number of rows from 1 to 65535, not 0"},
        {{"a_grey.c", "a.bmp", "a.h", "a.c", "--restart-every"},
         "--restart-every needs a number of rows"},
    };
    for (const Usage& u : usages) {
        const ToolRun run = unit(u.args);
        EXPECT_EQ(run.status, 2) << u.words;
        EXPECT_NE(run.err.find(u.words), std::string::npos) << run.err;
        // The line end in front of the search text makes sure the hint starts a line of its own;
        // with the count of two below, the reason takes exactly one line.
        EXPECT_NE(run.err.find("\nTry 'bmp2grey-unit --help'.\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
    // Options may come after the files: --name with its value as the last two words.
    write("late_grey.c", kConverted);
    const ToolRun late =
        unit({"late_grey.c", "late.bmp", "late.h", "late.c", "--name", "late_logo"});
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_NE(read("late.c").find("#define Grey_2BPP late_logo\n"), std::string::npos);
    // Help that was asked for is no error: it goes to standard output with status 0, where the
    // usage refusals above write to standard error.
    const ToolRun help = unit({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: bmp2grey-unit", 0), 0u);
}

// Files must be told apart by what they are, not by how they are spelled. The setup reaches the
// converted file through a symbolic link and a hard link, and the picture through another symbolic
// link, and the table adds spellings with ./ and sub/.. in them.
TEST_F(UnitTool, AnOutputThatNamesAnotherFileOfTheRunIsRefusedWithEveryFileKept) {
    write("logo_grey.c", kConverted);
    // Not a picture that could be decoded, so the clash has to be found without reading it as one;
    // the bytes serve to show that it was not written over.
    write("logo.bmp", "BM picture bytes");
    fs::create_directory(path("sub"));
    // A relative link target is resolved from the link's own folder, hence the .. to get from sub
    // back to the converted file.
    fs::create_symlink("../logo_grey.c", path("sub/link.c"));
    // A hard link has a path of its own that leads nowhere else, so comparing resolved paths would
    // not show that it is the converted file.
    fs::create_hard_link(path("logo_grey.c"), path("hard.c"));
    fs::create_symlink("logo.bmp", path("picture-link.h"));
    struct Clash {
        std::vector<std::string> args;
        const char* named; // the output the reason is about
        const char* words;
    };
    // Most rows name one file twice. The last two are different: their paths lead to separate
    // files that share a last part, same.x or logo_grey.c, and that alone is refused.
    const Clash clashes[] = {
        {{"logo_grey.c", "logo.bmp", "logo_grey.c", "logo.c"}, "logo_grey.c", "CONVERTED.c"},
        {{"logo_grey.c", "logo.bmp", "logo.h", "./logo_grey.c"}, "./logo_grey.c", "UNIT.c"},
        {{"logo_grey.c", "logo.bmp", "sub/link.c", "logo.c"}, "sub/link.c", "CONVERTED.c"},
        {{"logo_grey.c", "logo.bmp", "logo.h", "hard.c"}, "hard.c", "CONVERTED.c"},
        {{"logo_grey.c", "logo.bmp", "picture-link.h", "logo.c"}, "picture-link.h", "picture"},
        {{"logo_grey.c", "logo.bmp", "logo.h", "logo.bmp"}, "logo.bmp", "picture"},
        {{"logo_grey.c", "logo.bmp", "same.x", "same.x"}, "same.x", "name one file"},
        {{"logo_grey.c", "logo.bmp", "same.x", "sub/../same.x"}, "sub/../same.x", "name one file"},
        {{"logo_grey.c", "logo.bmp", "sub/same.x", "same.x"}, "same.x", "cannot share a name"},
        {{"logo_grey.c", "logo.bmp", "logo.h", "sub/logo_grey.c"}, "sub/logo_grey.c", "share"},
    };
    // All rows use the one folder without resetting it, so a file that an early run damaged or
    // created would fail the checks of the rows after it as well.
    for (const Clash& c : clashes) {
        const ToolRun run = unit(c.args);
        EXPECT_EQ(run.status, 1) << c.named;
        EXPECT_EQ(run.err.rfind(std::string("bmp2grey-unit: ") + c.named + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(read("logo_grey.c"), kConverted) << c.named;
        EXPECT_EQ(read("logo.bmp"), "BM picture bytes") << c.named;
        // The outputs that did not clash must be missing too: a refused run writes neither of its
        // two files.
        EXPECT_FALSE(fs::exists(path("logo.h"))) << c.named;
        EXPECT_FALSE(fs::exists(path("logo.c"))) << c.named;
        EXPECT_FALSE(fs::exists(path("same.x"))) << c.named;
    }
    // Two names in two folders, and a picture only named (not there), are no clash.
    fs::create_directory(path("other"));
    // Has to come after the loop, since it writes logo.c, which every row above requires to be
    // absent.
    EXPECT_EQ(unit({"logo_grey.c", "gone.bmp", "other/logo.h", "logo.c"}).status, 0);
}

} // namespace

namespace {

// The red plane of `picture` as the format states it, packed here a bit at a time: strong red
// is red 172 or more with green and blue 84 or less.
std::vector<uint8_t> red_bits(const Picture& picture) {
    // Rounded up to whole bytes: 13 pixels take 2 bytes and 203 take 26. The bits past the
    // picture's last pixel are never set and stay 0.
    const int32_t row_bytes = (picture.width + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(row_bytes) * picture.height, 0);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const Rgb p = picture.at(x, y);
            if (p.red >= 172 && p.green <= 84 && p.blue <= 84) {
                // The leftmost pixel is the highest bit: x = 0 sets 0x80 of the row's first byte,
                // x = 9 sets 1 << 6, 0x40, of its second.
                bits[static_cast<size_t>(y) * row_bytes + x / 8] |=
                    static_cast<uint8_t>(1 << (7 - x % 8));
            }
        }
    }
    return bits;
}

// The bytes of `name`'s array in a unit's text, in order.
std::vector<uint8_t> array_bytes(const std::string& text, const std::string& name) {
    std::vector<uint8_t> bytes;
    // The text in front of the name and the bracket after it make the match exact, so badge_z does
    // not find badge_red_z. A leading static does no harm.
    size_t at = text.find("const unsigned char " + name + "[");
    const size_t end = text.find("};", at);
    // Ends at the closing brace of this array, so values of a later array are not taken, and also
    // when no value is left, as npos is not below a real end.
    while ((at = text.find("0x", at)) < end) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
        at += 4;
    }
    return bytes;
}

// Takes one picture through static and adapting compression, with and without restarts, and holds
// each unit to three things: what its header says of the memory it needs, the name of its array,
// and that it decodes to the converter's plane.
TEST_F(UnitTool, AdaptingAndRestartingUnitsDeclareTheirRoomAndReadBack) {
    const std::string converted = reference_grey_source(make_sample_picture(264, 176), "s.bmp");
    write("s_grey.c", converted);
    struct Case {
        std::vector<std::string> options;
        const char* array;
        unsigned budget; // of an adapting plane's odds, 0 for a static one
    };
    const Case cases[] = {
        {{"--compress"}, "static const unsigned char s_z[", 0},
        {{"--restart-every", "16"}, "static const unsigned char s_z[", 0},
        {{"--adaptive"}, "static const unsigned char s_adaptive_z[", 512},
        {{"--adaptive-ram", "64", "--restart-every", "50"},
         "static const unsigned char s_adaptive_z[",
         64},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"s_grey.c", "s.bmp", "s.h", "s.c"});
        const ToolRun run = unit(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Nothing is printed when the plane was really compressed and the restarts asked for were
        // kept; a line here would mean that the tool fell back to something else.
        EXPECT_EQ(run.out, "") << c.options[0];
        const std::string header = read("s.h"), text = read("s.c");
        EXPECT_EQ(header.rfind(std::string("/* s: the grey plane of s.bmp, compressed") +
                                   (c.budget ? ", adapting" : "") + ", generated by bmp2grey. */\n",
                               0),
                  0u)
            << header;
        EXPECT_NE(text.find(c.array), std::string::npos) << c.options[0];
        // The room the decoder keeps for the odds, the picture's last number, is the
        // template's, within the budget.
        const size_t state = text.find("S_WIDTH_PIXELS, S_HEIGHT_PIXELS, ");
        ASSERT_NE(state, std::string::npos) << text;
        // 33 is the length of the text searched for above, so the number starts right there; stoul
        // stops at the first character that is no digit.
        const unsigned long bytes = std::stoul(text.substr(state + 33));
        if (c.budget == 0) {
            EXPECT_EQ(bytes, 0u) << c.options[0];
            // A static plane takes the three rows alone, no room for odds.
            EXPECT_NE(header.find(" bytes\n   exactly as the plain array would hold them, with "
                                  "three rows on the stack (the decoder"),
                      std::string::npos)
                << header;
            EXPECT_EQ(header.find("learns in"), std::string::npos) << header;
        } else {
            EXPECT_LE(bytes, c.budget) << text;
            // 32 is also the smallest budget that --adaptive-ram takes.
            EXPECT_GE(bytes, 32u);
            // Among the adapting cases a single option means --adaptive alone, the one that runs
            // with the default budget.
            if (c.options.size() == 1) {
                // The default budget is 512 bytes, all of which this drawing's best template
                // (8 neighbours, 2 << 8 bytes) takes.
                EXPECT_EQ(bytes, 512u) << text;
            }
            EXPECT_NE(header.find("the " + std::to_string(bytes) + " bytes its model learns in"),
                      std::string::npos)
                << header;
        }
        for (const char* entry :
             {"void s_each_row(void (*take)", "void s_rows(unsigned first, unsigned count,"}) {
            EXPECT_NE(header.find(entry), std::string::npos) << entry;
        }
        // Read back as the preview reads it: the converter's plane.
        GreyPlane plane, back;
        RedBits red;
        PathString about;
        ASSERT_TRUE(ok(load_picture_file(path("s_grey.c").c_str(), &plane, &red, &about)));
        const Status read_back = load_picture_file(path("s.c").c_str(), &back, &red, &about);
        ASSERT_TRUE(ok(read_back)) << status_text(read_back);
        EXPECT_EQ(back.bytes, plane.bytes) << c.options[0];
    }
    // The restarts' place is in the array: sixteen rows apart, eleven segments, ten places.
    ASSERT_EQ(unit({"--restart-every", "16", "s_grey.c", "s.bmp", "s.h", "s.c"}).status, 0);
    const std::vector<uint8_t> z = array_bytes(read("s.c"), "s_z");
    // Length of what stands before the restart step in a static array. The low four bits of the
    // first byte are the number of neighbours, with one model byte for each of their patterns;
    // then come one byte for the row odds and three more if bit 5 is set. For 0xA4 that is 1 + 16
    // + 1 + 3 = 21.
    const size_t head = 1 + (size_t{1} << (z[0] & 15)) + 1 + 3 * (z[0] >> 5 & 1);
    // The step between restarts is stored in two bytes, the high one first, so 16 reads as 0x00
    // 0x10.
    EXPECT_EQ(z[head] << 8 | z[head + 1], 16);
}

} // namespace

// A restart point is two bytes: where the code before the last segment passes 65535 bytes the
// array keeps no restarts, and the run says so in a line, rather than leave a partial refresh
// to find out by decoding from the top. A noisy 800 x 720 picture compresses to about 90 KB.
TEST_F(UnitTool, RestartsTheCodeIsTooLongToKeepAreSaidInALine) {
    write("n_grey.c", reference_grey_source(make_threshold_picture(800, 720, 9), "n.bmp"));
    for (const char* mode : {"--compress", "--adaptive"}) {
        const ToolRun run =
            unit({mode, "--restart-every", "64", "n_grey.c", "n.bmp", "n.h", "n.c"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "bmp2grey-unit: n: no restarts: the compressed code passes the 65535 "
                           "bytes a restart point can say; n_rows decodes from the top\n")
            << mode;
        const std::vector<uint8_t> z =
            array_bytes(read("n.c"), std::string(mode) == "--compress" ? "n_z" : "n_adaptive_z");
        // Makes sure the picture really is too large for two-byte restart points; with a shorter
        // array the line about them would have no cause.
        ASSERT_GT(z.size(), 65535u + 2 * 9);
        // An adapting array carries no model, as its odds are learned while decoding, so its
        // restart step follows the first byte directly. A static array has its model in between.
        const size_t head = std::string(mode) == "--compress"
                                ? 1 + (size_t{1} << (z[0] & 15)) + 1 + 3 * (z[0] >> 5 & 1)
                                : 1;
        // A step of 0 marks an array without restarts, although 64 was asked for.
        EXPECT_EQ(z[head] << 8 | z[head + 1], 0) << mode;
        // Its rows all the same.
        GreyPlane plane, back;
        RedBits red;
        PathString about;
        ASSERT_TRUE(ok(load_picture_file(path("n_grey.c").c_str(), &plane, &red, &about)));
        ASSERT_TRUE(ok(load_picture_file(path("n.c").c_str(), &back, &red, &about)));
        EXPECT_EQ(back.bytes, plane.bytes) << mode;
    }
    // 128 rows of it: their code within reach, the restart kept, nothing said; every 128 rows
    // or more, only the first row's, as asked, and nothing said either.
    write("t_grey.c", reference_grey_source(make_threshold_picture(800, 128, 9), "t.bmp"));
    // `every` goes to the tool as text and `kept` is the step the array must then hold. With 128
    // rows, numbered 0 to 127, a step of 64 puts one restart at row 64, while 128 and 200 would
    // put the first one past the last row, so 0 is stored.
    for (const auto& [every, kept] :
         {std::pair<const char*, int>{"64", 64}, {"128", 0}, {"200", 0}}) {
        const ToolRun run = unit({"--restart-every", every, "t_grey.c", "t.bmp", "t.h", "t.c"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "") << every;
        const std::vector<uint8_t> z = array_bytes(read("t.c"), "t_z");
        const size_t head = 1 + (size_t{1} << (z[0] & 15)) + 1 + 3 * (z[0] >> 5 & 1);
        EXPECT_EQ(z[head] << 8 | z[head + 1], kept) << every;
    }
}

// Compares the tool's red array with red_bits, a separate packing of the same rule, over a picture
// whose colours sit on both sides of each threshold.
TEST_F(UnitTool, TheRedPlaneMarksStrongRedABitAPixel) {
    // Red, grey, black and white patches, a red-to-white ramp across the thresholds (green and
    // blue rise together from 0 to 255), and red at each band's edge; 13 wide, so rows end
    // part way into a byte.
    std::vector<Rgb> pixels;
    const Rgb patches[] = {{255, 0, 0}, {128, 128, 128}, {0, 0, 0}, {255, 255, 255}};
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            if (y < 2) {
                // Splits 13 columns over four patches by whole division: x 0 to 3 are red, 4 to 6
                // grey, 7 to 9 black and 10 to 12 white.
                pixels.push_back(patches[x * 4 / 13]);
            } else if (y < 4) {
                // Crosses the limit of 84 between two neighbours: x = 3 gives 765 / 12 = 63 and is
                // still strong red, x = 4 gives 1020 / 12 = 85 and is one too many.
                const uint8_t v = static_cast<uint8_t>(x * 255 / 12);
                pixels.push_back({255, v, v});
            } else {
                // The first, fifth and last of these are marked. The others miss by one channel
                // each: red 171, green 85, blue 85 and blue 90.
                const Rgb edges[] = {{172, 84, 84}, {171, 84, 84}, {172, 85, 84}, {172, 84, 85},
                                     {255, 84, 0},  {200, 0, 90},  {172, 0, 0}};
                // 13 columns are more than the 7 colours, so each occurs in both rows, and adding
                // y shifts them by one bit place from row to row.
                pixels.push_back(edges[(x + y) % 7]);
            }
        }
    }
    const Picture picture = make_picture(13, 6, pixels);
    // A BMP can store its rows from the bottom or from the top. The red plane is read from the
    // picture itself, so it must come out the same, top row first, for both orders.
    for (const bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        BmpLayout layout;
        layout.top_down = top_down;
        ASSERT_TRUE(write_file(path("red.bmp"), build_bmp(picture, layout)));
        ASSERT_EQ(run_program({BMP2GREY_TOOL_PATH, "red.bmp", "red_grey.c"}, dir_).status, 0);
        // Kept from before the run, to show further down that the tool only reads the converted
        // file.
        const std::string converted = read("red_grey.c");
        const ToolRun run = unit({"--red", "red_grey.c", "red.bmp", "red.h", "red.c"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string header = read("red.h");
        EXPECT_NE(header.find("#define RED_WIDTH_RED_BYTES  (2)\n"), std::string::npos) << header;
        // 12 is 2 bytes a row for 6 rows. The array's name is the picture's, red, with _red added.
        EXPECT_NE(header.find("extern const unsigned char red_red[12] PROGMEM;\n"),
                  std::string::npos)
            << header;
        const std::string text = read("red.c");
        EXPECT_EQ(array_bytes(text, "red_red"), red_bits(picture));
        // The grey plane is the converter's file, included unchanged.
        EXPECT_NE(text.find("#include \"red_grey.c\"\n"), std::string::npos);
        EXPECT_EQ(read("red_grey.c"), converted);
    }
    // Without --red the pair is as before: no red plane anywhere.
    ASSERT_EQ(unit({"red_grey.c", "red.bmp", "plain.h", "plain.c"}).status, 0);
    // The picture's own name is red, without an underscore before it, so a search for _red finds
    // only names that belong to a red plane.
    EXPECT_EQ(read("plain.h").find("_red"), std::string::npos);
    EXPECT_EQ(read("plain.c").find("_red"), std::string::npos);
    // A picture of other sizes than the converted plane is refused.
    ASSERT_TRUE(write_file(path("other.bmp"), build_bmp(make_threshold_picture(5, 2, 3), {})));
    const ToolRun other = unit({"--red", "red_grey.c", "other.bmp", "o.h", "o.c"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "bmp2grey-unit: other.bmp: it is 5 x 2, but CONVERTED.c is 13 x 6; give "
                         "the picture bmp2grey converted\n");
    EXPECT_FALSE(fs::exists(path("o.h")));
    // A picture that is no BMP is refused naming the picture, not the files to write.
    write("notes.txt", "not a picture\n");
    const ToolRun text = unit({"--red", "red_grey.c", "notes.txt", "n.h", "n.c"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err.rfind("bmp2grey-unit: notes.txt: ", 0), 0u) << text.err;
    EXPECT_FALSE(fs::exists(path("n.h")));
}

// Checks the compressed red plane at both ends: the declarations a firmware calls, and the two
// arrays decoded together through bmp2grey_rows_with_red and compared with planes made without the
// tool.
TEST_F(UnitTool, TheRedPlaneCompressedComesBackBesideTheGreyRows) {
    // The sample's red band and disc beside its greys, 13 pixels short of a byte's eight.
    const Picture picture = make_sample_picture(203, 77);
    ASSERT_TRUE(write_file(path("badge.bmp"), build_bmp(picture, {})));
    ASSERT_EQ(run_program({BMP2GREY_TOOL_PATH, "badge.bmp", "badge_grey.c"}, dir_).status, 0);
    const ToolRun run =
        unit({"--red", "--compress", "badge_grey.c", "badge.bmp", "badge.h", "badge.c"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string header = read("badge.h");
    for (const char* line :
         {"#define BADGE_WIDTH_RED_BYTES  (26)\n",
          "void badge_each_row(void (*take)(unsigned y, const unsigned char *row, void *context), "
          "void *context);\n",
          "void badge_each_row_with_red(void (*take)(unsigned y, const unsigned char *row,\n"
          "                                const unsigned char *red_row, void *context),\n"
          "                   void *context);\n"}) {
        EXPECT_NE(header.find(line), std::string::npos) << line << " in\n" << header;
    }
    // The unit's two arrays, decoded as the firmware decodes them, give the plain planes.
    const std::string text = read("badge.c");
    const std::vector<uint8_t> z = array_bytes(text, "badge_z");
    const std::vector<uint8_t> red_z = array_bytes(text, "badge_red_z");
    // An empty result means there is no badge_red_z in the unit, so this also makes sure that the
    // red plane was compressed and not kept plain.
    ASSERT_FALSE(red_z.empty()) << text;
    // Gathers the decoded rows one after the other, which gives the layout of the plain planes if
    // they arrive from the top down.
    struct Sink {
        std::vector<uint8_t> grey, red;
    } sink;
    // red_rows holds two rows of 26 bytes and the picture has 77, so the callback must copy each
    // row before it returns; the room is used again for later rows.
    std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(203)), red_rows(2 * 26);
    // The callback captures nothing and reaches the sink through its context pointer, as a plain C
    // function given to badge_each_row_with_red would. Per row it copies 51 grey bytes, 203 pixels
    // of two bits rounded up, and 26 red ones.
    bmp2grey_rows_with_red(
        z.data(), z.size(), red_z.data(), red_z.size(), 203, 77, rows.data(), red_rows.data(),
        nullptr, 0,
        [](unsigned, const unsigned char* row, const unsigned char* red_row, void* context) {
            auto* s = static_cast<Sink*>(context);
            s->grey.insert(s->grey.end(), row, row + 51);
            s->red.insert(s->red.end(), red_row, red_row + 26);
        },
        &sink);
    EXPECT_EQ(sink.red, red_bits(picture));
    // The expected grey plane comes from the reference source made out of the picture, not from
    // badge_grey.c, so a fault shared by converter and unit would still show.
    const std::string plain = reference_grey_source(picture, "badge.bmp");
    EXPECT_EQ(sink.grey, array_bytes(plain, "Grey_2BPP"));
}

// The state an adapting unit's picture takes: the last number of its description.
uint32_t adapting_state_of(const std::string& unit) {
    const size_t end = unit.find("};", unit.find("_picture BMP2GREY_FLASH = {"));
    // Steps back from the closing brace to the last blank, so the number after it is read whatever
    // stands in front: a description that ends in ", 512" gives 512.
    const size_t start = unit.find_last_of(' ', end) + 1;
    return static_cast<uint32_t>(std::stoul(unit.substr(start, end - start)));
}

TEST_F(UnitTool, AnAdaptingBudgetIsKeptWhereverAdaptiveStands) {
    // A pattern whose best template within 2048 bytes takes more than the 512 that --adaptive
    // alone allows.
    std::vector<Rgb> pixels;
    const Rgb levels[] = {{255, 255, 255}, {128, 128, 128}, {0, 0, 0}};
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            // x * y / 5 is a whole division, which makes the step between neighbours change over
            // the picture instead of repeating one short pattern in every row.
            pixels.push_back(levels[(x * 7 + y * 13 + x * y / 5) % 3]);
        }
    }
    write("d_grey.c", reference_grey_source(make_picture(200, 120, pixels), "d.bmp"));
    ASSERT_EQ(unit({"--adaptive", "d_grey.c", "d.bmp", "d.h", "d.c"}).status, 0);
    const std::string small = read("d.c");
    // The upper bound is the default budget; the unit's text is kept because the next run writes
    // over d.c.
    EXPECT_LE(adapting_state_of(small), 512u);
    ASSERT_EQ(unit({"--adaptive-ram", "2048", "d_grey.c", "d.bmp", "d.h", "d.c"}).status, 0);
    const std::string large = read("d.c");
    // If the larger budget made no difference, the loop below would pass even where --adaptive set
    // the budget back to 512, so the test stops here.
    ASSERT_GT(adapting_state_of(large), 512u) << "the picture needs more than 512 bytes";
    // --adaptive alone only turns adapting on. Given with --adaptive-ram it must leave the 2048
    // bytes as they are, before or after it, and the unit must match to the last byte.
    for (const auto& order : {std::vector<std::string>{"--adaptive-ram", "2048", "--adaptive"},
                              std::vector<std::string>{"--adaptive", "--adaptive-ram", "2048"}}) {
        std::vector<std::string> args = order;
        args.insert(args.end(), {"d_grey.c", "d.bmp", "d.h", "d.c"});
        ASSERT_EQ(unit(args).status, 0);
        EXPECT_EQ(read("d.c"), large) << order[0];
    }
}

// Feeds input that is endless, very long or makes a huge claim, and requires a plain refusal where
// reading it all or allocating what it claims would not fit the limit.
TEST_F(UnitTool, HostileConvertedFilesAreRefusedWithinAFewMiB) {
    RunLimits limits;
#ifndef BMP2GREY_TOOL_SANITIZED
    // The sanitizers reserve far more address space for their shadow memory: there the
    // refusals are checked without the limit.
    limits.address_space_bytes = 256ull << 20;
#endif
    std::ofstream(path("lines_grey.c"), std::ios::binary) << std::string(300000000, '\n');
    // 2^30 x 1 pixels claimed, one byte held.
    write("huge_grey.c", "//Source image file: \"h.bmp\"\n#define HEIGHT_PIXELS    (1)\n"
                         "#define WIDTH_PIXELS     (1073741824)\n"
                         "#define WIDTH_GREY_BYTES (268435456)\n\n"
                         "const unsigned char Grey_2BPP[268435456] PROGMEM = \n  {0x00};\n");
    // /dev/zero never ends and holds no line end, so only a limit on the length of a line can stop
    // the read.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "/dev/zero: line 1 runs past the 65536 bytes a line of it can take"},
        {"lines_grey.c", "lines_grey.c: line 1: expected the \"//Source image file:\" comment"},
        {"huge_grey.c", "huge_grey.c: line 7: the row holds 1 values, WIDTH_GREY_BYTES is "
                        "268435456"},
    };
    for (const auto& [input, says] : cases) {
        // Calls run_program directly because the fixture's unit() takes no limits.
        const ToolRun run = run_program({BMP2GREY_UNIT_PATH, input, "h.bmp", "h.h", "h.c"}, dir_,
                                        limits);
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_EQ(run.err.rfind("bmp2grey-unit: " + says, 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(path("h.h")));
        EXPECT_FALSE(fs::exists(path("h.c")));
    }
    fs::remove(path("lines_grey.c"));
}

// A run replaces both outputs or neither. The header is good in most rows and the unit is not, so
// a tool that wrote the header before looking at the unit would lose the old one.
TEST_F(UnitTool, BothOutputsAreCheckedBeforeEitherIsReplaced) {
    write("my-logo_grey.c", kConverted);
    write("old.h", "old header\n");
    fs::create_directories(path("folder.c"));
    fs::create_directories(path("locked"));
    write("locked/u.c", "old unit\n");
    // Without write permission no entry can be made or replaced in the folder. The old u.c in it
    // keeps its own permissions, so the refusal comes from the folder.
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = geteuid() == 0; // root writes where the permissions say no
    // `says` is the full error text, or null for the locked folder, where only the start of the
    // line is compared and the reason after it is left open.
    const struct {
        const char* header;
        const char* unit;
        const char* says;
    } cases[] = {
        {"old.h", "folder.c", "bmp2grey-unit: folder.c: it is a folder; give a file name for UNIT.c\n"},
        {"folder.c", "new.c",
         "bmp2grey-unit: folder.c: it is a folder; give a file name for HEADER.h\n"},
        {"old.h", "missing/u.c", "bmp2grey-unit: missing/u.c: No such file or directory\n"},
        {"old.h", "locked/u.c", nullptr},
    };
    for (const auto& c : cases) {
        // The row with no fixed text is the one that depends on permissions, which do not hold
        // root back.
        if (!c.says && root) {
            continue;
        }
        const ToolRun run = unit({"my-logo_grey.c", "my-logo.bmp", c.header, c.unit});
        EXPECT_EQ(run.status, 1) << c.unit;
        if (c.says) {
            EXPECT_EQ(run.err, c.says);
        } else {
            EXPECT_EQ(run.err.rfind("bmp2grey-unit: locked/u.c: ", 0), 0u) << run.err;
        }
        EXPECT_EQ(read("old.h"), "old header\n") << c.unit;
        EXPECT_FALSE(fs::exists(path("new.c")));
    }
    EXPECT_EQ(read("locked/u.c"), "old unit\n");
    // Given back so that TearDown can delete the file inside.
    fs::permissions(path("locked"), fs::perms::owner_all);
    // Nothing of the run is left beside them.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "my-logo_grey.c" || name == "old.h" || name == "folder.c" ||
                    name == "locked")
            << name;
    }
}

// The two-bit codes a converted file uses are 0, 1 and 3, as in the 0x1C of kConverted, which is
// 00 01 11 00. Code 2 must be found at each of the four places in a byte, not only at the first.
TEST_F(UnitTool, LevelCodeTwoInAnyPixelIsRefused) {
    // 5 x 1, two bytes a row; code 2 (bits 10) in each of the first byte's four pixels.
    for (const char* byte : {"0x80", "0x20", "0x08", "0x02"}) {
        write("c_grey.c", std::string("//Source image file: \"c.bmp\"\n") +
                              "#define HEIGHT_PIXELS    (1)\n#define WIDTH_PIXELS     (5)\n"
                              "#define WIDTH_GREY_BYTES (2)\n\n"
                              "const unsigned char Grey_2BPP[2] PROGMEM = \n  {" +
                              byte + ",0x00};\n");
        const ToolRun run = unit({"c_grey.c", "c.bmp", "c.h", "c.c"});
        EXPECT_EQ(run.status, 1) << byte;
        EXPECT_EQ(run.err, "bmp2grey-unit: c_grey.c: line 7: value 1 of the row holds level code "
                           "2; give a file bmp2grey wrote\n")
            << byte;
        EXPECT_FALSE(fs::exists(path("c.h")));
    }
}

// A compressed unit's text holding `z` (and `red_z`, where not empty) for a picture `t`.
std::string unit_text_of(const std::vector<uint8_t>& z, const std::vector<uint8_t>& red_z) {
    std::string text = "/* t: the compressed grey plane of t.bmp, generated by bmp2grey. */\n"
                       "#include \"t.h\"\n";
    // Adds one array to `text`, with the size in the brackets taken from the vector, so the
    // declared and the held count agree and only the length itself can be at fault.
    const auto array = [&](const char* name, const std::vector<uint8_t>& bytes) {
        text += std::string("static const unsigned char ") + name + "[" +
                std::to_string(bytes.size()) + "] BMP2GREY_FLASH = {\n   ";
        // Enough for a blank, 0x, two digits, a comma and the closing null: 7 of the 8.
        char value[8];
        for (uint8_t b : bytes) {
            std::snprintf(value, sizeof value, " 0x%02X,", b);
            text += value;
        }
        text += "\n};\n";
    };
    array("t_z", z);
    // An empty vector leaves the red array out altogether instead of writing one of size 0, which
    // is what the last check of the test below relies on.
    if (!red_z.empty()) {
        array("t_red_z", red_z);
    }
    return text;
}

// Tries lengths just below and exactly at what the head needs, so a bound that is off by one fails
// on one side or the other.
TEST(CompressedUnit, EachArrayMustHoldTheHeadItsHeaderCallsFor) {
    // 4 x 3 pixels, a byte a row. A static template of 4 neighbours with runs (0xA4): 1 + 16
    // model bytes + the row odds + 3 run odds, then K: 23 bytes; with K = 1, two restart points
    // more for rows 1 and 2: 27. A red array's model: 16 bytes.
    const std::string header = "#define T_HEIGHT_PIXELS    (3)\n#define T_WIDTH_PIXELS     (4)\n"
                               "#define T_WIDTH_GREY_BYTES (1)\n#define T_WIDTH_RED_BYTES  (1)\n";
    // Builds a grey array of `size` bytes with `every` as its restart step. The filling has no
    // meaning beyond being there, as only lengths are judged.
    const auto grey = [](size_t size, uint8_t every) {
        std::vector<uint8_t> z(size, 0x80);
        z[0] = 0xA4;
        // Bytes 21 and 22 hold the step, high byte first. An array of 22 bytes ends in the middle
        // of it, so it is left alone and nothing is written past its end.
        if (size > 22) {
            z[21] = 0;
            z[22] = every;
        }
        return z;
    };
    // `holds` is the length of the array at fault, the red one in the last row, and `needs` the
    // least it must have. With a step of 1 the restarts at rows 1 and 2 take two bytes each, so 23
    // + 4 = 27 and 26 is one short.
    const struct {
        std::vector<uint8_t> z, red_z;
        uint64_t holds, needs; // 0: accepted
    } cases[] = {
        {grey(22, 0), std::vector<uint8_t>(16, 0x80), 22, 23},
        {grey(23, 0), std::vector<uint8_t>(16, 0x80), 0, 0},
        {grey(26, 1), std::vector<uint8_t>(16, 0x80), 26, 27},
        {grey(27, 1), std::vector<uint8_t>(16, 0x80), 0, 0},
        {grey(23, 0), std::vector<uint8_t>(15, 0x80), 15, 16},
    };
    for (const auto& c : cases) {
        GreyPlane plane;
        RedBits red;
        const Status status =
            read_compressed_unit(unit_text_of(c.z, c.red_z), header, &plane, &red);
        const std::string what = std::to_string(c.z.size()) + " and " +
                                 std::to_string(c.red_z.size());
        if (c.needs == 0) {
            EXPECT_TRUE(ok(status)) << what << ": " << status_text(status);
            // One byte a row for 3 rows: the plane has its full size even though the array ends
            // with its head. What the rows hold is not checked.
            EXPECT_EQ(plane.bytes.size(), 3u) << what;
            continue;
        }
        // The status carries both counts as numbers beside the reason, the length held in `value`
        // and the length needed in `limit`.
        EXPECT_EQ(status.reason, Reason::unit_array_too_short) << what;
        EXPECT_EQ(status.value, c.holds) << what;
        EXPECT_EQ(status.limit, c.needs) << what;
    }
    // A red array the header gives no row bytes for, and row bytes with no red array.
    GreyPlane plane;
    RedBits red;
    std::string no_red_macro = header;
    // Cuts from the macro to the end of the text, which removes that one line because it is the
    // last of the header.
    no_red_macro.erase(no_red_macro.find("#define T_WIDTH_RED_BYTES"));
    const Status unsized = read_compressed_unit(
        unit_text_of(grey(23, 0), std::vector<uint8_t>(16, 0x80)), no_red_macro, &plane, &red);
    EXPECT_EQ(status_text(unsized), "expected \"#define T_WIDTH_RED_BYTES (n)\" with n above 0");
    // The header still gives red row bytes here, so the missing red array is an error and not
    // taken for a picture without red.
    const Status missing = read_compressed_unit(unit_text_of(grey(23, 0), {}), header, &plane, &red);
    EXPECT_EQ(missing.reason, Reason::unit_no_array);
}
