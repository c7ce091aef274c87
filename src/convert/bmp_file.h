// Reads a BMP file's headers and its pixel bytes, unchanged, into one heap block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform.h"
#include "status.h"

namespace bmp2grey {

// The 40-byte info header of the BMP format, decoded from its little-endian bytes.
struct BmpInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct FreeDeleter {
    void operator()(uint8_t* block) const { std::free(block); }
};

// The file's bytes from the pixel-data offset on, exactly as stored.
struct PixelBuffer {
    std::unique_ptr<uint8_t[], FreeDeleter> bytes;
    uint64_t size = 0;
};

// Loads the picture at `path`: fills `info` and `pixels`, or returns why it could not. Reads
// both headers and exactly the pixel bytes the header asks for (biSizeImage, or the padded
// rows when that is 0), and allocates nothing before the file is known to hold them. The file
// is closed on every path; nothing is printed.
Status load_bmp(const PathChar* path, BmpInfoHeader* info, PixelBuffer* pixels);

// The same load from a stream that is already open (read from its start, left open).
Status load_bmp_stream(std::FILE* file, BmpInfoHeader* info, PixelBuffer* pixels);

// Bytes of pixel data a header asks for: biSizeImage, or when that is 0 (as uncompressed
// pictures may leave it) the rows padded to 4 bytes, |biHeight| of them. Fails when the rows
// would need more than the 2^32 - 1 bytes that biSizeImage could have described.
Status pixel_bytes_to_load(const BmpInfoHeader& info, uint64_t* bytes);

// The BMP format's little-endian fields.
inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes of one stored row: `width` pixels of `bit_count` bits, padded to a multiple of 4.
// width < 2^32 and bit_count < 2^16, so the result stays below 2^46.
inline uint64_t stored_row_bytes(uint64_t width, uint16_t bit_count) {
    return (width * bit_count + 31) / 32 * 4;
}

} // namespace bmp2grey
