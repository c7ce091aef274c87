// Writes the pictures for the browser tests into DIR: every layout the command-line tests use,
// odd widths, refusals, a name outside ASCII, a PNG with transparency, and every 24-bit colour
// once for the engine's own check.   web_cases DIR
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"

namespace {

bool write_png_with_alpha(const std::string& path) {
    // 23 x 9: opaque colours on the left, fading to transparent on the right, so blending
    // over white moves pixels across the level thresholds.
    const int width = 23, height = 9;
    std::vector<png_byte> rgba(4 * width * height);
    const Picture colours = make_threshold_picture(width, height, 77);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colours.at(x, y);
            png_byte* p = &rgba[4 * (y * width + x)];
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
            p[3] = static_cast<png_byte>(255 - x * 255 / (width - 1));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::vector<uint8_t> every_colour() {
    Picture picture = make_picture(4096, 4096, {});
    for (uint32_t colour = 0; colour < (1u << 24); ++colour) {
        picture.pixels[colour] =
            Rgb{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                static_cast<uint8_t>(colour)};
    }
    return build_bmp(picture);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("Usage: %s DIR\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir + "/page", error);

    struct Case {
        const char* name;
        Picture picture;
        void (*change)(BmpLayout&);
    };
    auto plain = [](BmpLayout&) {};
    const Case cases[] = {
        {"sample.bmp", make_sample_picture(), plain},
        {"top-down.bmp", make_threshold_picture(21, 9, 1), [](BmpLayout& l) { l.top_down = true; }},
        {"size-image-zero.bmp", make_threshold_picture(21, 9, 2),
         [](BmpLayout& l) { l.size_image_zero = true; }},
        {"v4-header.bmp", make_threshold_picture(21, 9, 3),
         [](BmpLayout& l) { l.info_header_bytes = 108; }},
        {"v5-header-gap.bmp", make_threshold_picture(21, 9, 4),
         [](BmpLayout& l) {
             l.info_header_bytes = 124;
             l.gap_bytes = 6;
         }},
        {"width-1.bmp", make_threshold_picture(1, 7, 5), plain},
        {"width-3.bmp", make_threshold_picture(3, 5, 6), plain},
        {"width-5.bmp", make_threshold_picture(5, 4, 7), plain},
        {"width-37-top-down.bmp", make_threshold_picture(37, 23, 8),
         [](BmpLayout& l) { l.top_down = true; }},
        {"one-row.bmp", make_threshold_picture(50, 1, 9), plain},
        {"caf\xc3\xa9 \xe7\x94\xbb.bmp", make_sample_picture(40, 24), plain},
        {"refused-8-bit.bmp", make_sample_picture(8, 4), [](BmpLayout& l) { l.bit_count = 8; }},
        {"refused-rle8.bmp", make_sample_picture(8, 4), [](BmpLayout& l) { l.compression = 1; }},
        {"refused-width-0.bmp", make_sample_picture(8, 4), [](BmpLayout& l) { l.width_field = 0; }},
        {"refused-offset-0.bmp", make_sample_picture(8, 4),
         [](BmpLayout& l) { l.pixel_offset = 0; }},
    };
    bool ok = true;
    for (const Case& c : cases) {
        BmpLayout layout;
        c.change(layout);
        ok = ok && write_file(dir + "/page/" + c.name, build_bmp(c.picture, layout));
    }
    std::vector<uint8_t> cut = build_bmp(make_sample_picture(8, 4));
    cut.resize(cut.size() - 5);
    const std::string text = "this is no picture\n";
    ok = ok && write_file(dir + "/page/refused-cut-short.bmp", cut) &&
         write_file(dir + "/page/refused-not-a-picture.bmp",
                    std::vector<uint8_t>(text.begin(), text.end())) &&
         write_png_with_alpha(dir + "/page/alpha.png") &&
         write_file(dir + "/every-colour.bmp", every_colour());
    return ok ? 0 : 1;
}
