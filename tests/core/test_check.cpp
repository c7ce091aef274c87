// The picture check: depth, compression and geometry, in that order, and the geometry it
// hands the writer.
#include <gtest/gtest.h>

#include <climits>

#include "picture_check.h"

using namespace bmp2grey;

namespace {

// One row of the table: the header fields that vary, the size of the pixel block said to be
// loaded, and the verdict expected. A negative height means top-down rows.
struct CheckCase {
    const char* name;
    uint16_t bit_count;
    uint32_t compression;
    int32_t width, height;
    uint64_t pixel_bytes;
    Reason reason;
};

// Where a header has two faults, the expected reason is that of the earlier check, which pins the
// order. The size cases rest on stride * (height - 1) + width * 3: 5 pixels take 15 bytes padded
// to 16, so three rows need 16 * 2 + 15 = 47. For INT32_MAX in both directions the sum is about
// 1.38e19, which fits uint64_t but not int64_t. INT32_MIN is refused as a height because its
// magnitude does not fit int32_t.
TEST(CheckPicture, RefusesWhatCannotBeConvertedInOrderAndNeverOverflows) {
    const CheckCase cases[] = {
        {"8 bits", 8, 0, 4, 1, 1000, Reason::wrong_bit_count},
        {"32 bits with BITFIELDS: the depth comes first", 32, 3, 4, 1, 1000,
         Reason::wrong_bit_count},
        {"16 bits with BITFIELDS", 16, 3, 4, 1, 1000, Reason::wrong_bit_count},
        {"RLE8 on a 24-bit header", 24, 1, 4, 1, 1000, Reason::compressed},
        {"JPEG, before a width that would be refused too", 24, 4, 0, 1, 1000, Reason::compressed},
        {"zero width", 24, 0, 0, 5, 1000, Reason::width_not_usable},
        {"negative width", 24, 0, -4, 5, 1000, Reason::width_not_usable},
        {"zero height", 24, 0, 4, 0, 1000, Reason::height_not_usable},
        {"INT32_MIN height", 24, 0, 4, INT32_MIN, UINT64_MAX, Reason::height_not_usable},
        {"exact block without the last row's padding", 24, 0, 5, 3, 16 * 2 + 15, Reason::ok},
        {"one byte short", 24, 0, 5, 3, 16 * 2 + 14, Reason::pixel_data_short},
        {"top-down exact", 24, 0, 5, -3, 16 * 2 + 15, Reason::ok},
        {"top-down one byte short", 24, 0, 5, -3, 16 * 2 + 14, Reason::pixel_data_short},
        {"largest picture, 4 GiB block", 24, 0, INT32_MAX, INT32_MAX, UINT32_MAX,
         Reason::pixel_data_short},
        {"largest picture, largest block", 24, 0, INT32_MAX, INT32_MAX, UINT64_MAX, Reason::ok},
        {"largest top-down", 24, 0, INT32_MAX, -INT32_MAX, UINT64_MAX, Reason::ok},
        {"one pixel, empty block", 24, 0, 1, 1, 0, Reason::pixel_data_short},
        {"one pixel, three bytes", 24, 0, 1, 1, 3, Reason::ok},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpInfoHeader info{};
        info.biWidth = c.width;
        info.biHeight = c.height;
        info.biBitCount = c.bit_count;
        info.biCompression = c.compression;
        GreyGeometry g{};
        EXPECT_EQ(check_picture(info, c.pixel_bytes, &g).reason, c.reason);
    }
}

TEST(CheckPicture, ReportsTheNumbersItJudged) {
    BmpInfoHeader info{};
    info.biBitCount = 24;
    info.biWidth = 5;
    info.biHeight = 3;
    GreyGeometry g{};
    // Status carries both sides of the failed comparison.
    const Status short_rows = check_picture(info, 40, &g);
    EXPECT_EQ(short_rows.value, 47u); // bytes the rows need
    EXPECT_EQ(short_rows.limit, 40u); // bytes loaded
    info.biWidth = -7;
    // The width is refused before the size is looked at, so value now holds the width. It is
    // unsigned, and the cast back recovers the sign.
    EXPECT_EQ(static_cast<int64_t>(check_picture(info, 40, &g).value), -7);
}

TEST(CheckPicture, DerivedGeometry) {
    BmpInfoHeader info{};
    info.biBitCount = 24;
    info.biWidth = INT32_MAX;
    info.biHeight = -INT32_MAX;
    GreyGeometry g{};
    // ASSERT, since the geometry means something only after an ok status.
    ASSERT_TRUE(ok(check_picture(info, UINT64_MAX, &g)));
    EXPECT_EQ(g.width, uint32_t{INT32_MAX});
    EXPECT_EQ(g.height, uint32_t{INT32_MAX});
    EXPECT_TRUE(g.top_down);
    EXPECT_EQ(g.stride, 3ull * INT32_MAX + 3); // 3W is 1 more than a multiple of 4
    // Four pixels share a byte, rounded up: (2147483647 + 3) / 4 = 536870912. The sum passes
    // INT32_MAX, so it has to be unsigned.
    EXPECT_EQ(g.row_bytes, (uint32_t{INT32_MAX} + 3) / 4);
    EXPECT_EQ(g.array_bytes, uint64_t{g.row_bytes} * INT32_MAX);
}

} // namespace
