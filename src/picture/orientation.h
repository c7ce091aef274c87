// Turning a picture upright and the way the user asks: the eight ways a rectangle of pixels
// can be turned and mirrored, and the EXIF orientation tag that names them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp2grey {

// How a shown picture is read from the stored one: shown pixel (u, v) is stored pixel
//   x = swap ? v : u,  y = swap ? u : v,  each then mirrored (x -> W - 1 - x) where flip_x /
//   flip_y say so, W and H being the stored size.
// The shown picture is H x W when `swap` is set.
struct Orientation {
    bool swap = false;
    bool flip_x = false; // mirror the stored columns
    bool flip_y = false; // mirror the stored rows
};

// The EXIF orientation values 1-8 (TIFF tag 0x0112) as an Orientation; anything else is 1.
Orientation orientation_from_exif(int exif_value);

// `first`, then `then`: the picture shown by `first` shown again by `then`.
Orientation compose(const Orientation& first, const Orientation& then);

// Turned clockwise by `degrees` (0, 90, 180 or 270); mirrored left to right; upside down.
Orientation rotated_clockwise(int degrees);
Orientation mirrored();
Orientation flipped();

// Where shown pixel (u, v) is stored, for a stored picture of `width` x `height`.
void stored_position(const Orientation& o, uint32_t width, uint32_t height, uint32_t u, uint32_t v,
                     uint32_t* x, uint32_t* y);

// The orientation value in an EXIF (TIFF) block: the bytes after "Exif\0\0" in a JPEG's APP1
// segment, or a PNG's eXIf chunk. 1 when the block holds none or is damaged; never reads
// outside the block.
int exif_orientation(const uint8_t* tiff, size_t size);

} // namespace bmp2grey
