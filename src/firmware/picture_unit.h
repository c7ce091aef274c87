// The header and the data unit the build writes around bmp2grey's file for one picture (the
// CMake package and bmp2grey.mk write them through bmp2grey-unit, and the page the same), so that
// any number of pictures link into one firmware: `name.h` declares the array and its sizes, and
// `name.c`, compiled on its own, includes bmp2grey's file with Grey_2BPP renamed to `name`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grey_source_reader.h"
#include "red_plane.h"

namespace bmp2grey {

// `picture` is the picture's file name (named in the comment); `name` a C identifier. With
// `red_row_bytes` above 0 the header also declares the red plane (red_plane.h), `name_red`,
// and its bytes a row, NAME_WIDTH_RED_BYTES.
std::string picture_header_text(const std::string& name, const std::string& picture,
                                uint32_t height, uint32_t width, uint32_t row_bytes,
                                uint32_t red_row_bytes);

// `header` and `converted` are the file names the unit includes.
std::string picture_unit_text(const std::string& name, const std::string& picture,
                              const std::string& header, const std::string& converted);

// The definition of the red plane's array, `name_red`, for the end of the data unit: each row
// of the plane on a line of its own.
std::string red_array_text(const std::string& name, uint32_t red_row_bytes,
                           const std::vector<uint8_t>& red);

// The same pair for a compressed plane (compress.h): the header declares
// `void name_each_row(take, context)`, which hands out the plain plane's rows, and
// `void name_rows(first, count, take, context)`, which hands out some of them, and the unit
// holds the compressed array `z` and those functions, over bmp2grey_rows.c's decoder. With
// `state_bytes` above 0 the plane is an adapting one (`name_adaptive_z`), its decoder learning
// in that many bytes of the stack. With a red plane (`red_row_bytes` above 0, `red_z` its
// compressed array) the header also declares `void name_each_row_with_red(take, context)`,
// which hands each grey row with its red row, and the unit holds `red_z` beside `z`.
std::string compressed_header_text(const std::string& name, const std::string& picture,
                                   uint32_t height, uint32_t width, uint32_t row_bytes,
                                   uint32_t red_row_bytes, uint32_t state_bytes);
std::string compressed_unit_text(const std::string& name, const std::string& picture,
                                 const std::string& header, const std::vector<uint8_t>& z,
                                 const std::vector<uint8_t>* red_z, uint32_t state_bytes);

// What bmp2grey-unit makes of one converted picture, plain or compressed, with or without
// its red plane, for the program and the page alike. `header_name` and `converted_name` are
// the file names the unit includes.
struct UnitRequest {
    std::string name;
    std::string picture;
    std::string header_name;
    std::string converted_name;
    bool compress = false;
    // With compress: above 0, the plane adapts in at most this many bytes of the firmware's
    // RAM (at least adapting_state_bytes(kFewestAdaptingNeighbours)); 0, the static model.
    uint32_t adaptive_ram = 0;
    // With compress: a restart every this many rows, where NAME_rows() can start (0: none).
    uint32_t restart_every = 0;
};

struct UnitTexts {
    std::string header;
    std::string unit;
    // Asked to compress a plane that compressed would be no smaller: the plain plane is kept,
    // with NAME_each_row (and NAME_each_row_with_red) over it, so the firmware's code is the
    // same; this says so, in one line. Or restarts asked for that the array could not keep
    // (its code past what a restart point can say). Empty otherwise.
    std::string note;
};

// `red` is the red plane, the plane's size, or null for none.
UnitTexts unit_texts(const UnitRequest& request, const GreyPlane& plane, const RedPlane* red);

} // namespace bmp2grey
