// Builds BMP files in memory for the tests, the fuzz corpus, the benchmark and the sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// A picture as the eye sees it: row 0 is the top row.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgb> pixels; // width * height, row by row from the top
    Rgb at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture make_picture(int32_t width, int32_t height, const std::vector<Rgb>& row_major_pixels);

// How the picture is laid out in the file. The defaults give a plain bottom-up 24-bit BMP.
struct BmpLayout {
    bool top_down = false;           // store with a negative height, top row first
    uint16_t bit_count = 24;         // another depth writes zero pixel bytes of that depth
    uint32_t info_header_bytes = 40; // 40, 108 or 124; the extra bytes are zero
    uint32_t gap_bytes = 0;          // bytes between the headers and the pixels
    uint32_t trailing_bytes = 0;     // bytes after the pixels
    bool size_image_zero = false;    // leave biSizeImage 0, as several writers do
    uint32_t compression = 0;        // biCompression; 0 is BI_RGB
    int64_t pixel_offset = -1;       // >= 0: write this bfOffBits instead of the real one
    int64_t size_image = -1;         // >= 0: write this biSizeImage instead of the real one
    int64_t width_field = -1;        // >= 0 (as uint32): write this biWidth instead
    int64_t height_field = -1;       // >= 0 (as uint32): write this biHeight instead
    uint8_t padding_value = 0xA5;    // row padding, never 0, so a reader that uses it shows
    char signature[2] = {'B', 'M'};
};

std::vector<uint8_t> build_bmp(const Picture& picture, const BmpLayout& layout = BmpLayout{});

// A few named colours with known grey levels.
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};

// The sample picture shipped in examples/: panel-sized, with white, mid grey, black and strong
// red areas and diagonal edges.
Picture make_sample_picture(int32_t width = 264, int32_t height = 176);

// A picture whose pixels hit every level and every threshold, from a fixed seed.
Picture make_threshold_picture(int32_t width, int32_t height, uint32_t seed);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
