// Writes the pictures for the browser tests into DIR: every layout the command-line tests use,
// odd widths, refusals, a name outside ASCII, a PNG with transparency, every 24-bit colour
// once for the engine's own check, and the colour pictures and option sets made from the
// option table CHOICES (choices.txt) that the engine is held to the command line with.
//   web_cases DIR CHOICES
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "format_writers.h"
#include "jpeg_writer.h"
#include "png_files.h"
#include "table_cases.h"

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

// The same picture in each 8-bit PNG colour type: grey, grey and alpha, RGB, RGBA and a
// palette (the browser and libpng read these alike).
bool write_png_kinds(const std::string& dir) {
    const int width = 37, height = 19;
    const Picture colours = make_threshold_picture(width, height, 91);
    struct Kind {
        const char* name;
        png_uint_32 format;
    };
    const Kind kinds[] = {{"grey.png", PNG_FORMAT_GRAY},
                          {"grey-alpha.png", PNG_FORMAT_GA},
                          {"rgb.png", PNG_FORMAT_RGB},
                          {"rgba.png", PNG_FORMAT_RGBA}};
    for (const Kind& k : kinds) {
        std::vector<png_byte> rgba(4 * width * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = colours.at(x, y);
                png_byte* p = &rgba[4 * (y * width + x)];
                p[0] = c.red;
                p[1] = c.green;
                p[2] = c.blue;
                p[3] = static_cast<png_byte>(x < width / 2 ? 255 : 255 - (x * 7) % 256);
            }
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_RGBA;
        // Written through libpng's own conversion from RGBA to the kind asked for.
        png_image in{};
        in.version = PNG_IMAGE_VERSION;
        std::vector<png_byte> encoded;
        png_alloc_size_t size = 0;
        if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) {
            return false;
        }
        encoded.resize(size);
        if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgba.data(), 0, nullptr) ||
            !png_image_begin_read_from_memory(&in, encoded.data(), size)) {
            return false;
        }
        in.format = k.format;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(in));
        std::vector<png_byte> colormap(PNG_IMAGE_COLORMAP_SIZE(in));
        if (!png_image_finish_read(&in, nullptr, pixels.data(), 0, colormap.data())) {
            return false;
        }
        in.format = k.format;
        in.flags = 0;
        in.opaque = nullptr;
        if (!png_image_write_to_file(&in, (dir + "/" + k.name).c_str(), 0, pixels.data(), 0,
                                     colormap.data())) {
            return false;
        }
    }
    // A palette picture: 256 greys, one index a pixel.
    png_image palette{};
    palette.version = PNG_IMAGE_VERSION;
    palette.width = width;
    palette.height = height;
    palette.format = PNG_FORMAT_RGB_COLORMAP;
    palette.colormap_entries = 256;
    std::vector<png_byte> colormap(3 * 256), indices(static_cast<size_t>(width) * height);
    for (int i = 0; i < 256; ++i) {
        colormap[3 * i] = colormap[3 * i + 1] = colormap[3 * i + 2] = static_cast<png_byte>(i);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colours.at(x, y);
            indices[static_cast<size_t>(y) * width + x] =
                static_cast<png_byte>((c.red + c.green + c.blue) / 3);
        }
    }
    return png_image_write_to_file(&palette, (dir + "/palette.png").c_str(), 0, indices.data(), 0,
                                   colormap.data()) != 0;
}

std::vector<uint8_t> le(uint32_t v, int bytes) {
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return out;
}

// A BMP of another depth than 24 bits, with a 40-byte header, its palette and its rows.
std::vector<uint8_t> other_depth_bmp(int32_t width, int32_t height, uint16_t bits,
                                     const std::vector<uint8_t>& palette,
                                     const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> file = {'B', 'M'};
    auto put = [&](const std::vector<uint8_t>& b) { file.insert(file.end(), b.begin(), b.end()); };
    const uint32_t offset = static_cast<uint32_t>(54 + palette.size());
    put(le(offset + static_cast<uint32_t>(pixels.size()), 4));
    put(le(0, 4));
    put(le(offset, 4));
    put(le(40, 4));
    put(le(static_cast<uint32_t>(width), 4));
    put(le(static_cast<uint32_t>(height), 4));
    put(le(1, 2));
    put(le(bits, 2));
    put(le(0, 4));
    put(le(static_cast<uint32_t>(pixels.size()), 4));
    put(le(2835, 4));
    put(le(2835, 4));
    put(le(static_cast<uint32_t>(palette.size() / 4), 4));
    put(le(0, 4));
    put(palette);
    put(pixels);
    return file;
}

// An 8-bit BMP with a 256-grey palette and a 32-bit one with alpha in its fourth byte, as
// painting programs write them.
bool write_other_depths(const std::string& dir) {
    const int32_t width = 30, height = 11;
    std::vector<uint8_t> palette, indices, bgra;
    for (int i = 0; i < 256; ++i) {
        palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                       static_cast<uint8_t>(i), 0});
    }
    const Picture colours = make_threshold_picture(width, height, 93);
    for (int32_t y = height - 1; y >= 0; --y) { // bottom-up
        for (int32_t x = 0; x < width; ++x) {
            const Rgb c = colours.at(x, y);
            indices.push_back(static_cast<uint8_t>((c.red + c.green + c.blue) / 3));
            bgra.insert(bgra.end(), {c.blue, c.green, c.red,
                                     static_cast<uint8_t>(x < 20 ? 255 : 40 * (x - 20))});
        }
        indices.resize((indices.size() + 3) / 4 * 4, 0);
    }
    return write_file(dir + "/grey-8-bit.bmp",
                      other_depth_bmp(width, height, 8, palette, indices)) &&
           write_file(dir + "/alpha-32-bit.bmp", other_depth_bmp(width, height, 32, {}, bgra));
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

// A JPEG of 64 x 32 with four quadrants (black, white / grey, white) and the EXIF
// orientation `orientation`, so where the black corner lands and which side is long show how
// it was turned.
bool write_oriented_jpeg(const std::string& path, int orientation) {
    JpegLayout layout;
    layout.width = 64;
    layout.height = 32;
    layout.components = 1;
    layout.space = JCS_GRAYSCALE;
    // "Exif\0\0", a big-endian TIFF header and one entry: Orientation (0x0112), SHORT, 1.
    layout.exif = {
        'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
        8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, static_cast<uint8_t>(orientation),
        0,   0,   0,   0,    0,    0};
    std::vector<uint8_t> samples;
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            samples.push_back(x < layout.width / 2 ? (y < layout.height / 2 ? 0 : 128) : 255);
        }
    }
    return write_file(path, write_jpeg(layout, samples));
}

// A picture big enough that the page shows it from the engine's decoding: 2400 x 1800, as a
// PNG whose eXIf says it is to be turned a quarter clockwise (orientation 6), its stored left
// half black above and grey below, its right half white.
bool write_big_turned_png(const std::string& path) {
    PngLayout layout;
    layout.width = 2400;
    layout.height = 1800;
    layout.color_type = 0; // grey
    layout.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                   3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0};
    std::vector<uint8_t> samples;
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            samples.push_back(x < layout.width / 2 ? (y < layout.height / 2 ? 0 : 128) : 255);
        }
    }
    return write_file(path, write_png(layout, samples));
}

// Pictures the browser decodes otherwise than libpng and libjpeg (16-bit PNG, gAMA, JPEG's
// IDCT and upsampling, big JPEGs decoded reduced) and every other format, in formats/; each
// cut short, and a PNG whose checksum is wrong, in damaged/.
bool write_formats(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir + "/formats", error);
    std::filesystem::create_directories(dir + "/damaged", error);
    const Picture picture = make_threshold_picture(61, 47, 12);
    PngLayout rgb;
    rgb.width = picture.width;
    rgb.height = picture.height;
    PngLayout grey16 = rgb, rgba16 = rgb, linear = rgb;
    grey16.bit_depth = rgba16.bit_depth = 16;
    grey16.color_type = PNG_COLOR_TYPE_GRAY;
    rgba16.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    linear.gamma = 1.0;
    JpegLayout baseline;
    baseline.width = picture.width;
    baseline.height = picture.height;
    JpegLayout progressive = baseline;
    progressive.progressive = true;
    const Picture big = make_sample_picture(3000, 2000);
    JpegLayout big_layout;
    big_layout.width = big.width;
    big_layout.height = big.height;
    struct File {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const File files[] = {
        {"grey-16.png", write_png(grey16, sixteen_bit_samples(rgb.width, rgb.height, 1))},
        {"rgba-16.png", write_png(rgba16, sixteen_bit_samples(rgb.width, rgb.height, 4))},
        {"linear-gamma.png", write_png(linear, rgb_samples(picture))},
        {"baseline.jpg", write_jpeg(baseline, rgb_samples(picture))},
        {"progressive.jpg", write_jpeg(progressive, rgb_samples(picture))},
        {"big.jpg", write_jpeg(big_layout, rgb_samples(big))},
        {"transparent.gif", transparent_gif(picture.width, picture.height)},
        {"lossy.webp", webp_of(picture, false)},
        {"lossless.webp", webp_of(picture, true)},
    };
    bool ok = true;
    for (const File& f : files) {
        ok = ok && !f.bytes.empty() && write_file(dir + "/formats/" + f.name, f.bytes);
        if (std::string(f.name) == "big.jpg") {
            continue;
        }
        std::vector<uint8_t> cut = f.bytes;
        cut.resize(cut.size() * 2 / 3);
        const std::string stem = std::string(f.name).substr(0, std::string(f.name).find('.'));
        const std::string ext = std::string(f.name).substr(std::string(f.name).find('.'));
        ok = ok && write_file(dir + "/damaged/cut-short-" + stem + ext, cut);
    }
    // The first chunk's CRC changed: libpng stops at the header.
    std::vector<uint8_t> bad = write_png(rgb, rgb_samples(picture));
    bad[29] ^= 0x55;
    return ok && write_file(dir + "/damaged/bad-checksum.png", bad);
}

// The picture with each BMP info header a file may have: the OS/2 1.x header (12 bytes, sizes
// of 16 bits), the OS/2 2.x short one (16 bytes), Windows' 40, the 52- and 56-byte ones with
// their masks, V4 (108) and V5 (124); 24 bits each, into DIR/headers/header-N.bmp.
bool write_header_kinds(const std::string& dir) {
    const Picture picture = make_threshold_picture(30, 11, 97);
    bool ok = true;
    for (const uint32_t header : {16u, 40u, 52u, 56u, 108u, 124u}) {
        BmpLayout layout;
        layout.info_header_bytes = header;
        ok = ok && write_file(dir + "/header-" + std::to_string(header) + ".bmp",
                              build_bmp(picture, layout));
    }
    const uint32_t stride = (30 * 3 + 3) / 4 * 4, offset = 14 + 12;
    std::vector<uint8_t> os2(offset + stride * 11, 0);
    const uint32_t size = static_cast<uint32_t>(os2.size());
    const uint8_t head[26] = {'B',
                              'M',
                              static_cast<uint8_t>(size),
                              static_cast<uint8_t>(size >> 8),
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              static_cast<uint8_t>(offset),
                              0,
                              0,
                              0,
                              12,
                              0,
                              0,
                              0,
                              30,
                              0,
                              11,
                              0,
                              1,
                              0,
                              24,
                              0};
    std::copy(head, head + 26, os2.begin());
    for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            const Rgb c = picture.at(x, y);
            uint8_t* px = &os2[offset + stride * static_cast<uint32_t>(10 - y) + 3 * x];
            px[0] = c.blue;
            px[1] = c.green;
            px[2] = c.red;
        }
    }
    return ok && write_file(dir + "/header-12.bmp", os2);
}

// DIR/colour/: the colour pictures; DIR/option-sets.txt: the option sets made from the table,
// one a line, the words between spaces.
bool write_table_cases(const std::string& dir, const std::string& choices) {
    const std::vector<TableOption> table = read_option_table(choices);
    if (table.empty()) {
        std::printf("no option table in %s\n", choices.c_str());
        return false;
    }
    std::string lines;
    for (const std::vector<std::string>& set : table_option_sets(table)) {
        for (size_t i = 0; i < set.size(); ++i) {
            lines += (i > 0 ? " " : "") + set[i];
        }
        lines += "\n";
    }
    std::error_code error;
    std::filesystem::create_directories(dir + "/colour", error);
    bool ok =
        write_file(dir + "/option-sets.txt", std::vector<uint8_t>(lines.begin(), lines.end()));
    for (const NamedFile& file : colour_pictures()) {
        ok = ok && !file.bytes.empty() && write_file(dir + "/colour/" + file.name, file.bytes);
    }
    return ok;
}

// DIR/auto/: a 30 x 20 drawing and photograph in each format and BMP header the engine reads
// (OS/2's two short ones among them), for the default dither's choice.
bool write_auto_cases(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir + "/auto", error);
    bool ok = true;
    for (const bool drawn : {true, false}) {
        const Picture p = drawn ? colour_drawing(30, 20) : colour_photo(30, 20, 7);
        const std::string stem = dir + "/auto/" + (drawn ? "drawing" : "photo");
        BmpLayout os2_short;
        os2_short.info_header_bytes = 16;
        PngLayout png;
        png.width = p.width;
        png.height = p.height;
        JpegLayout jpeg;
        jpeg.width = p.width;
        jpeg.height = p.height;
        ok = ok && write_file(stem + "-os2-12.bmp", os2_bmp(p)) &&
             write_file(stem + "-os2-16.bmp", build_bmp(p, os2_short)) &&
             write_file(stem + "-40.bmp", build_bmp(p)) &&
             write_file(stem + ".png", write_png(png, rgb_samples(p))) &&
             write_file(stem + ".jpg", write_jpeg(jpeg, rgb_samples(p))) &&
             write_file(stem + ".webp", webp_of(p, true));
    }
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("Usage: %s DIR CHOICES\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir + "/page", error);
    std::filesystem::create_directories(dir + "/prepare", error);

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
         write_png_with_alpha(dir + "/page/alpha.png") && write_png_kinds(dir + "/prepare") &&
         write_other_depths(dir + "/prepare") && write_formats(dir) &&
         write_file(dir + "/big.bmp", build_bmp(make_threshold_picture(4000, 3000, 95))) &&
         write_file(dir + "/every-colour.bmp", every_colour()) &&
         write_big_turned_png(dir + "/big-turned.png");
    ok = ok && write_file(dir + "/tall.bmp", build_bmp(make_threshold_picture(8, 3000, 3)));
    std::filesystem::create_directories(dir + "/headers");
    ok = ok && write_header_kinds(dir + "/headers") && write_table_cases(dir, argv[2]) &&
         write_auto_cases(dir);
    std::filesystem::create_directories(dir + "/oriented");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        ok = ok && write_oriented_jpeg(dir + "/oriented/orientation-" +
                                           std::to_string(orientation) + ".jpg",
                                       orientation);
    }
    return ok ? 0 : 1;
}
