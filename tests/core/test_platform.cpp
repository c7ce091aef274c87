// Narrowing wide paths to 8-bit text, keeping the comment line one line, an output replaced
// only whole, and the pixel block.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_names.h"
#include "platform.h"

using namespace bmp2grey;

namespace {

// The format a name's extension says, in any case, and none for a dot in a folder's name.
TEST(FileNames, TheExtensionNamesTheFormat) {
    const std::pair<const char*, const char*> cases[] = {
        {"out.bmp", "BMP"},
        {"OUT.BMP", "BMP"},
        {"o.png", "PNG"},
        {"o.Png", "PNG"},
        {"photo.jpeg", "JPEG"},
        {"photo.JPG", "JPEG"},
        {"a.gif", "GIF"},
        {"a.webp", "WebP"},
        {"scan.TIFF", "TIFF"},
        {"unit.c", "C source"},
        {"unit.H", "C header"},
        {"dir.png/out", nullptr},
        {"dir.png\\out", nullptr},
        {"dir/out.png", "PNG"},
        {"noext", nullptr},
        {"x.tar.gz", nullptr},
        {"out.bmp.tmp", nullptr},
        {"out.", nullptr},
        {"-", nullptr},
        {"o.pngx", nullptr},
        {"o.cc", nullptr},
    };
    for (const auto& [name, format] : cases) {
        const char* found = format_of_name(name);
        if (format == nullptr) {
            EXPECT_EQ(found, nullptr) << name;
        } else {
            ASSERT_NE(found, nullptr) << name;
            EXPECT_STREQ(found, format) << name;
        }
    }
}

struct NarrowCase {
    std::u16string wide;
    std::string narrow;
};

TEST(NarrowUtf16, KeepsLatin1AndMarksEveryOtherUnit) {
    const NarrowCase cases[] = {
        {u"picture.bmp", "picture.bmp"},
        {u"C:\\pics\\caf\u00e9.bmp", "C:\\pics\\caf\xe9.bmp"},
        {u"\u00ff\u0100", "\xff?"},
        {u"\u03b1\u03b2\u03b3.bmp", "???.bmp"}, // Greek
        {u"\u753b\u50cf.bmp", "??.bmp"},        // CJK
        {u"x\U0001F600y", "x??y"},              // outside the BMP: two units
        {u"\u0001\u007f\u0080", "\x01\x7f\x80"},
        {u"", ""},
    };
    for (const NarrowCase& c : cases) {
        EXPECT_EQ(narrow_utf16(c.wide), c.narrow);
    }
}

TEST(PathText, ConsoleKeepsBytesOneLineReplacesLineBreaks) {
    EXPECT_EQ(path_text("a\r\nb\xe9"), "a\r\nb\xe9");
    EXPECT_EQ(one_line_path_text("a\r\nb\xe9\n"), "a??b\xe9?");
}

// The block holds every byte asked for and one spare, in small pages or huge ones (from 2 MiB
// on, rounded to whole huge pages), at each side of a huge page's size.
TEST(PixelBlock, HoldsEveryByteAskedForAndOneMore) {
    const uint64_t huge = uint64_t{2} << 20;
    for (uint64_t bytes : {uint64_t{0}, uint64_t{1}, huge - 2, huge - 1, huge, huge + 1,
                           3 * huge - 1, 3 * huge + 7}) {
        uint8_t* block = allocate_pixel_block(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_GE(malloc_usable_size(block), bytes + 1) << bytes;
        block[bytes] = 0xA5; // the spare byte is the block's own
        std::free(block);
    }
}

TEST(ReplacingFile, ARenameThatFailsLeavesNoTemporaryAndTellsWhy) {
    // The target is free when the output opens; before the rename a folder with a file in it
    // takes its place, which no rename may replace.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bmp2grey-replacing-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string target = (dir / "out.c").string();
    ReplacingFile file;
    ASSERT_TRUE(open_replacing(target.c_str(), "w", &file));
    ASSERT_FALSE(file.temporary.empty()) << "written in place";
    std::fputs("text\n", file.file.get());
    ASSERT_EQ(std::fclose(file.file.release()), 0);
    std::filesystem::create_directory(target);
    std::ofstream(dir / "out.c" / "kept") << "x";
    errno = 0;
    EXPECT_FALSE(rename_into_place(&file));
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(file.temporary.empty());
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename(), "out.c") << "left behind";
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    EXPECT_TRUE(std::filesystem::exists(dir / "out.c" / "kept"));
    std::filesystem::remove_all(dir);
}

TEST(ReplacingFile, AnInterruptOrAnEndRemovesTheTemporaryAndEndsAsTheSignalWould) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bmp2grey-signal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::filesystem::path dir = pattern;
        std::ofstream(dir / "out.c") << "old\n";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Half way through the write, the signal arrives.
            ReplacingFile file;
            if (!open_replacing((dir / "out.c").c_str(), "w", &file) || file.temporary.empty()) {
                _exit(3);
            }
            std::fputs("half a file", file.file.get());
            std::fflush(file.file.get());
            raise(signal_number);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << "signal " << signal_number << ", status " << status;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"out.c"})) << signal_number;
        std::ifstream in(dir / "out.c");
        std::string kept;
        std::getline(in, kept);
        EXPECT_EQ(kept, "old");
        std::filesystem::remove_all(dir);
    }
}

// A name at the system's limit leaves no room for the temporary's longer name beside it. Where
// no file is there yet, the output is made in place, and what this run made is removed when it
// is abandoned, or by an interrupt half way; where a file is there, it is refused untouched.
TEST(ReplacingFile, WithNoRoomForATemporaryANewFileIsMadeInPlaceAndAnOldOneRefused) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "bmp2grey-in-place-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string target = (dir / std::string(NAME_MAX, 'n')).string();
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };

    ReplacingFile file;
    ASSERT_TRUE(open_replacing(target.c_str(), "w", &file));
    EXPECT_TRUE(file.temporary.empty());
    EXPECT_TRUE(file.created);
    std::fputs("half", file.file.get());
    abandon_replacing(&file);
    EXPECT_TRUE(listing().empty()) << "the file made in place is left";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReplacingFile interrupted;
        if (!open_replacing(target.c_str(), "w", &interrupted) || !interrupted.created) {
            _exit(3);
        }
        std::fputs("half a file", interrupted.file.get());
        std::fflush(interrupted.file.get());
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(listing().empty()) << "an interrupt left the file made in place";

    ReplacingFile kept;
    ASSERT_TRUE(open_replacing(target.c_str(), "w", &kept));
    std::fputs("whole\n", kept.file.get());
    ASSERT_EQ(std::fclose(kept.file.release()), 0);
    EXPECT_TRUE(rename_into_place(&kept));
    EXPECT_FALSE(kept.created);
    abandon_replacing(&kept); // once in place, the output is the user's: nothing is removed

    ReplacingFile refused;
    errno = 0;
    EXPECT_FALSE(open_replacing(target.c_str(), "w", &refused));
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(refused.no_temporary);
    EXPECT_FALSE(refused.file);
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "whole");
    EXPECT_EQ(listing(), (std::vector<std::string>{std::string(NAME_MAX, 'n')}));
    std::filesystem::remove_all(dir);
}

} // namespace
