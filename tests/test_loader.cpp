// The loader: what it accepts, what it refuses, and what it hands back.
#include <gtest/gtest.h>

#include <cstring>

#include "bmp_builder.h"
#include "test_support.h"

namespace {

// The two headers add 54 bytes, so the plain file is 102 bytes long; the sizes and offsets in the
// tests below are chosen around that number.
Picture small_picture() {
    return make_sample_picture(5, 3);
} // stride 16, 48 pixel bytes

// Stores `value` lowest byte first, as BMP headers do: 1000000 (0x000F4240) becomes 40 42 0F 00.
// The bytes are taken by value, so the caller's file stays as it was. There is no range check, so
// at + 4 must not exceed the size.
std::vector<uint8_t> with_u32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> file;
};

TEST(LoadBmp, RefusesBrokenFiles) {
    const std::vector<uint8_t> good = build_bmp(small_picture());
    BmpLayout wrong_signature;
    wrong_signature.signature[0] = 'M';
    wrong_signature.signature[1] = 'B';
    BmpLayout too_large;
    // The file has 48 bytes after its headers, so 49 asks for just one too many.
    too_large.size_image = 49;
    BmpLayout huge;
    // Added to the offset in 32 bits, this size would wrap: 0xFFFFFFF0 + 54 gives 38, which seems
    // to fit in 102 bytes. The check has to be done without that overflow.
    huge.size_image = 0xFFFFFFF0;
    // The cut files end inside or right after the headers, or one pixel byte early. The offset
    // cases overwrite bfOffBits at byte 10; an offset of 102 leaves no bytes for the 48 claimed,
    // and the values from 2^31 up would turn negative in a signed 32-bit number.
    const RefusalCase cases[] = {
        {"empty file", {}},
        {"signature only", {'B', 'M'}},
        {"file header only", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
        {"one byte short of both headers", std::vector<uint8_t>(good.begin(), good.begin() + 53)},
        {"signature MB", build_bmp(small_picture(), wrong_signature)},
        {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"biSizeImage one more than the file holds", build_bmp(small_picture(), too_large)},
        {"biSizeImage near 4 GiB", build_bmp(small_picture(), huge)},
        {"bfOffBits at the end of the file",
         with_u32(good, 10, static_cast<uint32_t>(good.size()))},
        {"bfOffBits past the end of the file", with_u32(good, 10, 1000000)},
        {"bfOffBits 2^31", with_u32(good, 10, 0x80000000u)},
        {"bfOffBits 0xFFFFFFFF", with_u32(good, 10, 0xFFFFFFFFu)},
    };
    for (const RefusalCase& c : cases) {
        EXPECT_FALSE(load_bytes(c.file).pixels) << c.name;
    }
}

TEST(LoadBmp, HandsBackThePixelBytesUnchanged) {
    const std::vector<uint8_t> file = build_bmp(small_picture());
    const Loaded loaded = load_bytes(file);
    ASSERT_TRUE(loaded.pixels);
    EXPECT_EQ(loaded.info.biSize, 40u);
    EXPECT_EQ(loaded.info.biWidth, 5);
    EXPECT_EQ(loaded.info.biHeight, 3);
    EXPECT_EQ(loaded.info.biPlanes, 1);
    EXPECT_EQ(loaded.info.biBitCount, 24);
    EXPECT_EQ(loaded.info.biSizeImage, 48u);
    EXPECT_EQ(loaded.info.biXPelsPerMeter, 2835);
    ASSERT_EQ(loaded.pixels->size, 48u);
    // The block must equal the file's bytes from 54 on, row padding included and rows in file
    // order; the loader does not rearrange them.
    EXPECT_EQ(0, std::memcmp(loaded.pixels->bytes.get(), file.data() + 54, 48));
}

TEST(LoadBmp, DecodesSignedFieldsFromLittleEndianBytes) {
    BmpLayout layout;
    layout.top_down = true;
    const Loaded loaded = load_bytes(build_bmp(small_picture(), layout));
    ASSERT_TRUE(loaded.pixels);
    // A height of -3 is stored as FD FF FF FF, so it must be put together as 32 bits and then read
    // as signed.
    EXPECT_EQ(loaded.info.biHeight, -3);
}

struct LayoutCase {
    const char* name;
    BmpLayout layout;
    uint64_t expected_size;
};

TEST(LoadBmp, FindsThePixelsThroughTheirOffset) {
    auto layout = [](uint32_t header, uint32_t gap, uint32_t trailing, bool size_zero) {
        BmpLayout l;
        l.info_header_bytes = header;
        l.gap_bytes = gap;
        l.trailing_bytes = trailing;
        l.size_image_zero = size_zero;
        return l;
    };
    const LayoutCase cases[] = {
        {"108-byte info header", layout(108, 0, 0, false), 48},
        {"124-byte info header", layout(124, 0, 0, false), 48},
        {"gap before the pixels", layout(40, 13, 0, false), 48},
        {"trailing bytes ignored", layout(40, 0, 21, false), 48},
        {"124-byte header, gap and trailing bytes", layout(124, 3, 5, false), 48},
        {"biSizeImage 0 loads stride * height", layout(40, 0, 0, true), 48},
        {"biSizeImage 0 ignores trailing bytes", layout(40, 0, 9, true), 48},
    };
    // The plain file has its pixels at byte 54 and serves as the reference. In the 124-byte case
    // with a gap of 3 they start at 14 + 124 + 3 = 141, so a loader that assumed 54 would hand
    // back header bytes.
    const Picture picture = small_picture();
    const std::vector<uint8_t> plain = build_bmp(picture);
    for (const LayoutCase& c : cases) {
        const std::vector<uint8_t> file = build_bmp(picture, c.layout);
        const Loaded loaded = load_bytes(file);
        ASSERT_TRUE(loaded.pixels) << c.name;
        EXPECT_EQ(loaded.info.biSize, c.layout.info_header_bytes) << c.name;
        EXPECT_EQ(loaded.info.biWidth, 5) << c.name;
        // With biSizeImage 0 and 9 trailing bytes, 57 bytes follow the headers. Only 16 * 3 = 48
        // may be loaded, so the size must come from the geometry and not from the end of the file.
        ASSERT_EQ(loaded.pixels->size, c.expected_size) << c.name;
        EXPECT_EQ(0, std::memcmp(loaded.pixels->bytes.get(), plain.data() + 54, 48)) << c.name;
    }
}

TEST(LoadBmp, SizeZeroWithTopDownAndOddWidthUsesPaddedRows) {
    BmpLayout layout;
    layout.size_image_zero = true;
    layout.top_down = true;
    const Loaded loaded = load_bytes(build_bmp(make_sample_picture(7, 4), layout));
    ASSERT_TRUE(loaded.pixels);
    // A row of 7 * 3 = 21 bytes is padded to 24, and the height of -4 counts as four rows.
    EXPECT_EQ(loaded.pixels->size, 4u * 24u);
}

TEST(LoadBmp, SizeZeroWithoutAUsableGeometryLoadsAnEmptyBlock) {
    // Only the caller can judge such a picture; the loader just has nothing to read.
    for (const int64_t width : {0LL, 0xFFFFFFFFLL /* -1 */}) {
        BmpLayout layout;
        layout.size_image_zero = true;
        layout.width_field = width;
        const Loaded loaded = load_bytes(build_bmp(small_picture(), layout));
        // An empty block is still a success: `pixels` is set and its size is 0, which keeps this
        // apart from a refused file.
        ASSERT_TRUE(loaded.pixels) << width;
        EXPECT_EQ(loaded.pixels->size, 0u);
    }
}

TEST(LoadBmp, SmallerBiSizeImageLoadsOnlyThatMuch) {
    BmpLayout layout;
    layout.size_image = 10; // the writer's own check refuses this picture later
    const Loaded loaded = load_bytes(build_bmp(small_picture(), layout));
    ASSERT_TRUE(loaded.pixels);
    // A nonzero biSizeImage is followed even when it is less than one 16-byte row, so code that
    // uses the block must check its size against the geometry.
    EXPECT_EQ(loaded.pixels->size, 10u);
}

TEST(LoadBmp, ReportsAFileThatCannotBeOpened) {
    BITMAPINFOHEADER info{};
    // load_bmp prints this error itself, so the capture must begin before the call. Only the one
    // line is expected; the general "Error reading/processing" line is not part of the loader's
    // output.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_bmp("no/such/folder/picture.bmp", &info));
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Error# 2: No such file or directory reading the BMP in: \"no/such/folder/picture.bmp\"\n");
}

} // namespace
