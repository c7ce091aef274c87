// Level codes at every threshold, and the fast packer against the plain one on every colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grey_pack.h"

namespace {

struct ClassifyCase {
    uint8_t red, green, blue, code;
};

TEST(ClassifyPixel, LevelsAtEveryThreshold) {
    const ClassifyCase cases[] = {
        // Named examples: white, light grey at the edge, strong red.
        {255, 255, 255, 0},
        {172, 172, 172, 0},
        {255, 0, 0, 0},
        {170, 170, 170, 1},
        {86, 86, 86, 1},
        {128, 128, 128, 1},
        {171, 171, 171, 3},
        {85, 85, 85, 3},
        {0, 0, 0, 3},
        {255, 255, 0, 3},
        {255, 0, 255, 3},
        {0, 255, 0, 3},
        {200, 100, 100, 3},
        // Strong red: red 172 or more, green and blue 84 or less.
        {172, 84, 84, 0},
        {171, 84, 84, 3},
        {172, 85, 84, 3},
        {172, 84, 85, 3},
        {255, 0, 84, 0},
        // Near white: all three 172 or more.
        {172, 171, 172, 3},
        {172, 172, 171, 3},
        {171, 255, 255, 3},
        // Mid grey band 86..170 in each channel on its own.
        {85, 128, 128, 3},
        {86, 128, 128, 1},
        {170, 128, 128, 1},
        {171, 128, 128, 3},
        {128, 85, 128, 3},
        {128, 86, 128, 1},
        {128, 170, 128, 1},
        {128, 171, 128, 3},
        {128, 128, 85, 3},
        {128, 128, 86, 1},
        {128, 128, 170, 1},
        {128, 128, 171, 3},
        // High red alone is not light when green and blue are mid.
        {172, 128, 128, 3},
        {255, 170, 170, 3},
    };
    for (const ClassifyCase& c : cases) {
        EXPECT_EQ(classify_pixel(c.red, c.green, c.blue), c.code)
            << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
    }
}

TEST(GreyPacker, FastPathMatchesPlainPathOnEveryColour) {
    // Every 24-bit colour once, as 4096 rows of 4096 pixels.
    constexpr uint32_t kWidth = 4096;
    std::vector<uint8_t> row(3 * kWidth);
    std::vector<uint8_t> fast(kWidth / 4), plain(kWidth / 4);
    const GreyPacker pack = grey_packer();
    for (uint32_t y = 0; y < 4096; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t colour = y * kWidth + x;
            row[3 * x] = static_cast<uint8_t>(colour);
            row[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(colour >> 16);
        }
        pack(row.data(), kWidth, fast.data());
        pack_grey_portable(row.data(), kWidth, plain.data());
        ASSERT_EQ(fast, plain) << "row " << y;
    }
}

TEST(GreyPacker, EveryCountGivesThePlainBytesAndReadsNoFurther) {
    // Counts around the 16-pixel groups of the vector path; the row sits at the very end of
    // its block so that a read past 3 * count bytes is caught by the address sanitizer.
    for (uint32_t count = 1; count <= 70; ++count) {
        std::vector<uint8_t> bgr(3 * count);
        for (uint32_t i = 0; i < bgr.size(); ++i) {
            bgr[i] = static_cast<uint8_t>(i * 37 + count * 11);
        }
        std::vector<uint8_t> fast((count + 3) / 4, 0xEE), plain((count + 3) / 4, 0x11);
        grey_packer()(bgr.data(), count, fast.data());
        pack_grey_portable(bgr.data(), count, plain.data());
        EXPECT_EQ(fast, plain) << "count " << count;
    }
}

} // namespace

namespace {

TEST(HexFormatter, FastPathMatchesPlainPathForEveryByteAndCount) {
    std::vector<uint8_t> bytes(256 + 40);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    for (uint32_t count : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 256u, 296u}) {
        std::string fast(count * kHexChars + kHexOverrun, '\0'), plain = fast;
        const char* fast_end = hex_formatter()(bytes.data(), count, fast.data());
        const char* plain_end = format_hex_portable(bytes.data(), count, plain.data());
        ASSERT_EQ(fast_end - fast.data(), static_cast<long>(count * kHexChars));
        ASSERT_EQ(plain_end - plain.data(), static_cast<long>(count * kHexChars));
        EXPECT_EQ(fast.substr(0, count * kHexChars), plain.substr(0, count * kHexChars)) << count;
    }
    std::string text(5 + kHexOverrun, '\0');
    const uint8_t byte = 0xAB;
    format_hex_portable(&byte, 1, text.data());
    EXPECT_EQ(text.substr(0, 5), "0xAB,");
}

} // namespace
