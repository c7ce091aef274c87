/*
 * Shrinks a picture by averaging square boxes as its rows pass, then turns the small result
 * upright. add_shown_row gathers one band of boxes in the sums and stores their means at the
 * band's last row; finish_shown only rearranges those means. Successive bands share the sums, so
 * rows must start at 0 and come in order, and finish_shown belongs after the last one.
 */
#include "shown.h"

#include <algorithm>

namespace bmp2grey {

// The longer side alone decides, so both axes shrink alike. For a limit of 1000, a side of 4000
// gives boxes of 4, and 4001 gives boxes of 5.
uint32_t shown_box(uint32_t width, uint32_t height, uint32_t largest_side) {
    const uint64_t side = std::max(width, height);
    return largest_side == 0 || side <= largest_side
               ? 1
               : static_cast<uint32_t>((side + largest_side - 1) / largest_side);
}

ShownReducer make_shown_reducer(uint32_t width, uint32_t height, uint32_t largest_side,
                                uint32_t channels) {
    ShownReducer r;
    r.width = width;
    r.height = height;
    r.channels = channels;
    // A limit of 0 counts as 1 here, giving a single box for the whole picture, where shown_box
    // itself would leave the size alone.
    r.box = shown_box(width, height, std::max<uint32_t>(1, largest_side));
    r.across = static_cast<uint32_t>((uint64_t{width} + r.box - 1) / r.box);
    r.down = static_cast<uint32_t>((uint64_t{height} + r.box - 1) / r.box);
    r.sums.assign(size_t{r.across} * channels, 0);
    r.stored.assign(size_t{r.across} * r.down * channels, 0);
    return r;
}

void add_shown_row(ShownReducer* r, uint32_t y, const uint8_t* row) {
    const uint32_t n = r->channels;
    for (uint32_t x = 0; x < r->width; ++x) {
        uint64_t* sum = &r->sums[size_t{x / r->box} * n];
        for (uint32_t c = 0; c < n; ++c) {
            sum[c] += row[size_t{x} * n + c];
        }
    }
    // The band's last row: each box's mean over the pixels it holds (the last row and column
    // of boxes may hold fewer).
    const uint32_t band = y / r->box;
    // With 10 rows and boxes of 4, rows 3, 7 and 9 finish bands; the last band then holds 9 - 8 +
    // 1 = 2 rows.
    if (y % r->box != r->box - 1 && y != r->height - 1) {
        return;
    }
    const uint64_t rows = y - uint64_t{band} * r->box + 1;
    uint8_t* out = &r->stored[size_t{band} * r->across * n];
    for (uint32_t i = 0; i < r->across; ++i) {
        const uint64_t columns = std::min<uint64_t>(r->box, r->width - uint64_t{i} * r->box);
        const uint64_t count = columns * rows;
        for (uint32_t c = 0; c < n; ++c) {
            // Half the count is added to round to nearest; a mean of bytes still cannot pass 255.
            out[size_t{i} * n + c] =
                static_cast<uint8_t>((r->sums[size_t{i} * n + c] + count / 2) / count);
        }
    }
    std::fill(r->sums.begin(), r->sums.end(), 0);
}

// Goes through the upright positions and looks up the stored box for each, so every output pixel
// is filled once. It copies 4 bytes a pixel, so the reducer must have been made with 4 channels.
ShownPicture finish_shown(const ShownReducer& r, const Orientation& o) {
    ShownPicture shown;
    shown.width = o.swap ? r.down : r.across;
    shown.height = o.swap ? r.across : r.down;
    shown.upright_width = o.swap ? r.height : r.width;
    shown.upright_height = o.swap ? r.width : r.height;
    shown.rgba.resize(size_t{shown.width} * shown.height * 4);
    for (uint32_t v = 0; v < shown.height; ++v) {
        for (uint32_t u = 0; u < shown.width; ++u) {
            uint32_t x = 0, y = 0;
            stored_position(o, r.across, r.down, u, v, &x, &y);
            const uint8_t* from = &r.stored[(size_t{y} * r.across + x) * 4];
            std::copy(from, from + 4, &shown.rgba[(size_t{v} * shown.width + u) * 4]);
        }
    }
    return shown;
}

} // namespace bmp2grey
