// Reads a BMP file's headers and its pixel bytes, unchanged, into one heap block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "path_text.h"

// The 40-byte info header of the BMP format, decoded from its little-endian bytes.
struct BITMAPINFOHEADER {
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

// Loads the picture at `path`, filling `info`. Returns no buffer on any failure; prints a
// message of its own only when the file cannot be opened. The file is closed on every path.
std::optional<PixelBuffer> load_bmp(const PathChar* path, BITMAPINFOHEADER* info);

// The same load from a stream that is already open (read from its start, left open).
std::optional<PixelBuffer> load_bmp_stream(std::FILE* file, BITMAPINFOHEADER* info);
