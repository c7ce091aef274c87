// Every BMP a painting program writes, as rows of RGBA: 1, 4 and 8 bits with a palette, 16 and
// 32 bits plain or with bit masks, 24 bits, RLE4 and RLE8, bottom-up or top-down, with a
// Windows info header or OS/2's (1.x, 12 bytes; 2.x, 16 to 64). The converter itself takes
// 24 bits only (picture_check.h); this is for preparing pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bmp_file.h"
#include "plan.h"
#include "status.h"

namespace bmp2grey {

struct BmpPicture {
    BmpInfoHeader info{};
    uint32_t width = 0;
    uint32_t height = 0;
    bool top_down = false;
    uint32_t masks[4] = {};        // red, green, blue, alpha (0: opaque), for 16 and 32 bits
    std::vector<uint32_t> palette; // 0x00RRGGBB, for 1, 4 and 8 bits
    bool has_alpha = false;
    uint64_t stride = 0;            // bytes per stored row (uncompressed)
    PixelBuffer pixels;             // the stored rows (uncompressed)
    std::vector<uint8_t> rle_codes; // width * height palette indices, rows from the top (RLE)
};

// What a BMP's rows are called in a refusal for memory: they are held whole.
constexpr const char* kBmpRowsHeldAs = "a BMP's rows, held whole";

// Reads a BMP from the start of `file` (left open). Refuses with bmp_layout_unsupported what it
// cannot show, and checks every size against the file before allocating for it.
// Pictures of more than options.largest_pixels are refused (picture_too_large), and run-length
// pictures, held whole as indices, beyond the memory options allow (over_memory_budget).
Status read_bmp_picture(std::FILE* file, const PrepareOptions& options, BmpPicture* picture);

// Row `y` (0 the top row) as width * 4 bytes of red, green, blue, alpha.
void bmp_picture_row(const BmpPicture& picture, uint32_t y, uint8_t* rgba);

} // namespace bmp2grey
