// The first stage of preparing: each decoded row of RGBA becomes linear luminance, or linear
// red, green and blue where colour counts (multiplied by alpha, with alpha after them, where
// the picture has any), summed into boxes of kx x ky
// pixels. Large reductions average whole blocks this way, one addition a pixel, before the
// finer filter sees them; kx = ky = 1 passes every pixel through.
//
// Edge rule, "partial boxes": the last box of a row and the last row of boxes may hold fewer
// than kx x ky pixels; each averages the pixels it holds.
#pragma once

#include <cstdint>
#include <vector>

namespace bmp2grey {

// Rec. 709 / sRGB luminance weights, in linear light.
constexpr float kRedWeight = 0.2126f;
constexpr float kGreenWeight = 0.7152f;
constexpr float kBlueWeight = 0.0722f;

struct BoxReducer {
    uint32_t width = 0;  // decoded pixels a row
    uint32_t height = 0; // decoded rows
    uint32_t kx = 1;
    uint32_t ky = 1;
    uint32_t colours = 1;  // 1: luminance; 3: linear red, green and blue
    uint32_t channels = 1; // colours, and alpha after them where the picture has any
    std::vector<float> sums;
    std::vector<uint32_t> counts;
};

BoxReducer make_box_reducer(uint32_t width, uint32_t height, uint32_t kx, uint32_t ky,
                            bool has_alpha, uint32_t colours = 1);

// Boxes a row, and rows of boxes: the sizes divided by kx and ky, rounded up.
uint32_t boxes_across(const BoxReducer& reducer);
uint32_t boxes_down(const BoxReducer& reducer);

// Adds decoded row `y` (width x 4 bytes: red, green, blue, alpha). When that finishes a row
// of boxes (row y / ky), writes their averages to `box_row` (boxes_across x channels values),
// starts the next and returns true.
bool reduce_row(BoxReducer* reducer, uint64_t y, const uint8_t* rgba, float* box_row);

} // namespace bmp2grey
