// The converter as its users run it: messages, exit statuses and what happens to the files.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "bmp_builder.h"
#include "reference_source.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// This asks about the tool under test, not the machine running the tests: the tests run on a POSIX
// host and reach a Windows build through the launcher.
bool windows() {
    return tool_target().windows;
}

// Standard output and the generated file are text: CR LF line ends on Windows.
std::string text_lines(const std::string& text) {
    if (!windows()) {
        return text;
    }
    // Each line feed gets a carriage return in front, so "a\n" becomes "a\r\n". Expected texts can
    // then be written with plain line feeds for both targets.
    std::string crlf;
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

// The message for an error number in the words of the tool's own C library. For a Windows build
// the host's strerror may word it differently, so the texts are listed here. A number missing from
// the table makes at() throw, so a new error case needs an entry first.
std::string error_text(int error) {
    if (!windows()) {
        return std::strerror(error);
    }
    static const std::map<int, std::string> msvcrt = {{2, "No such file or directory"},
                                                      {13, "Permission denied"},
                                                      {22, "Invalid argument"},
                                                      {28, "No space left on device"}};
    return msvcrt.at(error);
}

// The program name as the tool sees it in its argument vector.
std::string program_name() {
    if (!windows()) {
        return tool_target().tool;
    }
    // Wine maps drive Z: to the root of the host's file system, so /opt/tool.exe is seen as
    // Z:\opt\tool.exe. The path is made absolute first, because the drive letter must be followed
    // by a path from the root.
    std::string dos = "Z:" + fs::absolute(tool_target().tool).string();
    for (char& c : dos) {
        c = c == '/' ? '\\' : c;
    }
    return dos;
}

std::string usage() {
    return "Usage:\n  " + program_name() +
           " [infile] [grey2bpp_and_red1bpp]\n"
           "  [infile] is 24-bit BMP\n"
           "  [grey2bpp_and_red1bpp] is C source for Gray 2BPP and Red 1BPP packed source\n";
}

std::string reading(const std::string& path) {
    return "Reading input bitmap: " + path + "\n";
}

// The height is expected as the signed value in the header, so a top-down picture of nine rows
// shows -9.
std::string fields(int width, int height, int bits) {
    return "biWidth = " + std::to_string(width) + "\nbiHeight = " + std::to_string(height) +
           "\nbiBitCount = " + std::to_string(bits) + "\n";
}

std::string opened(const std::string& path) {
    return "Opened \"" + path + "\" as the 2bpp grey + 1bpp red output file.\n";
}

// Where this line stands in the output tells how far the run got. Straight after the "Reading"
// line, the file was refused while loading; after the three header fields, it loaded and was
// refused later.
const char kLoadFailed[] = "Error reading/processing the BMP.\n";

// The path of the full device as the tool must be given it.
std::string full_device() {
    return windows() ? "Z:\\dev\\full" : "/dev/full";
}

// Gives each test a fresh temporary folder, removed afterwards, and runs the tool inside it. Tests
// can therefore pass bare file names, and the messages they compare hold those same names rather
// than a changing temporary path.
class Cli : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(tool_target().tool.empty()) << "BMP2GREY_TOOL names the tool to test";
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-cli-XXXXXX").string();
        // mkdtemp replaces the X's in `pattern` itself, so dir_ can be set only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        ASSERT_TRUE(write_file(path(name), bytes));
    }
    std::string contents(const std::string& name) const {
        const std::vector<uint8_t> bytes = read_file(path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    bool exists(const std::string& name) const { return fs::exists(path(name)); }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted to be comparable with a
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
    ToolRun run(const std::vector<std::string>& args) const { return run_tool(args, dir_); }

    // Expects the output and an empty standard error.
    static void expect_run(const ToolRun& r, int status, const std::string& out) {
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, text_lines(out));
        EXPECT_EQ(r.err, "");
    }

    std::string dir_;
};

// The size 21 x 9 reaches the uneven cases: a row of 21 * 3 = 63 bytes is padded to 64, and 21
// pixels do not fill a whole number of four-pixel bytes.
const Picture& example() {
    static const Picture picture = make_sample_picture(21, 9);
    return picture;
}

TEST_F(Cli, ConvertsAPicture) {
    put("in.bmp", build_bmp(example()));
    const ToolRun r = run({"in.bmp", "out.c"});
    expect_run(r, 0, reading("in.bmp") + fields(21, 9, 24) + opened("out.c") + "Complete.\n");
    EXPECT_EQ(contents("out.c"), text_lines(reference_grey_source(example(), "in.bmp")));
}

TEST_F(Cli, ConvertsEveryLayoutTheSameWay) {
    struct LayoutCase {
        const char* name;
        BmpLayout layout;
    };
    // Every layout stores the same picture, so one reference text serves them all. With a 124-byte
    // info header and a gap of 6, the pixels start at 14 + 124 + 6 = 144 instead of 54; only
    // bfOffBits leads there.
    std::vector<LayoutCase> cases(4);
    cases[0].name = "top-down";
    cases[0].layout.top_down = true;
    cases[1].name = "biSizeImage 0";
    cases[1].layout.size_image_zero = true;
    cases[2].name = "124-byte header with a gap";
    cases[2].layout.info_header_bytes = 124;
    cases[2].layout.gap_bytes = 6;
    cases[3].name = "top-down with biSizeImage 0";
    cases[3].layout.top_down = true;
    cases[3].layout.size_image_zero = true;
    for (const LayoutCase& c : cases) {
        put("in.bmp", build_bmp(example(), c.layout));
        const ToolRun r = run({"in.bmp", "out.c"});
        // Only the printed height differs for a top-down file. The generated text is the same, so
        // the rows must come out from the top in both orders.
        const int height = c.layout.top_down ? -9 : 9;
        expect_run(r, 0,
                   reading("in.bmp") + fields(21, height, 24) + opened("out.c") + "Complete.\n");
        EXPECT_EQ(contents("out.c"), text_lines(reference_grey_source(example(), "in.bmp")))
            << c.name;
    }
}

// Opening the output for writing empties it, so this holds only if the tool has all the pixels in
// memory before it opens the output. Opening earlier would destroy the picture it is about to
// read.
TEST_F(Cli, OutputMayReplaceTheInput) {
    put("pic.bmp", build_bmp(example()));
    const ToolRun r = run({"pic.bmp", "pic.bmp"});
    expect_run(r, 0, reading("pic.bmp") + fields(21, 9, 24) + opened("pic.bmp") + "Complete.\n");
    EXPECT_EQ(contents("pic.bmp"), text_lines(reference_grey_source(example(), "pic.bmp")));
}

TEST_F(Cli, OptionLookingArgumentsAreJustPaths) {
    // The tool has no options: "--" and "-h" name files like any other argument.
    put("-h", build_bmp(example()));
    const ToolRun r = run({"-h", "--"});
    expect_run(r, 0, reading("-h") + fields(21, 9, 24) + opened("--") + "Complete.\n");
    EXPECT_EQ(contents("--"), text_lines(reference_grey_source(example(), "-h")));

    // The first run created "--" as its output. It is removed so that the second run meets the
    // same name as a missing input and reports error 2.
    fs::remove(path("--"));
    expect_run(run({"--", "out.c"}), 1,
               reading("--") + "Error# 2: " + error_text(2) + " reading the BMP in: \"--\"\n" +
                   kLoadFailed + usage());
    EXPECT_FALSE(exists("out.c"));
}

TEST_F(Cli, WrongArgumentCountPrintsUsageAlone) {
    put("in.bmp", build_bmp(example()));
    // The longer lists begin with a usable input and output, so a tool that merely ignored extra
    // arguments would create out.c and fail the listing check below.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"in.bmp"}, {"in.bmp", "out.c", "extra.c"}, {"in.bmp", "out.c", "x", "y"}};
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        expect_run(r, 1, usage());
        EXPECT_EQ(listing(), std::vector<std::string>{"in.bmp"}) << args.size() << " arguments";
    }
}

// Every refusal of the input: the message, status 1, and the output left alone (an existing
// output keeps its bytes and its modification time; a missing one is not created).
struct RefusalCase {
    const char* name;
    std::vector<uint8_t> file; // empty: the input does not exist
    std::string expected_out;
};

// The cases fall into three groups by output: refused while loading (no header fields), wrong bit
// count (fields and a message of its own, without kLoadFailed), and a geometry refused after
// loading (fields, then kLoadFailed). Moving a check in the tool from one stage to another changes
// the expected text.
std::vector<RefusalCase> refusal_cases() {
    // Starts from the default layout and applies one change, so each case differs from a good file
    // in a single respect.
    auto layout_with = [](auto change) {
        BmpLayout l;
        change(l);
        return l;
    };
    const std::string head = reading("in.bmp");
    std::vector<RefusalCase> cases;
    cases.push_back({"missing input",
                     {},
                     head + "Error# 2: " + error_text(2) + " reading the BMP in: \"in.bmp\"\n" +
                         kLoadFailed + usage()});
    cases.push_back({"not a BMP",
                     {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0, 0, 0},
                     head + kLoadFailed + usage()});
    std::vector<uint8_t> truncated = build_bmp(example());
    truncated.resize(truncated.size() - 1);
    cases.push_back({"pixels cut short", truncated, head + kLoadFailed + usage()});
    std::vector<uint8_t> headers_cut = build_bmp(example());
    // The file header takes 14 bytes and the info header 40, so 53 is one byte short of both.
    headers_cut.resize(53);
    cases.push_back({"shorter than both headers", headers_cut, head + kLoadFailed + usage()});
    std::vector<uint8_t> far_offset = build_bmp(example());
    // bfOffBits fills bytes 10 to 13, lowest byte first, so this sets its top bit and leaves the
    // 54 in place.
    far_offset[13] = 0x80; // bfOffBits 2^31 + 54
    cases.push_back({"pixel offset of 2^31 or more", far_offset, head + kLoadFailed + usage()});
    // Nine rows of 64 bytes make 576; the header claims 577, one more than follows it.
    cases.push_back(
        {"biSizeImage larger than the file holds",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.size_image = 64 * 9 + 1; })),
         head + kLoadFailed + usage()});
    cases.push_back(
        {"8-bit picture", build_bmp(example(), layout_with([](BmpLayout& l) { l.bit_count = 8; })),
         head + fields(21, 9, 8) +
             "This  program  can  only  process  24  bit  BMPs, the  input  BMP  is  8\n" +
             usage()});
    cases.push_back(
        {"32-bit picture",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.bit_count = 32; })),
         head + fields(21, 9, 32) +
             "This  program  can  only  process  24  bit  BMPs, the  input  BMP  is  32\n" +
             usage()});
    cases.push_back({"width 0",
                     build_bmp(example(), layout_with([](BmpLayout& l) { l.width_field = 0; })),
                     head + fields(0, 9, 24) + kLoadFailed + usage()});
    // 0xFFFFFFFB read as a signed 32-bit number is -5, the width expected in the output.
    cases.push_back(
        {"negative width",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.width_field = 0xFFFFFFFB; })),
         head + fields(-5, 9, 24) + kLoadFailed + usage()});
    cases.push_back({"height 0",
                     build_bmp(example(), layout_with([](BmpLayout& l) { l.height_field = 0; })),
                     head + fields(21, 0, 24) + kLoadFailed + usage()});
    // INT32_MIN has no positive counterpart in 32 bits, so simply negating it to get a row count
    // would overflow.
    cases.push_back(
        {"height INT32_MIN",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.height_field = 0x80000000; })),
         head + fields(21, INT32_MIN, 24) + kLoadFailed + usage()});
    // The last row needs its 63 colour bytes but not its padding byte, so the least size is 8 * 64
    // + 63 = 575. The 574 given here is one below that.
    cases.push_back(
        {"biSizeImage one byte short of the rows read",
         build_bmp(example(), layout_with([](BmpLayout& l) { l.size_image = 64 * 8 + 62; })),
         head + fields(21, 9, 24) + kLoadFailed + usage()});
    // With no size and no width the loader has nothing to read and returns an empty block, which
    // counts as loaded. The width is therefore refused afterwards, with the fields already
    // printed.
    cases.push_back({"biSizeImage 0 and a width of 0",
                     build_bmp(example(), layout_with([](BmpLayout& l) {
                                   l.size_image_zero = true;
                                   l.width_field = 0;
                               })),
                     head + fields(0, 9, 24) + kLoadFailed + usage()});
    return cases;
}

TEST_F(Cli, RefusedInputNeverTouchesTheOutput) {
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the previous input must go first; otherwise the
        // missing-input case would find it.
        fs::remove(path("in.bmp"));
        if (!c.file.empty()) {
            put("in.bmp", c.file);
        }
        if (!c.file.empty()) {
            // The input is dated two hours back so that any write to it would show as a clearly
            // newer time, even where file times are coarse.
            fs::last_write_time(path("in.bmp"),
                                fs::last_write_time(path("in.bmp")) - std::chrono::hours(2));
        }
        const std::vector<uint8_t> input_before = read_file(path("in.bmp"));
        // last_write_time throws for a file that does not exist, so the missing-input case takes a
        // default time that is not compared later.
        const auto input_time =
            c.file.empty() ? fs::file_time_type{} : fs::last_write_time(path("in.bmp"));

        expect_run(run({"in.bmp", "new.c"}), 1, c.expected_out);
        EXPECT_FALSE(exists("new.c"));

        put("old.c", {'k', 'e', 'e', 'p'});
        // The existing output is dated back too: rewriting it with the same four bytes would pass
        // the content check but not the time check.
        const auto old_time = fs::last_write_time(path("old.c")) - std::chrono::hours(1);
        fs::last_write_time(path("old.c"), old_time);
        // Only the status is checked here, since the run above has already compared the full text
        // for this input.
        EXPECT_EQ(run({"in.bmp", "old.c"}).status, 1);
        EXPECT_EQ(contents("old.c"), "keep");
        EXPECT_EQ(fs::last_write_time(path("old.c")), old_time);
        EXPECT_EQ(read_file(path("in.bmp")), input_before);
        if (!c.file.empty()) {
            EXPECT_EQ(fs::last_write_time(path("in.bmp")), input_time);
        }
    }
}

TEST_F(Cli, OutputThatCannotBeOpenedFailsTheRun) {
    put("in.bmp", build_bmp(example()));
    fs::create_directory(path("folder"));
    struct OpenCase {
        std::string output;
        int error;
    };
    // Opening a folder for writing gives EISDIR on the host, while the Windows C library reports
    // 13, "Permission denied". A path through a missing folder gives error 2 on both.
    const OpenCase cases[] = {
        {"no-such-folder/out.c", ENOENT},
        {"folder", windows() ? 13 : EISDIR},
    };
    for (const OpenCase& c : cases) {
        const ToolRun r = run({"in.bmp", c.output});
        expect_run(r, 1,
                   reading("in.bmp") + fields(21, 9, 24) + "Error# " + std::to_string(c.error) +
                       ": " + error_text(c.error) +
                       " opening the 2bpp grey + 1bpp red output file: \"" + c.output + "\"\n" +
                       usage());
    }
    // The tool must report the missing folder, not create it.
    EXPECT_FALSE(exists("no-such-folder"));
}

// The full device opens normally but fails its writes with error 28, no space left. The "Opened"
// line therefore comes before the error, and the run must still end with status 1.
TEST_F(Cli, FailedWriteFailsTheRun) {
    put("in.bmp", build_bmp(example()));
    const ToolRun r = run({"in.bmp", full_device()});
    expect_run(r, 1,
               reading("in.bmp") + fields(21, 9, 24) + opened(full_device()) + "Error# 28: " +
                   error_text(28) + " writing the 2bpp grey + 1bpp red output file: \"" +
                   full_device() + "\"\n" + usage());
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
    // The header claims 4294967280 bytes, while a 100-byte file has only 46 left after its two
    // headers.
    layout.size_image = 0xFFFFFFF0;
    layout.width_field = 60000;
    layout.height_field = 60000;
    std::vector<uint8_t> file = build_bmp(make_picture(2, 2, {}), layout);
    file.resize(100, 0);
    put("huge.bmp", file);
    const ToolRun r = run_tool({"huge.bmp", "out.c"}, dir_, 64ull << 20);
    // No header fields are expected: the claim has to be refused while loading.
    expect_run(r, 1, reading("huge.bmp") + kLoadFailed + usage());
    EXPECT_FALSE(exists("out.c"));
}

TEST_F(Cli, LineBreaksInTheInputNameStayOutOfTheCode) {
    if (windows()) {
        GTEST_SKIP() << "Windows file names cannot hold line breaks";
    }
    const std::string name = "two\nlines\r.bmp";
    put(name, build_bmp(example()));
    const ToolRun r = run({name, "out.c"});
    expect_run(r, 0, reading(name) + fields(21, 9, 24) + opened("out.c") + "Complete.\n");
    // The message on standard output shows the name as it is, but in the generated text the line
    // feed and the carriage return each become "?", so the name stays on one line.
    EXPECT_EQ(contents("out.c"), reference_grey_source(example(), "two?lines?.bmp"));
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
    // The generated text carries the narrowed name too, so the reference is built with
    // input_printed, not with the real name.
    EXPECT_EQ(contents(output), text_lines(reference_grey_source(example(), input_printed)));

    // A missing wide-named input is reported with the same narrowing.
    const ToolRun missing = run({"\xce\xa9.bmp", output});
    expect_run(missing, 1,
               reading("?.bmp") + "Error# 2: " + error_text(2) +
                   " reading the BMP in: \"?.bmp\"\n" + kLoadFailed + usage());
}

} // namespace
