// Reads back a C source written by bmp2grey, checking that it is exactly the format that
// grey_source.h describes: the writer's inverse, for the preview, the tests and the fuzzers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "grey_code.h"
#include "platform.h"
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

// Reads the file at `path` whole and parses it as above; a file that cannot be read is
// input_open_failed, source_is_directory or source_read_failed, with the system's errno.
Status load_grey_source(const PathChar* path, GreyPlane* plane);

// The same from an open stream, read to its end.
Status load_grey_source_stream(std::FILE* file, GreyPlane* plane);

// The file's (or the stream's) text whole, appended to `text`, with the refusals above; for
// the readers of the files made around the converter's.
Status read_source_file(const PathChar* path, std::string* text);
Status read_source_stream(std::FILE* file, std::string* text);

// Pieces of the text's grammar, for the readers of the files made around it.
// "#define NAME<blanks>(value)" with a value from 1 to 2^31 - 1.
bool parse_macro(std::string_view line, std::string_view name, long long* value);
// The value of a hexadecimal digit (either case), or -1.
int hex_digit(char c);

// Level code of pixel x in row y.
GreyCode plane_code(const GreyPlane& plane, int32_t x, int32_t y);

} // namespace bmp2grey
