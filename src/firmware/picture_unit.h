// The header and the data unit the build writes around bmp2grey's file for one picture (the
// CMake package and bmp2grey.mk write them through bmp2grey-unit, and the page the same), so that
// any number of pictures link into one firmware: `name.h` declares the array and its sizes, and
// `name.c`, compiled on its own, includes bmp2grey's file with Grey_2BPP renamed to `name`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmp2grey {

// `picture` is the picture's file name (named in the comment); `name` a C identifier. With
// `red_row_bytes` above 0 the header also declares the red plane (red_plane.h), `name_red`,
// and its bytes a row, NAME_WIDTH_RED_BYTES.
std::string picture_header_text(const std::string& name, const std::string& picture,
                                uint32_t height, uint32_t width, uint32_t row_bytes,
                                uint32_t red_row_bytes = 0);

// `header` and `converted` are the file names the unit includes.
std::string picture_unit_text(const std::string& name, const std::string& picture,
                              const std::string& header, const std::string& converted);

// The definition of the red plane's array, `name_red`, for the end of the data unit: each row
// of the plane on a line of its own.
std::string red_array_text(const std::string& name, uint32_t red_row_bytes,
                           const std::vector<uint8_t>& red);

// The same pair for a compressed plane (compress.h): the header declares
// `void name_each_row(take, context)`, which hands out the plain plane's rows, and the unit
// holds the compressed array `z` and that function, over bmp2grey_rows.c's decoder.
std::string compressed_header_text(const std::string& name, const std::string& picture,
                                   uint32_t height, uint32_t width, uint32_t row_bytes);
std::string compressed_unit_text(const std::string& name, const std::string& picture,
                                 const std::string& header, const std::vector<uint8_t>& z);

} // namespace bmp2grey
