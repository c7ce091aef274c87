// The picture as a viewer shows it, small: a page shows it beside the panel, and a big
// picture decoded a second time, whole, by a browser, would take as much memory again as
// preparing it. Made from the rows the decoder hands preparing, so the picture is decoded once.
#pragma once

#include <cstdint>
#include <vector>

#include "orientation.h"

namespace bmp2grey {

// Upright (turned by its EXIF orientation), at most `largest_side` pixels a side: the mean of
// each whole-number box of the decoded picture that brings it within, RGBA, rows from the top.
struct ShownPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    uint32_t upright_width = 0; // the decoded picture's own size, upright
    uint32_t upright_height = 0;
};

// Sums of the rows of one band of boxes, as the picture's rows come, top first.
struct ShownReducer {
    uint32_t width = 0; // the picture
    uint32_t height = 0;
    uint32_t channels = 4; // bytes a pixel: 4 for RGBA, 1 for greys
    uint32_t box = 1;
    uint32_t across = 0; // boxes
    uint32_t down = 0;
    std::vector<uint64_t> sums;  // across * channels
    std::vector<uint8_t> stored; // across * down * channels: the boxes' means, stored orientation
};

// The side of the whole-number boxes that bring a `width` x `height` picture within
// `largest_side` pixels a side (1 where it is within, or `largest_side` is 0).
uint32_t shown_box(uint32_t width, uint32_t height, uint32_t largest_side);

ShownReducer make_shown_reducer(uint32_t width, uint32_t height, uint32_t largest_side,
                                uint32_t channels = 4);

// Row `y` of the picture (width * channels bytes); rows come in order, each once.
void add_shown_row(ShownReducer* reducer, uint32_t y, const uint8_t* row);

// The boxes' means of an RGBA picture, turned as `o` says.
ShownPicture finish_shown(const ShownReducer& reducer, const Orientation& o);

} // namespace bmp2grey
