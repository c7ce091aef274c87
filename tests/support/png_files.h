// PNGs made by libpng for the tests: any colour type and depth, interlaced or not, with a
// gAMA chunk or an ICC profile when asked; and a PNG read back as greys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngLayout {
    int width = 0;
    int height = 0;
    int bit_depth = 8;  // 1, 2, 4, 8 or 16
    int color_type = 2; // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool interlaced = false;
    double gamma = 0;                   // > 0: a gAMA chunk with this file gamma
    std::vector<double> chromaticities; // 8 values: a cHRM chunk (white, red, green, blue x, y)
    std::vector<uint8_t> icc;           // an iCCP chunk holding this profile
    std::vector<uint8_t> palette;       // RGB triples, for the palette type
    std::vector<uint8_t> palette_alpha; // a tRNS chunk: one alpha per palette entry
    std::vector<uint8_t> exif;          // an eXIf chunk holding this TIFF block
};

// `samples` holds each row as PNG stores it before filtering (16-bit samples big-endian),
// rows from the top.
std::vector<uint8_t> write_png(const PngLayout& layout, const std::vector<uint8_t>& samples);

// The PNG's pixels as 8-bit greys, rows from the top, and its size where asked; empty if it
// cannot be read.
std::vector<uint8_t> read_png_greys(const std::string& file, uint32_t* width = nullptr,
                                    uint32_t* height = nullptr);
