// The red plane, beside the grey one, for panels with a red layer: one bit a pixel, 1 for a
// strong-red pixel by the converter's own rule (is_strong_red: red 172 or more, green and blue
// 84 or less), rows from the top, the leftmost pixel in the highest bit, each row padded to
// whole bytes with 0 bits. The grey plane is unchanged by it: there strong red stays light.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp_file.h"
#include "grey_source_reader.h"
#include "picture_check.h"
#include "platform.h"
#include "status.h"

namespace bmp2grey {

struct RedPlane {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t row_bytes = 0;     // width / 8 rounded up
    std::vector<uint8_t> bytes; // row_bytes * height, rows from the top
};

// The red plane of a picture the converter's check passed.
RedPlane red_plane_of(const GreyGeometry& geometry, const PixelBuffer& pixels);

// The grey plane of a picture the converter's check passed, as the converter codes it.
GreyPlane grey_plane_of(const GreyGeometry& geometry, const PixelBuffer& pixels);

// The red plane of the 24-bit BMP at `path`, read and checked as the converter reads it, and
// with `grey` its grey plane as the converter codes it.
Status load_red_plane(const PathChar* path, RedPlane* red, GreyPlane* grey = nullptr);

} // namespace bmp2grey
