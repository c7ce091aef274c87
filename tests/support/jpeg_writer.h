// JPEGs made by libjpeg for the tests: any colour space, baseline or progressive, with an ICC
// profile or an EXIF block when asked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

struct JpegLayout {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool progressive = false;
    int quality = 95;
    std::vector<uint8_t> icc;  // an ICC profile, written as APP2 segments
    std::vector<uint8_t> exif; // an APP1 block ("Exif\0\0" and the TIFF data)
};

// `samples` holds width * height * components bytes, rows from the top.
std::vector<uint8_t> write_jpeg(const JpegLayout& layout, const std::vector<uint8_t>& samples);
