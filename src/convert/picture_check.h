// Whether a loaded picture can be converted, and its geometry when it can. Every rule about
// what the converter accepts lives here; the writer trusts what this returns.
#pragma once

#include <cstdint>

#include "bmp_file.h"
#include "status.h"

namespace bmp2grey {

// The only depth the grey plane writer reads.
constexpr uint16_t kSupportedBitCount = 24;

// The picture as the writer walks it, derived once from its info header.
struct GreyGeometry {
    uint32_t width;       // pixels per row, > 0
    uint32_t height;      // rows, > 0 (|biHeight|)
    bool top_down;        // a negative biHeight stores the top row first
    uint64_t stride;      // bytes per stored row: 3 * width rounded up to a multiple of 4
    uint32_t row_bytes;   // grey bytes per output row: width / 4 rounded up
    uint64_t array_bytes; // row_bytes * height
};

// In this order: a bit count of 24, no compression (BI_RGB), a width above 0, a height
// neither 0 nor -2^31, and every byte the writer reads inside the `pixel_bytes` loaded (all
// stored rows but the last in full, the last without its padding). Fills `geometry` when the
// picture passes.
Status check_picture(const BmpInfoHeader& info, uint64_t pixel_bytes, GreyGeometry* geometry);

} // namespace bmp2grey
