#include "orientation.h"

namespace bmp2grey {

Orientation orientation_from_exif(int exif_value) {
    // What each value asks the viewer to do with the stored picture to show it upright.
    switch (exif_value) {
    case 2: // mirrored
        return Orientation{false, true, false};
    case 3: // turned 180 degrees
        return Orientation{false, true, true};
    case 4: // upside down
        return Orientation{false, false, true};
    case 5: // mirrored along the main diagonal
        return Orientation{true, false, false};
    case 6: // turn 90 degrees clockwise to show
        return Orientation{true, false, true};
    case 7: // mirrored along the other diagonal
        return Orientation{true, true, true};
    case 8: // turn 90 degrees anticlockwise to show
        return Orientation{true, true, false};
    default:
        return Orientation{};
    }
}

Orientation compose(const Orientation& first, const Orientation& then) {
    // As maps of coordinates, stored <- first <- then: stored = F1 P1 (F2 P2 u) with P the
    // swaps and F the flips. P1 F2 = F2' P1, where F2' has then's flips exchanged when first
    // swaps, so the whole is (F1 F2') (P1 P2): flips on the stored axes, then one swap.
    Orientation result;
    result.swap = first.swap != then.swap;
    result.flip_x = first.flip_x != (first.swap ? then.flip_y : then.flip_x);
    result.flip_y = first.flip_y != (first.swap ? then.flip_x : then.flip_y);
    return result;
}

Orientation rotated_clockwise(int degrees) {
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        return orientation_from_exif(6);
    case 180:
        return orientation_from_exif(3);
    case 270:
        return orientation_from_exif(8);
    default:
        return Orientation{};
    }
}

Orientation mirrored() {
    return orientation_from_exif(2);
}

Orientation flipped() {
    return orientation_from_exif(4);
}

void stored_position(const Orientation& o, uint32_t width, uint32_t height, uint32_t u, uint32_t v,
                     uint32_t* x, uint32_t* y) {
    uint32_t sx = o.swap ? v : u;
    uint32_t sy = o.swap ? u : v;
    if (o.flip_x) {
        sx = width - 1 - sx;
    }
    if (o.flip_y) {
        sy = height - 1 - sy;
    }
    *x = sx;
    *y = sy;
}

namespace {

uint32_t read16(const uint8_t* p, bool big_endian) {
    return big_endian ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
}

uint32_t read32(const uint8_t* p, bool big_endian) {
    return big_endian ? (read16(p, true) << 16 | read16(p + 2, true))
                      : (read16(p + 2, false) << 16 | read16(p, false));
}

} // namespace

int exif_orientation(const uint8_t* tiff, size_t size) {
    constexpr uint32_t kOrientationTag = 0x0112;
    constexpr uint32_t kShortType = 3;
    constexpr size_t kEntryBytes = 12;
    if (tiff == nullptr || size < 8) {
        return 1;
    }
    bool big_endian;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        big_endian = false;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        big_endian = true;
    } else {
        return 1;
    }
    if (read16(tiff + 2, big_endian) != 42) {
        return 1;
    }
    const uint64_t ifd = read32(tiff + 4, big_endian);
    if (ifd + 2 > size) {
        return 1;
    }
    const uint32_t entries = read16(tiff + ifd, big_endian);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t at = ifd + 2 + uint64_t{i} * kEntryBytes;
        if (at + kEntryBytes > size) {
            return 1;
        }
        const uint8_t* entry = tiff + at;
        if (read16(entry, big_endian) == kOrientationTag) {
            if (read16(entry + 2, big_endian) != kShortType || read32(entry + 4, big_endian) < 1) {
                return 1;
            }
            const uint32_t value = read16(entry + 8, big_endian);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

} // namespace bmp2grey
