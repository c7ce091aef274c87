// Narrowing wide paths to 8-bit text, and keeping the comment line one line.
#include <gtest/gtest.h>

#include "platform.h"

using namespace bmp2grey;

namespace {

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

} // namespace
