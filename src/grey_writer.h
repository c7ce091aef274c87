// Writes a loaded 24-bit picture as C source holding its packed 2-bits-per-pixel grey plane.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bmp_loader.h"
#include "grey_pack.h"
#include "path_text.h"

// What the writer needs to know about a picture, derived once from its info header.
struct GreyGeometry {
    uint32_t width;       // pixels per row, > 0
    uint32_t height;      // rows, > 0 (|biHeight|)
    bool top_down;        // a negative biHeight stores the top row first
    uint64_t stride;      // bytes per stored row: 3 * width rounded up to a multiple of 4
    uint32_t row_bytes;   // grey bytes per output row: width / 4 rounded up
    uint64_t array_bytes; // row_bytes * height
};

// Checks that a 24-bit picture can be converted from a block of `pixel_bytes` bytes: width
// above 0, height neither 0 nor INT32_MIN, and every byte the writer reads inside the block.
bool grey_geometry(const BITMAPINFOHEADER& info, uint64_t pixel_bytes, GreyGeometry* geometry);

// Writes the whole C source to `out`: the comment naming `source_path`, the three size
// macros and the Grey_2BPP array. Returns 0, or the errno of the first write that failed
// (writing stops there). A picture that grey_geometry refuses writes nothing and gives EINVAL.
int write_grey_source(std::FILE* out, const PathChar* source_path, const BITMAPINFOHEADER& info,
                      const PixelBuffer& pixels);
