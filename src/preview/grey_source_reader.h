// Reads back a C source written by bmp2grey, checking that it is exactly that format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GreyPlane {
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;
    std::vector<uint8_t> bytes; // row_bytes * height, rows from the top
};

struct ReadResult {
    bool ok = false;
    int line = 0;      // the line a failure was found on (1-based)
    std::string error; // what is wrong there
    GreyPlane plane;
};

// Parses the generated text. CR LF and LF line ends are both accepted.
ReadResult read_grey_source(std::string_view text);

// Level code (0, 1 or 3) of pixel x in row y.
uint8_t plane_code(const GreyPlane& plane, int32_t x, int32_t y);
