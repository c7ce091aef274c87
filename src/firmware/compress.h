// The compressed grey plane (the format is stated in rows/bmp2grey_rows.h, beside the
// decoder a firmware compiles): a static context model of each pixel's neighbours, chosen for
// the picture and stored with it, and a binary range code.
#pragma once

#include <cstdint>
#include <vector>

#include "grey_source_reader.h"

namespace bmp2grey {

// The templates: 0 (W, NW, N, NE) and 1 (W, WW, NW, N, NE, NEE).
constexpr int kTemplateCount = 2;

// The plane compressed with template `kind`.
std::vector<uint8_t> compress_plane_with(const GreyPlane& plane, int kind);

// The plane compressed with whichever template makes it smallest.
std::vector<uint8_t> compress_plane(const GreyPlane& plane);

} // namespace bmp2grey
