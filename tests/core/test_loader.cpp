// The loader: what it accepts, what it refuses and why, and what it hands back.
#include <gtest/gtest.h>

#include <cstring>

#include "bmp_builder.h"
#include "failing_stream.h"
#include "memory_io.h"

using namespace bmp2grey;

namespace {

// Width 5 is chosen so that each row ends in one padding byte; a loader that forgot padding would
// arrive at 45 bytes. The sizes and offsets written out in the tests below depend on these
// dimensions.
Picture small_picture() {
    return make_sample_picture(5, 3);
} // stride 16, 48 pixel bytes

// Overwrites four bytes in BMP's little-endian order, so 0x80000000 becomes 00 00 00 80. The
// vector is taken by value, which leaves the caller's copy intact for the next case. at + 3 must
// lie inside it, as nothing is checked here.
std::vector<uint8_t> with_u32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// length must not exceed bytes.size(), or the end iterator would lie outside the vector.
std::vector<uint8_t> prefix(const std::vector<uint8_t>& bytes, size_t length) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// Starts from the default layout and lets the caller alter a few fields inside an initializer. The
// parameter is a plain function pointer, so only lambdas without captures can be passed.
BmpLayout layout_with(void (*change)(BmpLayout&)) {
    BmpLayout layout;
    change(layout);
    return layout;
}

// What value and limit mean depends on reason: for pixel_data_past_end they are the bytes wanted
// and the bytes left after the offset, while for a refused offset value is the offset itself.
struct RefusalCase {
    const char* name;
    std::vector<uint8_t> file;
    Reason reason;
    uint64_t value;
    uint64_t limit;
};

TEST(LoadBmp, RefusesBrokenFilesNamingWhy) {
    // 14 bytes of file header, 40 of info header and 48 of pixels. bfOffBits sits at byte 10 and
    // holds 54.
    const std::vector<uint8_t> good = build_bmp(small_picture()); // 102 bytes
    // This and the next two samples are ten bytes long, less than the 54 of both headers, and must
    // still be named by format. The signature therefore has to be recognised before the length is
    // judged.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    // The offset cases walk the boundaries: 53 is inside the headers, 102 is allowed as an offset
    // but leaves 0 of the 48 bytes, and 1000000 is past the end. 2^31 is also past the end of this
    // file, yet is expected as too large, so that test must come first.
    const RefusalCase cases[] = {
        {"empty file", {}, Reason::input_too_short, 0, 0},
        {"signature only", {'B', 'M'}, Reason::input_too_short, 2, 0},
        {"file header only", prefix(good, 14), Reason::input_too_short, 14, 0},
        {"one byte short of both headers", prefix(good, 53), Reason::input_too_short, 53, 0},
        {"signature MB", build_bmp(small_picture(), layout_with([](BmpLayout& l) {
                                       // The bytes 4D 42 read as a little-endian 16-bit number
                                       // give 0x424D, the value reported; a proper BM would read
                                       // as 0x4D42.
                                       l.signature[0] = 'M';
                                       l.signature[1] = 'B';
                                   })),
         Reason::input_not_bmp, 0x424D, 0},
        {"a PNG", png, Reason::input_is_png, 0, 0},
        {"a JPEG", jpeg, Reason::input_is_jpeg, 0, 0},
        {"a GIF", gif, Reason::input_is_gif, 0, 0},
        {"pixels cut short", prefix(good, good.size() - 1), Reason::pixel_data_past_end, 48, 47},
        {"biSizeImage one more than the file holds",
         build_bmp(small_picture(), layout_with([](BmpLayout& l) { l.size_image = 49; })),
         Reason::pixel_data_past_end, 49, 48},
        {"biSizeImage near 4 GiB",
         build_bmp(small_picture(), layout_with([](BmpLayout& l) { l.size_image = 0xFFFFFFF0; })),
         Reason::pixel_data_past_end, 0xFFFFFFF0, 48},
        {"bfOffBits 0", with_u32(good, 10, 0), Reason::pixel_offset_in_headers, 0, 0},
        {"bfOffBits 53", with_u32(good, 10, 53), Reason::pixel_offset_in_headers, 53, 0},
        {"bfOffBits at the end of the file", with_u32(good, 10, 102), Reason::pixel_data_past_end,
         48, 0},
        {"bfOffBits past the end of the file", with_u32(good, 10, 1000000),
         Reason::pixel_offset_past_end, 1000000, 102},
        {"bfOffBits 2^31", with_u32(good, 10, 0x80000000u), Reason::pixel_offset_too_large,
         0x80000000u, 0},
        {"bfOffBits 0xFFFFFFFF", with_u32(good, 10, 0xFFFFFFFFu), Reason::pixel_offset_too_large,
         0xFFFFFFFFu, 0},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load_bytes(c.file);
        EXPECT_EQ(loaded.status.reason, c.reason);
        EXPECT_EQ(loaded.status.value, c.value);
        EXPECT_EQ(loaded.status.limit, c.limit);
        // A refusal must not leave a buffer behind, whichever step refused.
        EXPECT_FALSE(loaded.pixels.bytes);
    }
}

// The layout serves twice: it builds the file, and it tells the test where in that file the pixels
// start.
struct LoadedBytesCase {
    const char* name;
    Picture picture;
    BmpLayout layout;
    uint64_t expected_size;
};

TEST(LoadBmp, HandsBackExactlyThePixelBytesAskedFor) {
    // Arguments go by position: info header size, gap before the pixels, bytes after them, and
    // whether biSizeImage is written as 0. The remaining fields keep their defaults.
    auto layout = [](uint32_t header, uint32_t gap, uint32_t trailing, bool size_zero) {
        BmpLayout l;
        l.info_header_bytes = header;
        l.gap_bytes = gap;
        l.trailing_bytes = trailing;
        l.size_image_zero = size_zero;
        return l;
    };
    const LoadedBytesCase cases[] = {
        {"plain 40-byte header", small_picture(), layout(40, 0, 0, false), 48},
        {"108-byte info header", small_picture(), layout(108, 0, 0, false), 48},
        {"124-byte info header", small_picture(), layout(124, 0, 0, false), 48},
        {"gap before the pixels", small_picture(), layout(40, 13, 0, false), 48},
        {"trailing bytes ignored", small_picture(), layout(40, 0, 21, false), 48},
        {"124-byte header, gap and trailing bytes", small_picture(), layout(124, 3, 5, false), 48},
        {"biSizeImage 0 loads stride * height", small_picture(), layout(40, 0, 0, true), 48},
        {"biSizeImage 0 ignores trailing bytes", small_picture(), layout(40, 0, 9, true), 48},
        {"biSizeImage 0, top-down, odd width: padded rows", make_sample_picture(7, 4),
         layout_with([](BmpLayout& l) {
             // Seven pixels take 21 bytes, padded to 24, and the height field is -4, so the size
             // must come from 4 padded rows: 96 bytes. Leaving out the padding would give 84.
             l.size_image_zero = true;
             l.top_down = true;
         }),
         4 * 24},
        {"smaller biSizeImage loads only that much (the check refuses it later)", small_picture(),
         layout_with([](BmpLayout& l) { l.size_image = 10; }), 10},
        {"biSizeImage 0 and width 0: nothing to read", small_picture(),
         layout_with([](BmpLayout& l) {
             // Loading succeeds with no bytes; refusing the width is left to check_picture.
             l.size_image_zero = true;
             l.width_field = 0;
         }),
         0},
        {"biSizeImage 0 and width -1: nothing to read", small_picture(),
         layout_with([](BmpLayout& l) {
             l.size_image_zero = true;
             // The field is written as raw 32 bits, and these are the bits of -1. Multiplied as an
             // unsigned width they would claim gigabytes instead of nothing.
             l.width_field = 0xFFFFFFFF;
         }),
         0},
    };
    for (const LoadedBytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = build_bmp(c.picture, c.layout);
        const Loaded loaded = load_bytes(file);
        // A failed ASSERT leaves the whole test, not just this case, because the lines below use
        // the loaded buffer.
        ASSERT_TRUE(ok(loaded.status)) << static_cast<int>(loaded.status.reason);
        EXPECT_EQ(loaded.info.biSize, c.layout.info_header_bytes);
        // Must hold before the memcmp, which would otherwise read beyond a buffer that came out
        // too small.
        ASSERT_EQ(loaded.pixels.size, c.expected_size);
        // The pixels follow the 14-byte file header, the info header and the gap: 14 + 124 + 3 =
        // 141 in the case that has all of them.
        const size_t offset = 14 + c.layout.info_header_bytes + c.layout.gap_bytes;
        EXPECT_EQ(0, std::memcmp(loaded.pixels.bytes.get(), file.data() + offset,
                                 static_cast<size_t>(c.expected_size)));
    }
}

TEST(LoadBmp, DecodesEveryFieldFromLittleEndianBytes) {
    BmpLayout layout;
    layout.top_down = true;
    // Four different bytes, stored as 01 02 03 04, so a swapped or dropped byte changes the
    // result. The load still succeeds with this meaningless method, since compression is judged by
    // check_picture and not by the loader.
    layout.compression = 0x04030201;
    const Loaded loaded = load_bytes(build_bmp(small_picture(), layout));
    ASSERT_TRUE(ok(loaded.status));
    EXPECT_EQ(loaded.info.biSize, 40u);
    EXPECT_EQ(loaded.info.biWidth, 5);
    // The sign must survive decoding, as it is what marks the rows as top-down.
    EXPECT_EQ(loaded.info.biHeight, -3);
    EXPECT_EQ(loaded.info.biPlanes, 1);
    EXPECT_EQ(loaded.info.biBitCount, 24);
    EXPECT_EQ(loaded.info.biCompression, 0x04030201u);
    EXPECT_EQ(loaded.info.biSizeImage, 48u);
    EXPECT_EQ(loaded.info.biXPelsPerMeter, 2835);
}

struct DerivedSizeCase {
    const char* name;
    int32_t width, height;
    uint16_t bit_count;
    bool accepted;
    uint64_t bytes; // loaded, or reported as needed
};

// Rows are padded to multiples of 4, so 2^32 - 4 is the largest size accepted and 2^32 the
// smallest refused. 98304 * 43691 is 4295000064, over by 32768. A refusal reports the true size
// where 64 bits can hold it and UINT64_MAX where they cannot. For INT32_MIN the row count has to
// be taken in a wider type, because negating it as int32_t overflows.
TEST(PixelBytesToLoad, DerivedSizeNeverWrapsAndStaysWithinWhatBiSizeImageCanHold) {
    const DerivedSizeCase cases[] = {
        // 2^29 pixels of 256 bits: 2^34-byte rows, 2^30 of them, 2^64 in all, which wraps to 0.
        {"product of exactly 2^64", 536870912, 1073741824, 256, false, UINT64_MAX},
        {"rows of 2^32 - 4 bytes, one row", 1431655764, 1, 24, true, 4294967292u},
        {"W 32768, H 43691: just over 2^32 - 1", 32768, 43691, 24, false, uint64_t{98304} * 43691},
        {"exactly 2^32 bytes", 1073741824, 1, 32, false, uint64_t{1} << 32},
        {"just under 2^32 bytes", 1073741823, 1, 32, true, (uint64_t{1} << 32) - 4},
        {"top-down counts |height| rows", 4, -3, 24, true, 36},
        {"height -2^31 is 2^31 rows", 4, INT32_MIN, 24, false, uint64_t{12} << 31},
    };
    for (const DerivedSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroing also leaves biSizeImage at 0, the value for which the size is derived from the
        // geometry.
        BmpInfoHeader info{};
        info.biWidth = c.width;
        info.biHeight = c.height;
        info.biBitCount = c.bit_count;
        uint64_t bytes = 0;
        const Status status = pixel_bytes_to_load(info, &bytes);
        EXPECT_EQ(ok(status), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(bytes, c.bytes);
        } else {
            EXPECT_EQ(status.reason, Reason::pixel_size_too_large);
            EXPECT_EQ(status.value, c.bytes);
        }
    }
}

// A size wrapped to 0 would be met by the 0 bytes that follow the headers, and the load would pass
// for a picture of 2^59 pixels.
TEST(LoadBmp, ClaimOfAWrappingSizeFailsBeforeAnythingIsAllocated) {
    // 54 bytes whose biSizeImage 0 and geometry would wrap the derived size to 0.
    BmpLayout layout;
    layout.size_image_zero = true;
    layout.width_field = 536870912;
    layout.height_field = 1073741824;
    // The picture is a single pixel; the layout overrides only what the header says about width
    // and height. Cutting at 54 removes the pixel data.
    std::vector<uint8_t> file = prefix(build_bmp(make_picture(1, 1, {}), layout), 54);
    // biBitCount is at byte 28, 14 bytes into the info header. 00 01 in little-endian order is
    // 256.
    file[28] = 0; // biBitCount 256
    file[29] = 1;
    const Loaded loaded = load_bytes(file);
    EXPECT_EQ(loaded.status.reason, Reason::pixel_size_too_large);
    EXPECT_FALSE(loaded.pixels.bytes);
}

TEST(LoadBmp, ReportsAFileThatCannotBeOpenedWithTheSystemsError) {
    BmpInfoHeader info{};
    PixelBuffer pixels;
    // Goes through load_bmp, which takes a path, since opening is the step under test. The path is
    // relative and must not exist in the directory the tests run from.
    const Status status = load_bmp("no/such/folder/picture.bmp", &info, &pixels);
    EXPECT_EQ(status.reason, Reason::input_open_failed);
    EXPECT_EQ(status.sys_error, ENOENT);
}

// On Linux a folder can be opened for reading and fails only at the first read, so without a test
// of its own it would be reported as a read error.
TEST(LoadBmp, ReportsAFolderAsAFolder) {
    BmpInfoHeader info{};
    PixelBuffer pixels;
    EXPECT_EQ(load_bmp(BMP2GREY_SOURCE_DIR, &info, &pixels).reason, Reason::input_is_directory);
}

// The comparison is byte for byte. A change to make_sample_picture, its default size or the
// defaults of build_bmp makes this fail until the shipped files are written again.
TEST(SamplePicture, ShippedPicturesAreTheBuildersPictures) {
    // The README converts examples/sample.bmp and the firmware tests expect the example
    // firmware's pictures: they must stay the pictures the tests compute their answers from.
    const std::string examples = std::string(BMP2GREY_SOURCE_DIR) + "/examples/";
    EXPECT_EQ(read_file(examples + "sample.bmp"), build_bmp(make_sample_picture()));
    EXPECT_EQ(read_file(examples + "firmware/logo.bmp"), build_bmp(make_sample_picture()));
    EXPECT_EQ(read_file(examples + "firmware/panel.bmp"), build_bmp(make_sample_picture(800, 480)));
    EXPECT_EQ(read_file(examples + "firmware/icon.bmp"), build_bmp(make_sample_picture(40, 24)));
}

// Bytes 0 to 53 are headers and 54 to 101 are pixels, so 20 stops the first part, and 60 and 100
// the second. Different errno values show that the source's own error is passed on and not a fixed
// one. With errno 0 there is nothing to pass on, and EIO stands in so that a failure never carries
// error 0.
TEST(LoadBmp, AReadThatFailsReportsTheErrnoOfThatRead) {
    struct Case {
        const char* name;
        size_t fail_at; // the first byte that cannot be read
        int error;
        int reported;
    };
    const Case cases[] = {
        {"in the headers", 20, ENXIO, ENXIO},
        {"in the pixels", 60, EIO, EIO},
        {"in the pixels, another errno", 100, ESTALE, ESTALE},
        {"no errno from the system: EIO", 60, 0, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the stream that is given its address, so it is destroyed after it.
        FailingSource source;
        source.bytes = build_bmp(small_picture());
        source.fail_at = c.fail_at;
        source.error = c.error;
        FileHandle in = failing_source_stream(&source);
        ASSERT_TRUE(in);
        BmpInfoHeader info{};
        PixelBuffer pixels;
        const Status status = load_bmp_stream(in.get(), &info, &pixels);
        EXPECT_EQ(status.reason, Reason::input_read_failed);
        EXPECT_EQ(status.sys_error, c.reported);
        // For the cases that fail among the pixels, this also shows that a partly filled block is
        // not handed back.
        EXPECT_FALSE(pixels.bytes);
    }
}

TEST(LoadBmp, ClaimLargerThanTheBytesAfterTheOffsetIsRefusedBeforeAnyPixelIsRead) {
    // 102 bytes, 48 of them after the offset, that claim more: the claim is measured against
    // the bytes after the offset first, so no block is allocated and no pixel is ever read. 60
    // bytes would fit in the whole file, not after its offset.
    for (const uint32_t claimed : {0xFFFFFFF0u, 60u}) {
        FailingSource source;
        // The claim is set on the next line because a lambda capturing it would not convert to the
        // function pointer layout_with takes.
        BmpLayout layout = layout_with([](BmpLayout&) {});
        layout.size_image = claimed;
        source.bytes = build_bmp(small_picture(), layout);
        FileHandle in = failing_source_stream(&source);
        ASSERT_TRUE(in);
        BmpInfoHeader info{};
        PixelBuffer pixels;
        const Status status = load_bmp_stream(in.get(), &info, &pixels);
        EXPECT_EQ(status.reason, Reason::pixel_data_past_end) << claimed;
        EXPECT_EQ(status.value, claimed);
        EXPECT_EQ(status.limit, 48u);
        // 54 is 14 + 40, both headers and nothing more. The file holds 102 bytes, so read-ahead by
        // a buffered stream would break this limit even if the loader asked only for the headers.
        EXPECT_LE(source.served, 54u) << "read more than the headers: " << claimed;
        EXPECT_FALSE(pixels.bytes);
    }
}

} // namespace
