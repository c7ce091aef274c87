/*
 * Builds two planes from one loaded BMP, both with rows from the top: a bit a pixel for strong
 * red, and the grey levels as the packer codes them. The loader reads the file, checks the
 * picture, and only then builds the planes from the same geometry and pixels. Neither builder
 * checks the geometry itself, so the check must come first.
 */
#include "red_plane.h"

#include "grey_pack.h"

namespace bmp2grey {

RedPlane red_plane_of(const GreyGeometry& geometry, const PixelBuffer& pixels) {
    RedPlane plane;
    plane.width = geometry.width;
    plane.height = geometry.height;
    // Widened to 64 bits so that adding 7 cannot wrap; a width of 10 gives 17 / 8 = 2 bytes.
    plane.row_bytes = static_cast<uint32_t>((uint64_t{geometry.width} + 7) / 8);
    // The loop below only sets bits, so the padding relies on this zero fill.
    plane.bytes.assign(uint64_t{plane.row_bytes} * plane.height, 0);
    for (uint32_t y = 0; y < plane.height; ++y) {
        // Stored rows run from the bottom unless the picture is top-down.
        const uint32_t stored = geometry.top_down ? y : plane.height - 1 - y;
        const uint8_t* bgr = pixels.bytes.get() + stored * geometry.stride;
        uint8_t* row = plane.bytes.data() + uint64_t{y} * plane.row_bytes;
        for (uint32_t x = 0; x < plane.width; ++x, bgr += 3) {
            if (is_strong_red(bgr[2], bgr[1], bgr[0])) {
                // Pixel 10 sets 0x80 >> 2 = 0x20 in byte 1.
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return plane;
}

GreyPlane grey_plane_of(const GreyGeometry& geometry, const PixelBuffer& pixels) {
    GreyPlane grey;
    grey.width = static_cast<int32_t>(geometry.width);
    grey.height = static_cast<int32_t>(geometry.height);
    grey.row_bytes = static_cast<int32_t>(geometry.row_bytes);
    grey.bytes.assign(geometry.array_bytes, 0);
    const GreyPacker pack = grey_packer();
    for (uint32_t y = 0; y < geometry.height; ++y) {
        // Stored rows run from the bottom unless the picture is top-down.
        const uint32_t stored = geometry.top_down ? y : geometry.height - 1 - y;
        pack(pixels.bytes.get() + stored * geometry.stride, geometry.width,
             grey.bytes.data() + uint64_t{y} * geometry.row_bytes);
    }
    return grey;
}

Status load_red_plane(const PathChar* path, RedPlane* red, GreyPlane* grey) {
    BmpInfoHeader info{};
    PixelBuffer pixels;
    Status status = load_bmp(path, &info, &pixels);
    GreyGeometry geometry{};
    if (ok(status)) {
        status = check_picture(info, pixels.size, &geometry);
    }
    // On failure neither output is touched.
    if (!ok(status)) {
        return status;
    }
    *red = red_plane_of(geometry, pixels);
    if (grey) {
        *grey = grey_plane_of(geometry, pixels);
    }
    return status;
}

} // namespace bmp2grey
