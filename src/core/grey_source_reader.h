// Reads back a C source written by bmp2grey, checking that it is exactly the format that
// grey_source.h describes: the writer's inverse, for the preview, the tests and the fuzzers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "status.h"

namespace bmp2grey {

struct GreyPlane {
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;
    std::vector<uint8_t> bytes; // row_bytes * height, rows from the top
};

// Parses the generated text into `plane`. CR LF and LF line ends are both accepted. A refusal
// is one of the source_* reasons, with the line it was found on.
Status read_grey_source(std::string_view text, GreyPlane* plane);

// The grey the panel shows for each level code: light 255, mid grey 128, dark 0. Code 2
// never occurs in a source the reader accepts.
constexpr uint8_t kPreviewGrey[4] = {255, 128, 0, 0};

// Level code (0, 1 or 3) of pixel x in row y.
uint8_t plane_code(const GreyPlane& plane, int32_t x, int32_t y);

} // namespace bmp2grey
