// The red plane, beside the grey one, for panels with a red layer: one bit a pixel, 1 for a
// strong-red pixel by the converter's own rule (is_strong_red: red 172 or more, green and blue
// 84 or less), rows from the top, the leftmost pixel in the highest bit, each row padded to
// whole bytes with 0 bits. The grey plane is unchanged by it: there strong red stays light.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp_file.h"
#include "picture_check.h"

namespace bmp2grey {

struct RedPlane {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t row_bytes = 0;     // width / 8 rounded up
    std::vector<uint8_t> bytes; // row_bytes * height, rows from the top
};

// The red plane of a picture the converter's check passed.
RedPlane red_plane_of(const GreyGeometry& geometry, const PixelBuffer& pixels);

} // namespace bmp2grey
