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

// What reading a picture may take. A file is read a line at a time, each line and the whole
// text held to what its first lines' sizes leave room for (no file bmp2grey or bmp2grey-unit
// wrote is longer than its arrays' text), and nothing is allocated for the picture before its
// sizes are known to fit `most_bytes`: its text, its planes, the decoder's rooms and what the
// caller makes for each pixel of a row (`bytes_a_column`: a PNG's rows, say).
constexpr uint64_t kMostReadBytes = uint64_t{4} << 30;
struct ReadLimits {
    uint64_t most_bytes = kMostReadBytes;
    uint64_t bytes_a_column = 0;
    // The file the picture is to be written to, or null: no file read (the one given, or one it
    // includes) may be it, as writing it would lose what was read.
    const PathChar* output = nullptr;
};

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
// the file at `path`, one of the four above, opened once and read from its start to its end
// (a pipe or a FIFO as well as a file). A unit's #include may name only a file in the unit's
// own folder. On failure, `*about` is the file the reason is about: `path` itself or a file it
// names.
Status load_picture_file(const PathChar* path, GreyPlane* plane, RedBits* red, PathString* about,
                         const ReadLimits& limits = ReadLimits{});

// The converter's own file (NAME_grey.c) at `path`, read within `limits` as above and parsed by
// read_grey_source.
Status load_converted_file(const PathChar* path, GreyPlane* plane,
                           const ReadLimits& limits = ReadLimits{});

// The compressed unit's arrays and sizes, from the texts of a unit and its header, and with
// `red` its red plane where it holds one; for the tests and the fuzzers, as no file is read.
// The header's sizes must fit `limits` (the texts counted in) and agree with the arrays: each
// array long enough for its head (a grey array's template, model and restart points for the
// header's height, a red array's model), a red array where the header gives its row bytes.
Status read_compressed_unit(std::string_view unit, std::string_view header, GreyPlane* plane,
                            RedBits* red = nullptr, const ReadLimits& limits = ReadLimits{});

} // namespace bmp2grey
