// The converter as its users run it: messages, exit statuses and what happens to the files.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "bmp_builder.h"
#include "golden.h"
#include "reference_source.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Asks about the tool under test and not about the machine the tests run on: a Windows build is
// driven through Wine from a POSIX test program, so an #ifdef here would answer for the wrong
// side. The text helpers below branch on it, and tests that rest on one system's file rules skip
// by it.
bool windows() {
    return tool_target().windows;
}

// Standard output and the generated file are text: CR LF line ends on Windows.
std::string text_lines(const std::string& text) {
    // Expected texts are written with LF throughout and pass through here once: "a\n" becomes
    // "a\r\n" for a Windows tool. A text that already has CR LF would come out with two CRs, so
    // convert at the comparison and not earlier.
    if (!windows()) {
        return text;
    }
    std::string crlf;
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

// The words the tool's own C runtime has for an error number. The host's strerror speaks for a
// POSIX tool; for a Windows one the wording comes from the table. at() throws for a number the
// table lacks, so a new Windows case with another error needs its entry here first.
std::string error_text(int error) {
    if (!windows()) {
        return std::strerror(error);
    }
    static const std::map<int, std::string> msvcrt = {{2, "No such file or directory"},
                                                      {13, "Permission denied"},
                                                      {22, "Invalid argument"},
                                                      {27, "File too large"},
                                                      {28, "No space left on device"}};
    return msvcrt.at(error);
}

// The program name as the tool sees it in its argument vector.
std::string program_name() {
    if (!windows()) {
        return tool_target().tool;
    }
    // Wine shows the host's root folder as drive Z:, so a tool at /opt/tool.exe sees itself as
    // Z:\opt\tool.exe. The usage text repeats that form, which is why the path is made absolute
    // before its slashes are turned.
    std::string dos = "Z:" + fs::absolute(tool_target().tool).string();
    for (char& c : dos) {
        c = c == '/' ? '\\' : c;
    }
    return dos;
}

// Goes to standard output, after whatever the run had printed before it failed. It holds the
// program's own path, so it is built for the tool in use and cannot be a constant.
std::string usage() {
    return "Usage:\n  " + program_name() +
           " [infile] [grey2bpp_and_red1bpp]\n"
           "  [infile] is 24-bit BMP\n"
           "  [grey2bpp_and_red1bpp] is C source for Gray 2BPP and Red 1BPP packed source\n";
}

std::string reading(const std::string& path) {
    return "Reading input bitmap: " + path + "\n";
}

// The header values as the tool echoes them, with the height signed as the file stores it: a
// top-down picture of 9 rows prints -9. Whether an expected text has these lines tells how far the
// run got before it was refused.
std::string fields(int width, int height, int bits) {
    return "biWidth = " + std::to_string(width) + "\nbiHeight = " + std::to_string(height) +
           "\nbiBitCount = " + std::to_string(bits) + "\n";
}

// Printed once the output is open. A failed write therefore has this line ahead of its error, and
// a failed open does not.
std::string opened(const std::string& path) {
    return "Opened \"" + path + "\" as the 2bpp grey + 1bpp red output file.\n";
}

// Follows a refused input, before the usage. The wrong-depth refusals print depth_refused() in its
// place.
const char kLoadFailed[] = "Error reading/processing the BMP.\n";

// Gives a test a new folder of its own and runs the tool with that folder as its working
// directory. A bare name passed to the tool and path(name) in the test therefore mean the same
// file, while the messages still show the bare name.
class Cli : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so without a tool the tests
        // fail here with the name of the variable to set.
        ASSERT_FALSE(tool_target().tool.empty()) << "BMP2GREY_TOOL names the tool to test";
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-cli-XXXXXX").string();
        // mkdtemp writes the chosen letters over the six X's in the string it is given, so it
        // needs the writable buffer, and dir_ can be taken from it only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Emptying a folder needs write permission on it, and remove_all throws when it fails. A test
    // that leaves a file in a locked folder has to unlock it before it ends.
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    // The assertion leaves this helper and not the test that called it: a failed write marks the
    // test as failed, but its next statements still run.
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        ASSERT_TRUE(write_file(path(name), bytes));
    }
    // The raw bytes, CRs included, so generated text is compared with text_lines() of what is
    // expected.
    std::string contents(const std::string& name) const {
        const std::vector<uint8_t> bytes = read_file(path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    bool exists(const std::string& name) const { return fs::exists(path(name)); }
    // Names at the top of the folder, dot files too, so a temporary file left behind shows up.
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    ToolRun run(const std::vector<std::string>& args) const { return run_tool(args, dir_); }

    // Expects the status, standard output and standard error (empty unless given).
    static void expect_run(const ToolRun& r, int status, const std::string& out,
                           const std::string& err = "") {
        // The three checks are non-fatal, so one failing run reports its status and both streams
        // together. Callers pass LF text, as the conversion is made here.
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, text_lines(out));
        EXPECT_EQ(r.err, text_lines(err));
    }

    std::string dir_;
};

// Both sizes are chosen uneven on purpose of coverage: 21 pixels are 63 bytes, so a BMP row
// carries one byte of padding to reach 64, and 42 bits of grey end inside a byte. Built on first
// use and shared, so tests change a BmpLayout and not the picture.
const Picture& example() {
    static const Picture picture = make_sample_picture(21, 9);
    return picture;
}

// The paths as given: each is printed as given and the input's is the comment line.
TEST_F(Cli, ConvertsAPictureNamingThePathsAsGiven) {
    struct NameCase {
        const char* name;
        std::string input, output;
    };
    // With one path for both, the run can succeed only if the picture has been read before its
    // file is replaced. The names with dashes would fail if the converter looked for options.
    const NameCase cases[] = {
        {"plain names", "in.bmp", "out.c"},
        {"the output replaces the input", "pic.bmp", "pic.bmp"},
        {"option-looking names are paths", "-h", "--"},
        {"a path through a folder", "./in.bmp", "./out.c"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is written anew for each case, since a case may have replaced it with C
        // source.
        put(c.input, build_bmp(example()));
        expect_run(run({c.input, c.output}), 0,
                   reading(c.input) + fields(21, 9, 24) + opened(c.output) + "Complete.\n");
        EXPECT_EQ(contents(c.output), text_lines(reference_grey_source(example(), c.input)));
        // When input and output are one path, the second remove finds nothing; it then returns
        // false and does not throw.
        fs::remove(path(c.input));
        fs::remove(path(c.output));
    }
}

// A picture ImageMagick wrote, of colours at every threshold, against the array a script
// worked out from the level table (tests/golden/make-golden.sh): no code of ours made either.
TEST_F(Cli, TheGoldenThresholdPictureGivesTheArrayWorkedOutFromTheTable) {
    put("thresholds.bmp", read_file(golden_converter_picture()));
    const ToolRun r = run({"thresholds.bmp", "out.c"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> expected = golden_converter_values();
    // 20 pixels of 2 bits are 5 bytes a row, and 37 rows make 185 values. Checking the count first
    // keeps an unread or shortened golden file from matching an equally short result.
    ASSERT_EQ(expected.size(), 5u * 37u);
    EXPECT_EQ(array_values(contents("out.c")), expected);
    // The values alone do not fix the shape, since 185 bytes could be cut into other rows, so the
    // two sizes are looked for separately.
    EXPECT_NE(contents("out.c").find(text_lines("#define HEIGHT_PIXELS    (37)\n"
                                                "#define WIDTH_PIXELS     (20)\n")),
              std::string::npos);
}

// One picture stored in different ways must give one and the same C source; just the echoed height
// may differ.
TEST_F(Cli, ConvertsEveryLayoutTheSameWay) {
    struct LayoutCase {
        const char* name;
        void (*change)(BmpLayout&);
    };
    const LayoutCase cases[] = {
        {"top-down", [](BmpLayout& l) { l.top_down = true; }},
        {"biSizeImage 0", [](BmpLayout& l) { l.size_image_zero = true; }},
        {"V4 header", [](BmpLayout& l) { l.info_header_bytes = 108; }},
        {"V5 header with a gap",
         [](BmpLayout& l) {
             // A 14-byte file header and 124 bytes of info header already reach byte 138, so a
             // converter that took the pixels from byte 54 would read header fields as colours.
             l.info_header_bytes = 124;
             l.gap_bytes = 6;
         }},
        {"top-down with biSizeImage 0",
         [](BmpLayout& l) {
             l.top_down = true;
             l.size_image_zero = true;
         }},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layout for each case, so that one case's change does not carry over into the next.
        BmpLayout layout;
        c.change(layout);
        put("in.bmp", build_bmp(example(), layout));
        // A top-down BMP is marked by a negative height, and the tool prints the stored value.
        const int height = layout.top_down ? -9 : 9;
        expect_run(run({"in.bmp", "out.c"}), 0,
                   reading("in.bmp") + fields(21, height, 24) + opened("out.c") + "Complete.\n");
        EXPECT_EQ(contents("out.c"), text_lines(reference_grey_source(example(), "in.bmp")));
    }
}

TEST_F(Cli, WrongArgumentCountPrintsUsageAlone) {
    // The picture is a good one, so nothing but the number of arguments can be the cause of the
    // failure.
    put("in.bmp", build_bmp(example()));
    const std::vector<std::vector<std::string>> cases = {
        {}, {"in.bmp"}, {"in.bmp", "out.c", "extra.c"}, {"in.bmp", "out.c", "x", "y"}};
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        // Not even the "Reading input bitmap" line may come first: the count is checked before any
        // file is touched. The listing then shows that the named outputs were not made.
        expect_run(r, 1, usage());
        EXPECT_EQ(listing(), std::vector<std::string>{"in.bmp"}) << args.size() << " arguments";
    }
}

// Every refusal of the input: the console lines, the reason on standard error, status 1, and
// the output left alone (an existing output keeps its bytes and its modification time; a
// missing one is not created) and the input too.
struct RefusalCase {
    const char* name;
    std::vector<uint8_t> file; // empty: the input does not exist
    std::string expected_out;
    std::string reason; // after "bmp2grey: in.bmp: "
};

// Starts from the default layout, so a case differs from the good picture just in what its change
// sets, and can be written as one expression inside the table. The lambdas capture nothing, which
// lets them convert to the plain function pointer.
BmpLayout layout_with(void (*change)(BmpLayout&)) {
    BmpLayout layout;
    change(layout);
    return layout;
}

// The doubled spaces belong to the message; the comparison is byte for byte.
std::string depth_refused(int bits) {
    return "This  program  can  only  process  24  bit  BMPs, the  input  BMP  is  " +
           std::to_string(bits) + "\n";
}

// The expected text shows the order of the checks. Cases built on load_failed are refused from the
// file's signature, length, offset and claimed size, before any header value is printed. Those
// with fields() pass these checks and are refused for depth, compression, width, height or row
// size. A new case must use the form that fits its stage.
std::vector<RefusalCase> refusal_cases() {
    const std::string head = reading("in.bmp");
    const std::string load_failed = head + kLoadFailed + usage();
    const std::vector<uint8_t> good = build_bmp(example()); // 630 bytes: 54 + 64 * 9
    std::vector<RefusalCase> cases;
    cases.push_back({"missing input",
                     {},
                     head + "Error# 2: " + error_text(2) + " reading the BMP in: \"in.bmp\"\n" +
                         kLoadFailed + usage(),
                     error_text(2)});
    cases.push_back({"not a BMP",
                     {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0},
                     load_failed,
                     "it is not a BMP picture (it does not start with \"BM\"); save it as a "
                     "24-bit BMP"});
    cases.push_back({"a PNG renamed .bmp",
                     {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
                     load_failed,
                     "it is a PNG picture; bmp2grey-prepare makes a panel-ready 24-bit BMP of it"});
    cases.push_back(
        {"a JPEG renamed .bmp",
         {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0},
         load_failed,
         "it is a JPEG picture; bmp2grey-prepare makes a panel-ready 24-bit BMP of it"});
    cases.push_back({"a GIF renamed .bmp",
                     {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0},
                     load_failed,
                     "it is a GIF picture; bmp2grey-prepare makes a panel-ready 24-bit BMP of it"});
    // 629 bytes less the 54 of the headers leave 575, one fewer than the 576 the header claims.
    std::vector<uint8_t> truncated = good;
    truncated.resize(truncated.size() - 1);
    cases.push_back({"pixels cut short", truncated, load_failed,
                     "the pixel data needs 576 bytes, but the file holds only 575 after the "
                     "pixel data offset; the file is cut short"});
    // One byte short of the 14 + 40 header bytes. The file still starts with "BM", so it is the
    // length check that refuses it.
    std::vector<uint8_t> headers_cut = good;
    headers_cut.resize(53);
    cases.push_back({"shorter than both headers", headers_cut, load_failed,
                     "the file is 53 bytes long, shorter than the 54 bytes of the BMP headers; "
                     "it is cut short or not a BMP"});
    // bfOffBits is stored low byte first in bytes 10 to 13, so byte 13 is its highest: 0x80 there
    // turns 54 into 2147483648 + 54 = 2147483702, which would be negative in a signed 32-bit
    // number.
    std::vector<uint8_t> far_offset = good;
    far_offset[13] = 0x80; // bfOffBits 2^31 + 54
    cases.push_back({"pixel offset of 2^31 or more", far_offset, load_failed,
                     "the pixel data offset 2147483702 is 2147483648 or more, which no BMP uses; "
                     "the file is damaged"});
    cases.push_back({"pixel offset 0: the headers would be read as pixels",
                     build_bmp(example(), layout_with([](BmpLayout& l) { l.pixel_offset = 0; })),
                     load_failed,
                     "the pixel data offset 0 lies inside the 54 bytes of the BMP headers; the "
                     "file is damaged"});
    cases.push_back({"pixel offset past the end",
                     build_bmp(example(), layout_with([](BmpLayout& l) { l.pixel_offset = 5000; })),
                     load_failed,
                     "the pixel data offset 5000 lies past the end of the file (630 bytes); the "
                     "file is cut short or damaged"});
    // The reverse of the cut-short file: the file is whole, but the header claims 577 bytes where
    // 576 follow the offset.
    cases.push_back(
        {"biSizeImage larger than the file holds",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.size_image = 64 * 9 + 1; })),
         load_failed,
         "the pixel data needs 577 bytes, but the file holds only 576 after the pixel data "
         "offset; the file is cut short"});
    cases.push_back(
        {"8-bit picture", build_bmp(example(), layout_with([](BmpLayout& l) { l.bit_count = 8; })),
         head + fields(21, 9, 8) + depth_refused(8) + usage(),
         "it has 8 bits per pixel; bmp2grey-prepare makes a panel-ready 24-bit BMP of it"});
    // Two things are wrong at once, the depth and the compression. The expected reason pins which
    // of them is told.
    cases.push_back(
        {"32-bit picture with BITFIELDS: the depth is named first",
         build_bmp(example(), layout_with([](BmpLayout& l) {
                       l.bit_count = 32;
                       l.compression = 3;
                   })),
         head + fields(21, 9, 32) + depth_refused(32) + usage(),
         "it has 32 bits per pixel; bmp2grey-prepare makes a panel-ready 24-bit BMP of it"});
    // The depth is right here, so the compression check is reached; compare the 32-bit case above,
    // where it is not.
    cases.push_back({"24-bit RLE8",
                     build_bmp(example(), layout_with([](BmpLayout& l) { l.compression = 1; })),
                     head + fields(21, 9, 24) + kLoadFailed + usage(),
                     "its pixel data is compressed (RLE8); bmp2grey-prepare makes a panel-ready "
                     "24-bit BMP of it"});
    cases.push_back({"24-bit JPEG",
                     build_bmp(example(), layout_with([](BmpLayout& l) { l.compression = 4; })),
                     head + fields(21, 9, 24) + kLoadFailed + usage(),
                     "its pixel data is compressed (JPEG); bmp2grey-prepare makes a panel-ready "
                     "24-bit BMP of it"});
    cases.push_back({"width 0",
                     build_bmp(example(), layout_with([](BmpLayout& l) { l.width_field = 0; })),
                     head + fields(0, 9, 24) + kLoadFailed + usage(),
                     "its width 0 cannot be converted; the width must be 1 or more"});
    // 0xFFFFFFFB read as a signed 32-bit number is -5, and the messages must show it so and not as
    // 4294967291.
    cases.push_back(
        {"negative width",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.width_field = 0xFFFFFFFB; })),
         head + fields(-5, 9, 24) + kLoadFailed + usage(),
         "its width -5 cannot be converted; the width must be 1 or more"});
    // The range stops at -2147483647 because -2147483648 has no positive counterpart in 32 bits:
    // negating it to count the rows would overflow.
    const std::string height_rule = " cannot be converted; the height must be 1 to 2147483647, "
                                    "or -1 to -2147483647 for a picture stored top row first";
    cases.push_back(
        {"height 0", build_bmp(example(), layout_with([](BmpLayout& l) { l.height_field = 0; })),
         head + fields(21, 0, 24) + kLoadFailed + usage(), "its height 0" + height_rule});
    cases.push_back(
        {"height INT32_MIN",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.height_field = 0x80000000; })),
         head + fields(21, INT32_MIN, 24) + kLoadFailed + usage(),
         "its height -2147483648" + height_rule});
    // Eight full rows of 64 bytes and the 63 colour bytes of the last need 512 + 63 = 575; the
    // last row's padding byte may be absent. 512 + 62 = 574 is thus the largest size that must be
    // refused.
    cases.push_back(
        {"biSizeImage one byte short of the rows read",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.size_image = 64 * 8 + 62; })),
         head + fields(21, 9, 24) + kLoadFailed + usage(),
         "its pixel data holds 574 bytes, fewer than the 575 its rows need; the file is damaged"});
    // A stored size of 0 means the size has to be worked out from the width and height, and a
    // width of 0 makes that 0 as well. The reason must still name the width.
    cases.push_back({"biSizeImage 0 and a width of 0",
                     build_bmp(example(), layout_with([](BmpLayout& l) {
                                   l.size_image_zero = true;
                                   l.width_field = 0;
                               })),
                     head + fields(0, 9, 24) + kLoadFailed + usage(),
                     "its width 0 cannot be converted; the width must be 1 or more"});
    return cases;
}

// Runs the tool twice for each case, once with an output that does not exist and once over an old
// one, and then checks the input too.
TEST_F(Cli, RefusedInputNeverTouchesTheOutput) {
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        // The previous case's picture has to go first, or the case with no input would find it.
        fs::remove(path("in.bmp"));
        if (!c.file.empty()) {
            put("in.bmp", c.file);
            // Set two hours back, so that rewriting the input, even with the same bytes, would
            // show as a changed time on a file system with coarse time stamps.
            fs::last_write_time(path("in.bmp"),
                                fs::last_write_time(path("in.bmp")) - std::chrono::hours(2));
        }
        const std::vector<uint8_t> input_before = read_file(path("in.bmp"));
        // Taken after the time was moved back. Where there is no input there is no time to read,
        // as last_write_time would throw.
        const auto input_time =
            c.file.empty() ? fs::file_time_type{} : fs::last_write_time(path("in.bmp"));

        expect_run(run({"in.bmp", "new.c"}), 1, c.expected_out,
                   "bmp2grey: in.bmp: " + c.reason + "\n");
        EXPECT_FALSE(exists("new.c"));

        put("old.c", {'k', 'e', 'e', 'p'});
        // An hour back for the same purpose: equal bytes alone would not tell an untouched file
        // from one written again.
        const auto old_time = fs::last_write_time(path("old.c")) - std::chrono::hours(1);
        fs::last_write_time(path("old.c"), old_time);
        EXPECT_EQ(run({"in.bmp", "old.c"}).status, 1);
        EXPECT_EQ(contents("old.c"), "keep");
        EXPECT_EQ(fs::last_write_time(path("old.c")), old_time);
        EXPECT_EQ(read_file(path("in.bmp")), input_before);
        if (!c.file.empty()) {
            EXPECT_EQ(fs::last_write_time(path("in.bmp")), input_time);
        }
    }
}

TEST_F(Cli, FolderAsTheInputIsNamedAsAFolder) {
    fs::create_directory(path("pictures"));
    // Windows refuses to open a folder at all, and the console says so as it always did.
    const std::string open_line =
        windows() ? "Error# 13: " + error_text(13) + " reading the BMP in: \"pictures\"\n" : "";
    // On POSIX opening a folder for reading succeeds and it is the read that fails, so the console
    // has no "Error#" line there; the folder is named on standard error on both sides.
    expect_run(run({"pictures", "out.c"}), 1,
               reading("pictures") + open_line + kLoadFailed + usage(),
               "bmp2grey: pictures: it is a folder, not a picture; give the path of a 24-bit "
               "BMP file\n");
    EXPECT_FALSE(exists("out.c"));
}

// The picture is good, so its fields are printed and kLoadFailed is not; the run stops at the
// open, before the "Opened" line.
TEST_F(Cli, OutputThatCannotBeOpenedFailsTheRun) {
    put("in.bmp", build_bmp(example()));
    fs::create_directory(path("folder"));
    struct OpenCase {
        std::string output;
        int error;
    };
    // The numbers are part of the printed text, so they must be those of the tool's runtime: a
    // folder opened for writing gives EISDIR on POSIX and 13 on Windows.
    const OpenCase cases[] = {
        {"no-such-folder/out.c", ENOENT},
        {"folder", windows() ? 13 : EISDIR},
        {"", ENOENT}, // fails at the open, as opening "" fails: no temporary is tried
    };
    for (const OpenCase& c : cases) {
        const ToolRun r = run({"in.bmp", c.output});
        expect_run(r, 1,
                   reading("in.bmp") + fields(21, 9, 24) + "Error# " + std::to_string(c.error) +
                       ": " + error_text(c.error) +
                       " opening the 2bpp grey + 1bpp red output file: \"" + c.output + "\"\n" +
                       usage(),
                   "bmp2grey: " + c.output + ": " + error_text(c.error) + "\n");
    }
    // The tool must not make the folders an output path lacks.
    EXPECT_FALSE(exists("no-such-folder"));
}

TEST_F(Cli, ADeviceIsWrittenInPlaceAndItsOwnErrorReported) {
    // A node of our own for the device that is always full, in the test's folder.
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    // Major 1, minor 7 is the device Linux offers as /dev/full, where writes fail with ENOSPC.
    // Making it in the test's folder lets the listing show whether a temporary file was put beside
    // it.
    ASSERT_EQ(mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    put("in.bmp", build_bmp(make_sample_picture()));
    const ToolRun r = run({"in.bmp", "full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, text_lines("bmp2grey: full: writing failed: " + error_text(ENOSPC) + "\n"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"full", "in.bmp"}));
}

TEST_F(Cli, FailedWriteFailsTheRun) {
    // A file-size limit of the run's own makes the write fail part way, as a full disk would.
    put("in.bmp", build_bmp(make_sample_picture()));
    RunLimits limits;
    // 264 pixels at 2 bits are 66 bytes a row, so 176 rows give 11616 array values. Their text is
    // far longer than 4096 bytes, and the write fails after the output was opened.
    limits.file_size_bytes = 4096;
    const ToolRun r = run_tool({"in.bmp", "out.c"}, dir_, limits);
    // Wine turns the kernel's EFBIG into msvcrt's EINVAL.
    const int error = windows() ? 22 : EFBIG;
    expect_run(r, 1,
               reading("in.bmp") + fields(264, 176, 24) + opened("out.c") + "Error# " +
                   std::to_string(error) + ": " + error_text(error) +
                   " writing the 2bpp grey + 1bpp red output file: \"out.c\"\n" + usage(),
               "bmp2grey: out.c: writing failed: " + error_text(error) + "\n");
}

// Goes beyond the test above in what it looks at: not the messages alone, but the old file's bytes
// and the folder's contents after the failure.
TEST_F(Cli, FailedWriteKeepsTheLastGoodFile) {
    // The disk fills part way through (a file-size limit of the run's own): the file that was
    // there stays byte for byte, and nothing else is left behind.
    put("in.bmp", build_bmp(make_sample_picture()));
    const std::vector<uint8_t> good = {'/', '/', ' ', 'o', 'l', 'd', '\n'};
    put("out.c", good);
    RunLimits limits;
    limits.file_size_bytes = 4096;
    // The tool itself sets the limit's signal aside, so the write fails and it cleans up.
    limits.program_handles_file_size = !windows();
    const ToolRun r = run_tool({"in.bmp", "out.c"}, dir_, limits);
    // Passing the limit also raises SIGXFSZ, which by default ends the process. A tool ended that
    // way could not remove its temporary file, so the run must end by its own exit status.
    EXPECT_EQ(r.signal, 0) << "ended by a signal";
    const int error = windows() ? 22 : EFBIG;
    expect_run(r, 1,
               reading("in.bmp") + fields(264, 176, 24) + opened("out.c") + "Error# " +
                   std::to_string(error) + ": " + error_text(error) +
                   " writing the 2bpp grey + 1bpp red output file: \"out.c\"\n" + usage(),
               "bmp2grey: out.c: writing failed: " + error_text(error) + "\n");
    EXPECT_EQ(read_file(path("out.c")), good);
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.bmp", "out.c"}));
}

TEST_F(Cli, ReadOnlyOutputsAreRefusedAsOpeningThemInPlaceRefusesThem) {
    if (windows()) {
        GTEST_SKIP() << "permission bits are the POSIX side's";
    }
    // As root every file is writable: run the tool as nobody then, which needs the folder
    // open to all.
    std::vector<std::string> as_user;
    // The list stays empty when the tests already run as an ordinary user; otherwise it holds the
    // command that starts the tool as another one, to which the tool and its arguments are
    // appended.
    if (!as_ordinary_user(&as_user)) {
        GTEST_SKIP() << "running as root without setpriv to become another user";
    }
    if (!as_user.empty()) {
        // mkdtemp makes the folder for its owner alone, so the other user could not even enter it.
        fs::permissions(dir_, fs::perms::all);
    }
    put("in.bmp", build_bmp(example()));
    put("locked.c", {'o', 'l', 'd'});
    fs::create_directory(path("locked"));
    // The input must be readable whatever the umask was, or the run would fail on it and not on
    // the output.
    fs::permissions(path("in.bmp"), fs::perms::all);
    fs::permissions(path("locked.c"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    // Two different locks. locked.c is read-only in a folder that can be written, where a rename
    // over it would succeed, since a rename asks for the folder's permission and not the file's;
    // the tool has to check the file itself. In locked/ there is no file yet and none can be made.
    for (const std::string& output : {std::string("locked.c"), std::string("locked/out.c")}) {
        SCOPED_TRACE(output);
        std::vector<std::string> argv = as_user;
        argv.push_back(tool_target().tool);
        argv.push_back("in.bmp");
        argv.push_back(output);
        // Takes the whole command, the prefix for the other user included, where run_tool is given
        // just the tool's arguments.
        const ToolRun r = run_program(argv, dir_);
        expect_run(r, 1,
                   reading("in.bmp") + fields(21, 9, 24) + "Error# " + std::to_string(EACCES) +
                       ": " + error_text(EACCES) +
                       " opening the 2bpp grey + 1bpp red output file: \"" + output + "\"\n" +
                       usage(),
                   "bmp2grey: " + output + ": " + error_text(EACCES) + "\n");
    }
    EXPECT_EQ(contents("locked.c"), "old");
    EXPECT_TRUE(fs::is_empty(path("locked")));
    fs::permissions(path("locked"), fs::perms::all);
}

// Where no file can be made beside an old output (a folder the user may not write in, though
// the file is writable; a name so long that the temporary's longer one is refused), the old
// output is refused before a byte of it changes, even when the write would have failed part
// way: under a file-size limit it stays whole. Root ignores a folder's permission bits, so
// as root the run is made as nobody.
TEST_F(Cli, AnOldOutputWithNoRoomForATemporaryIsRefusedAndKeptWhole) {
    if (windows()) {
        GTEST_SKIP() << "permission bits and the name limit are the POSIX side's";
    }
    std::vector<std::string> as_user;
    if (!as_ordinary_user(&as_user)) {
        GTEST_SKIP() << "running as root without setpriv to become another user";
    }
    fs::permissions(dir_, fs::perms::all);
    put("in.bmp", build_bmp(make_sample_picture()));
    fs::permissions(path("in.bmp"), fs::perms::all);
    fs::create_directory(path("locked"));
    // The name is as long as a name may be, so it can be opened itself, but any longer name made
    // from it fails with ENAMETOOLONG.
    const std::string longest(NAME_MAX - 2, 'n'); // with ".c", NAME_MAX bytes
    const std::vector<uint8_t> old = {'/', '/', ' ', 'o', 'l', 'd', '\n'};
    for (const std::string& output : {std::string("locked/out.c"), longest + ".c"}) {
        SCOPED_TRACE(output.substr(0, 20));
        put(output, old);
        // The old file is open to everyone, so a refusal can come just from the lack of a place
        // for the temporary file.
        fs::permissions(path(output), fs::perms::all);
        fs::permissions(path("locked"), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
        // An ordinary user owns the folder, so the owner's write bit has to go as well (0755
        // becomes 0555). As root the tool runs as someone else, whom the bits for others already
        // keep out.
        if (geteuid() != 0) {
            fs::permissions(path("locked"), fs::perms::owner_write, fs::perm_options::remove);
        }
        std::vector<std::string> argv = as_user;
        argv.push_back(tool_target().tool);
        argv.push_back("in.bmp");
        argv.push_back(output);
        RunLimits limits;
        // The full output would not fit in this limit. Had the tool written in place, the old file
        // would now be cut short, so its unchanged bytes show that the refusal came first.
        limits.file_size_bytes = 4096;
        limits.program_handles_file_size = true;
        const ToolRun r = run_program(argv, dir_, limits);
        const int error = output == "locked/out.c" ? EACCES : ENAMETOOLONG;
        expect_run(r, 1,
                   reading("in.bmp") + fields(264, 176, 24) + "Error# " + std::to_string(error) +
                       ": " + error_text(error) +
                       " opening the 2bpp grey + 1bpp red output file: \"" + output + "\"\n" +
                       usage(),
                   "bmp2grey: " + output +
                       ": no file can be made beside it to write the new "
                       "one in first (" +
                       error_text(error) +
                       "), so it is kept as it was; write to "
                       "a folder where files can be made, give a shorter name, or remove the old "
                       "file first\n");
        EXPECT_EQ(read_file(path(output)), old);
        // Unlocked again so that TearDown can remove the file inside.
        fs::permissions(path("locked"), fs::perms::all);
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.bmp", "locked", longest + ".c"}));
    EXPECT_EQ(fs::directory_iterator(path("locked"))->path().filename(), "out.c");
}

// Where no file is yet and no temporary can be made beside it, the output is made in place:
// whole when the write succeeds, and removed, as this run made it, when the write fails.
TEST_F(Cli, ANewOutputWithNoRoomForATemporaryIsMadeInPlaceOrNotAtAll) {
    if (windows()) {
        GTEST_SKIP() << "the name limit is the POSIX side's";
    }
    const Picture picture = make_sample_picture();
    put("in.bmp", build_bmp(picture));
    const std::string output = std::string(NAME_MAX - 2, 'n') + ".c";
    RunLimits limits;
    limits.file_size_bytes = 4096;
    limits.program_handles_file_size = true;
    // The failing run comes first: it has to leave no output behind, so that the second run again
    // meets a path with no file there.
    const ToolRun failed = run_tool({"in.bmp", output}, dir_, limits);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.signal, 0);
    // The reason is the failed write and not the missing room for a temporary file, which stops a
    // run only when there is an old file to keep.
    EXPECT_EQ(failed.err, "bmp2grey: " + output + ": writing failed: " + error_text(EFBIG) + "\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.bmp"}));

    const ToolRun made = run({"in.bmp", output});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(contents(output), reference_grey_source(picture, "in.bmp"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.bmp", output}));
}

TEST_F(Cli, ReplacingKeepsTheModeAndTheLinkAndWritesDevicesInPlace) {
    if (windows()) {
        GTEST_SKIP() << "permission bits, symbolic links and FIFOs are the POSIX side's";
    }
    put("in.bmp", build_bmp(example()));
    const std::string expected = reference_grey_source(example(), "in.bmp");

    put("kept.c", {'x'});
    // 0604 is a mode a new file would not get from the usual umask (022 gives 0644), so a
    // replacement that did not take over the old mode would be noticed.
    ASSERT_EQ(chmod(path("kept.c").c_str(), 0604), 0);
    EXPECT_EQ(run({"in.bmp", "kept.c"}).status, 0);
    EXPECT_EQ(contents("kept.c"), expected);
    EXPECT_EQ(fs::status(path("kept.c")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    // Through a symbolic link the file it names is replaced; the link stays a link.
    fs::create_directory(path("real"));
    put("real/target.c", {'x'});
    // A relative target is looked up from the link's own folder, here dir_, and not from where the
    // tool runs.
    fs::create_symlink("real/target.c", path("link.c"));
    EXPECT_EQ(run({"in.bmp", "link.c"}).status, 0);
    // symlink_status looks at the link itself. A rename over the link's own name would have left a
    // regular file there and real/target.c unchanged.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("link.c"))));
    EXPECT_EQ(contents("real/target.c"), expected);

    // A FIFO has nothing to replace: it is written in place, as before.
    ASSERT_EQ(mkfifo(path("pipe.c").c_str(), 0600), 0);
    std::string piped;
    // Opening one end of a FIFO waits until the other end is opened, so the reader needs a thread
    // of its own while run() waits for the tool.
    std::thread reader([&] {
        std::FILE* fifo = std::fopen(path("pipe.c").c_str(), "rb");
        char block[4096];
        // Reads until the tool closes its end, which is when fread returns 0; if the FIFO could
        // not be opened the loop ends at once.
        for (size_t n; fifo && (n = std::fread(block, 1, sizeof block, fifo)) > 0;) {
            piped.append(block, n);
        }
        if (fifo) {
            std::fclose(fifo);
        }
    });
    const ToolRun r = run({"in.bmp", "pipe.c"});
    // The thread fills `piped` without a lock, so the string may be looked at only after the join.
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(piped, expected);
    EXPECT_TRUE(fs::is_fifo(fs::status(path("pipe.c"))));
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"in.bmp", "kept.c", "link.c", "pipe.c", "real"}));
}

TEST_F(Cli, HugeClaimsAreRefusedWithoutAllocatingThem) {
#ifdef BMP2GREY_TOOL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit allows";
#endif
    if (windows()) {
        GTEST_SKIP() << "Wine itself needs more address space than the limit allows";
    }
    // 100 bytes that claim a 60000 x 60000 picture of nearly 4 GiB of pixels.
    BmpLayout layout;
    // 4294967280 bytes, just under 2^32. The true size, 60000 x 60000 x 3 = 10800000000, does not
    // fit the 32-bit field at all, so the refusal has to rest on the claimed size against the
    // file's length.
    layout.size_image = 0xFFFFFFF0;
    layout.width_field = 60000;
    layout.height_field = 60000;
    // The small picture supplies valid headers; zeros then bring the file to 100 bytes, which
    // leaves 100 - 54 = 46 after the pixel offset.
    std::vector<uint8_t> file = build_bmp(make_picture(2, 2, {}), layout);
    file.resize(100, 0);
    put("huge.bmp", file);
    RunLimits limits;
    // 64 MiB for the whole process: a buffer of the claimed size could not be had, and the run
    // would end with some other message than the one expected.
    limits.address_space_bytes = 64ull << 20;
    const ToolRun r = run_tool({"huge.bmp", "out.c"}, dir_, limits);
    expect_run(r, 1, reading("huge.bmp") + kLoadFailed + usage(),
               "bmp2grey: huge.bmp: the pixel data needs 4294967280 bytes, but the file holds "
               "only 46 after the pixel data offset; the file is cut short\n");
    EXPECT_FALSE(exists("out.c"));
}

TEST_F(Cli, LineBreaksInTheInputNameStayOutOfTheCode) {
    if (windows()) {
        GTEST_SKIP() << "Windows file names cannot hold line breaks";
    }
    // The input's name goes into a comment line of the generated source, where a line break would
    // end the comment and leave the rest of the name as code. LF and CR each become one "?".
    const std::string name = "two\nlines\r.bmp";
    put(name, build_bmp(example()));
    const ToolRun r = run({name, "out.c"});
    // The console still prints the name exactly as given, breaks included; the replacement
    // concerns the generated file and the reason on standard error.
    expect_run(r, 0, reading(name) + fields(21, 9, 24) + opened("out.c") + "Complete.\n");
    EXPECT_EQ(contents("out.c"), reference_grey_source(example(), "two?lines?.bmp"));

    // The reason stays one line too.
    const std::string missing = "gone\n.bmp";
    expect_run(run({missing, "out.c"}), 1,
               reading(missing) + "Error# 2: " + error_text(2) + " reading the BMP in: \"" +
                   missing + "\"\n" + kLoadFailed + usage(),
               "bmp2grey: gone?.bmp: " + error_text(2) + "\n");
}

TEST_F(Cli, WidePathsOpenAndPrintNarrowed) {
    if (!windows()) {
        GTEST_SKIP() << "only Windows takes its paths as UTF-16";
    }
    // Greek, CJK, a character outside the BMP (two UTF-16 units) and a Latin-1 letter.
    const std::string input =
        "\xce\xb1\xce\xb2\xce\xb3-\xe7\x94\xbb\xe5\x83\x8f-\xf0\x9f\x98\x80-caf\xc3\xa9.bmp";
    const std::string output = "\xe5\x87\xba\xe5\x8a\x9b-\xc3\xa9.c";
    const std::string input_printed = "???"
                                      "-"
                                      "??"
                                      "-"
                                      "??"
                                      "-caf\xe9.bmp";
    const std::string output_printed = "??"
                                       "-\xe9.c";
    put(input, build_bmp(example()));
    const ToolRun r = run({input, output});
    expect_run(r, 0,
               reading(input_printed) + fields(21, 9, 24) + opened(output_printed) + "Complete.\n");
    // The file is found under its real wide name, while the comment line inside it carries the
    // narrowed one.
    EXPECT_EQ(contents(output), text_lines(reference_grey_source(example(), input_printed)));

    // A missing wide-named input is reported with the same narrowing.
    const ToolRun missing = run({"\xce\xa9.bmp", output});
    expect_run(missing, 1,
               reading("?.bmp") + "Error# 2: " + error_text(2) +
                   " reading the BMP in: \"?.bmp\"\n" + kLoadFailed + usage(),
               "bmp2grey: ?.bmp: " + error_text(2) + "\n");
}

} // namespace
