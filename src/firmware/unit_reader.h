// Reads back a picture from any of the files the build ways write for it, so that what the
// firmware links can be seen: NAME_grey.c (the converter's own file), NAME.c (the data unit,
// plain or compressed) or NAME.h (its header, with NAME.c beside it); or a 24-bit BMP (a
// prepared picture), as the converter and bmp2grey-unit --red see it. A plain unit includes
// the converter's file, which is read from the unit's folder; a compressed unit holds its
// array and takes its sizes from the header it includes, and is decoded by the very decoder
// the firmware compiles.
#pragma once

#include <cstdint>
#include <string_view>

#include "grey_source_reader.h"
#include "platform.h"
#include "status.h"

namespace bmp2grey {

// The most bytes a compressed unit's plane may have here: a few bytes of array can claim any
// size, and a plane of 256 MiB (a 32768 x 32768 panel) is far beyond any panel's.
constexpr uint64_t kMostDecodedPlaneBytes = uint64_t{1} << 28;

// The red plane a unit written with --red holds beside the grey one (red_plane.h): a bit a
// pixel, (width + 7) / 8 bytes a row; empty when the unit has none.
struct RedBits {
    uint32_t row_bytes = 0;
    std::vector<uint8_t> bytes;
};

// A decimal number of at most 10 digits, the whole of `text`: how the unit's sizes are read,
// and bmp2grey-unit's numbers.
bool read_number(std::string_view text, uint64_t* value);

// Fills `plane` (and `red`, where the unit holds a red plane, or the BMP has strong red) from
// the file at `path`, one of the four above. On failure, `*about` is the file the reason is about:
// `path` itself or a file it names.
Status load_picture_file(const PathChar* path, GreyPlane* plane, RedBits* red, PathString* about);

// The compressed unit's arrays and sizes, from the texts of a unit and its header, and with
// `red` its red plane where it holds one; for the tests and the fuzzers, as no file is read.
Status read_compressed_unit(std::string_view unit, std::string_view header, GreyPlane* plane,
                            RedBits* red = nullptr);

} // namespace bmp2grey
