/*
 * Turns a picture in memory into the bytes of a BMP file, with a layout that can be bent field by
 * field, and also makes test pictures and moves byte vectors to and from disk. The two generators
 * start from an all-white make_picture result and overwrite its pixels. build_bmp then sizes the
 * whole buffer up front and fills it by absolute offset: headers, gap, trailing bytes, then rows.
 * Nothing is random or kept between calls, so equal arguments give equal bytes.
 */
#include "bmp_builder.h"

#include <fstream>
#include <iterator>

namespace {

// BMP fields are little-endian, so the low byte goes first whatever the host order. Bits above 16
// are dropped, and the buffer must already reach past at + 1.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

Picture make_picture(int32_t width, int32_t height, const std::vector<Rgb>& row_major_pixels) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = row_major_pixels;
    // Missing pixels become white and surplus ones are cut, so pixels holds exactly width * height
    // entries; an empty list gives an all-white picture.
    picture.pixels.resize(static_cast<size_t>(width) * height, kWhite);
    return picture;
}

// The field overrides in the layout change only what the header claims. Buffer size and pixel
// positions always follow the real picture, which lets a test pair a false header with intact
// data.
std::vector<uint8_t> build_bmp(const Picture& picture, const BmpLayout& layout) {
    const uint32_t width = static_cast<uint32_t>(picture.width);
    const uint32_t height = static_cast<uint32_t>(picture.height);
    // Rows are padded to a multiple of 4 bytes: at width 5 and 24 bits, (120 + 31) / 32 * 4 gives
    // 16, which is 15 pixel bytes and 1 of padding.
    const uint32_t stride = (width * layout.bit_count + 31) / 32 * 4;
    const uint32_t pixel_bytes = stride * height;
    const uint32_t pixel_offset = 14 + layout.info_header_bytes + layout.gap_bytes;
    // Zero filling matters: header fields not written below, and the pixels of other depths, rely
    // on it.
    std::vector<uint8_t> out(pixel_offset + pixel_bytes + layout.trailing_bytes, 0);

    out[0] = static_cast<uint8_t>(layout.signature[0]);
    out[1] = static_cast<uint8_t>(layout.signature[1]);
    put32(out, 2, static_cast<uint32_t>(out.size()));
    put32(out, 10,
          layout.pixel_offset >= 0 ? static_cast<uint32_t>(layout.pixel_offset) : pixel_offset);
    put32(out, 14, layout.info_header_bytes);
    put32(out, 18, layout.width_field >= 0 ? static_cast<uint32_t>(layout.width_field) : width);
    // Unsigned wraparound gives the two's complement of the height, so 2 is stored as 0xFFFFFFFE,
    // read back as -2.
    const uint32_t height_value = layout.top_down ? 0u - height : height;
    put32(out, 22,
          layout.height_field >= 0 ? static_cast<uint32_t>(layout.height_field) : height_value);
    put16(out, 26, 1);
    put16(out, 28, layout.bit_count);
    put32(out, 30, layout.compression);
    // An explicit size_image wins over size_image_zero.
    const uint32_t size_image = layout.size_image >= 0   ? static_cast<uint32_t>(layout.size_image)
                                : layout.size_image_zero ? 0u
                                                         : pixel_bytes;
    put32(out, 34, size_image);
    put32(out, 38, 2835); // 72 dpi, as most writers put it
    put32(out, 42, 2835);
    // Non-zero filler makes a reader that ignores the pixel offset field pick up visible wrong
    // pixels.
    for (uint32_t i = 0; i < layout.gap_bytes; ++i) {
        out[14 + layout.info_header_bytes + i] = 0x5A;
    }
    for (uint32_t i = 0; i < layout.trailing_bytes; ++i) {
        out[pixel_offset + pixel_bytes + i] = 0xC3;
    }

    if (layout.bit_count != 24) {
        return out;
    }
    for (uint32_t row = 0; row < height; ++row) {
        // Stored row 0 is the bottom row unless the picture is stored top-down.
        const uint32_t y = layout.top_down ? row : height - 1 - row;
        uint8_t* p = out.data() + pixel_offset + static_cast<size_t>(row) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb c = picture.at(static_cast<int32_t>(x), static_cast<int32_t>(y));
            p[3 * x] = c.blue;
            p[3 * x + 1] = c.green;
            p[3 * x + 2] = c.red;
        }
        for (uint32_t i = 3 * width; i < stride; ++i) {
            p[i] = layout.padding_value;
        }
    }
    return out;
}

Picture make_sample_picture(int32_t width, int32_t height) {
    Picture picture = make_picture(width, height, {});
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            Rgb c = kWhite;
            const int32_t diagonal = x + 2 * y;
            // The first matching test wins, so stripes cut through the triangle and the disc. At
            // 264 x 176 the band is rows 0 to 34, and the disc is centred on (66, 117) with radius
            // 29.
            if (y < height / 5) {
                c = x < width / 2 ? kBlack : kRed; // a title band: black and red
            } else if (diagonal % 96 < 24) {
                c = kGrey; // diagonal grey stripes
            } else if (x > width / 2 && y > height / 2 && x - width / 2 > y - height / 2) {
                c = kBlack; // a black triangle with a diagonal edge
            } else if ((x - width / 4) * (x - width / 4) +
                           (y - 2 * height / 3) * (y - 2 * height / 3) <
                       (height / 6) * (height / 6)) {
                c = kRed; // a red disc, which the grey plane shows as white
            }
            picture.pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    return picture;
}

Picture make_threshold_picture(int32_t width, int32_t height, uint32_t seed) {
    // Channel values clustered at the level boundaries, plus the extremes and the middle.
    static const uint8_t kValues[] = {0,   40,  83,  84,  85,  86,  87, 128,
                                      169, 170, 171, 172, 173, 220, 255};
    Picture picture = make_picture(width, height, {});
    // Xorshift never leaves state 0, so a zero seed is replaced by 1.
    uint32_t state = seed ? seed : 1;
    auto next = [&state]() {
        state ^= state << 13; // xorshift32: fixed, fast and the same everywhere
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (Rgb& c : picture.pixels) {
        // One draw serves the whole pixel, with different bit ranges choosing the case and the
        // table entries.
        const uint32_t r = next();
        const uint32_t pick = r % 4;
        if (pick == 0) { // a near white or strong red pixel, so light ones are common too
            // Red comes from the last four entries, 172 to 255, while green and blue share one
            // entry: r = 0x104 gives {173, 40, 40}.
            c = Rgb{kValues[11 + r / 4 % 4], kValues[(r >> 8) % 15], kValues[(r >> 8) % 15]};
        } else if (pick == 1) { // a grey on or near the mid band
            // Indexes 2 to 12 cover 83 to 173, leaving out the extremes.
            const uint8_t v = kValues[2 + (r >> 4) % 11];
            c = Rgb{v, v, v};
        } else {
            c = Rgb{kValues[(r >> 4) % 15], kValues[(r >> 10) % 15], kValues[(r >> 16) % 15]};
        }
    }
    return picture;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write do nothing and gives false here.
    return static_cast<bool>(file);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be
    // opened yields an empty vector, just like an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}
