// Reading a generated source back from a stream: what the preview and bmp2grey-unit read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "failing_stream.h"
#include "grey_source_reader.h"

using namespace bmp2grey;

namespace {

// A small generated source goes through a stream that can be made to fail, then through
// load_grey_source_stream, and the result is either the decoded plane or a status carrying the
// stream's errno. The text and the checked values belong together: changing the size or the array
// here means changing the expectations in the test.
const char kSource[] = "//Source image file: \"in.bmp\"\n"
                       "#define HEIGHT_PIXELS    (2)\n"
                       "#define WIDTH_PIXELS     (5)\n"
                       "#define WIDTH_GREY_BYTES (2)\n"
                       "\n"
                       "const unsigned char Grey_2BPP[4] PROGMEM = \n"
                       "  {0x1C,0x00,\n"
                       "   0xFF,0xC0};\n";

TEST(LoadGreySource, ReadsTheStreamWholeOrReportsTheErrnoOfTheReadThatFailed) {
    struct Case {
        size_t fail_at;
        int error;
    };
    for (const Case c : {Case{SIZE_MAX, 0}, Case{0, ENOLINK}, Case{100, EIO}, Case{150, ESTALE}}) {
        FailingSource source;
        source.bytes.assign(kSource, kSource + std::strlen(kSource));
        source.fail_at = c.fail_at;
        source.error = c.error;
        FileHandle in = failing_source_stream(&source);
        ASSERT_TRUE(in);
        GreyPlane plane;
        const Status status = load_grey_source_stream(in.get(), &plane);
        if (c.error == 0) {
            ASSERT_TRUE(ok(status)) << status_text(status);
            EXPECT_EQ(plane.width, 5);
            EXPECT_EQ(plane.height, 2);
            EXPECT_EQ(plane.bytes, (std::vector<uint8_t>{0x1C, 0x00, 0xFF, 0xC0}));
            // Pixel 1 of the top row is the second pair of 0x1C (00 01 11 00), so 01, mid. Pixel 4
            // of row 1 opens that row's second byte, 0xC0, whose top pair 11 is dark.
            EXPECT_EQ(plane_code(plane, 1, 0), GreyCode::mid);
            EXPECT_EQ(plane_code(plane, 4, 1), GreyCode::dark);
        } else {
            EXPECT_EQ(status.reason, Reason::source_read_failed) << c.fail_at;
            EXPECT_EQ(status.sys_error, c.error) << c.fail_at;
        }
    }
}

} // namespace
