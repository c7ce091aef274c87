// Level codes at every threshold, and every packing and formatting kernel against the plain
// rules on every colour and every count.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "grey_pack.h"

using namespace bmp2grey;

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
        EXPECT_EQ(code_bits(classify_pixel(c.red, c.green, c.blue)), c.code)
            << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
    }
}

// Every kernel this build holds and this processor runs, by name, so each is tested on its
// own and not only the one the processor picks.
std::vector<GreyKernel> packers() {
    size_t count = 0;
    const GreyKernel* kernels = grey_kernels(&count);
    return std::vector<GreyKernel>(kernels, kernels + count);
}

std::vector<HexKernel> formatters() {
    size_t count = 0;
    const HexKernel* kernels = hex_kernels(&count);
    return std::vector<HexKernel>(kernels, kernels + count);
}

TEST(GreyPacker, EveryKernelMatchesThePlainPathOnEveryColour) {
    // Every 24-bit colour once, as 4096 rows of 4096 pixels.
    constexpr uint32_t kWidth = 4096;
    std::vector<uint8_t> row(3 * kWidth);
    std::vector<uint8_t> fast(kWidth / 4), plain(kWidth / 4);
    for (const GreyKernel& kernel : packers()) {
        SCOPED_TRACE(kernel.name);
        for (uint32_t y = 0; y < 4096; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t colour = y * kWidth + x;
                row[3 * x] = static_cast<uint8_t>(colour);
                row[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(colour >> 16);
            }
            kernel.pack(row.data(), kWidth, fast.data());
            for (uint32_t x = 0; x < kWidth; x += 4) {
                uint8_t byte = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint8_t* p = &row[3 * (x + k)];
                    byte = static_cast<uint8_t>(byte | code_bits(classify_pixel(p[2], p[1], p[0]))
                                                           << (6 - 2 * k));
                }
                plain[x / 4] = byte;
            }
            ASSERT_EQ(fast, plain) << "row " << y;
        }
    }
}

TEST(GreyPacker, EveryKernelPacksEveryCountAsThePixelsClassifyAndReadsNoFurther) {
    // Counts around the 16-pixel groups of the vector path; the row sits at the very end of
    // its block so that a read past 3 * count bytes is caught by the address sanitizer.
    for (const GreyKernel& kernel : packers()) {
        SCOPED_TRACE(kernel.name);
        for (uint32_t count = 1; count <= 70; ++count) {
            std::vector<uint8_t> bgr(3 * count);
            for (uint32_t i = 0; i < bgr.size(); ++i) {
                bgr[i] = static_cast<uint8_t>(i * 37 + count * 11);
            }
            // The expected bytes from classify_pixel one pixel at a time, not from a packer:
            // every kernel, the plain one too, shares the tail that packs the last group.
            std::vector<uint8_t> packed((count + 3) / 4, 0xEE), expected((count + 3) / 4, 0);
            for (uint32_t x = 0; x < count; ++x) {
                const uint8_t code =
                    code_bits(classify_pixel(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]));
                expected[x / 4] = static_cast<uint8_t>(expected[x / 4] | code << (6 - 2 * (x % 4)));
            }
            kernel.pack(bgr.data(), count, packed.data());
            EXPECT_EQ(packed, expected) << "count " << count;
        }
    }
}

} // namespace

namespace {

TEST(HexFormatter, EveryKernelWritesEveryByteAsPrintfDoesForEveryCount) {
    std::vector<uint8_t> bytes(256 + 40);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    for (const HexKernel& kernel : formatters()) {
        SCOPED_TRACE(kernel.name);
        for (uint32_t count = 0; count <= 296; ++count) {
            std::string fast(count * kHexChars + kHexOverrun, '\0'), plain;
            const char* fast_end = kernel.format(bytes.data(), count, fast.data());
            ASSERT_EQ(fast_end - fast.data(), static_cast<long>(count * kHexChars));
            for (uint32_t i = 0; i < count; ++i) {
                char one[8];
                std::snprintf(one, sizeof one, "0x%02X,", bytes[i]);
                plain += one;
            }
            EXPECT_EQ(fast.substr(0, count * kHexChars), plain) << count;
        }
    }
}

} // namespace

namespace {

TEST(Kernels, TablesHoldEveryKernelThisProcessorRuns) {
    // A kernel dropped from the table would go untested and unused without this.
    std::vector<std::string> names;
    for (const GreyKernel& kernel : packers()) {
        names.push_back(kernel.name);
    }
    std::vector<std::string> expected = {"portable"};
#if defined(__GNUC__) && defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) {
        expected.push_back("ssse3");
    }
#endif
    EXPECT_EQ(names, expected);
    EXPECT_EQ(formatters().size(), expected.size());
    EXPECT_EQ(grey_packer(), packers().back().pack);
    EXPECT_EQ(hex_formatter(), formatters().back().format);
}

} // namespace
