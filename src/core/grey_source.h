// Writes a checked 24-bit picture as C source holding its packed 2-bits-per-pixel grey plane.
#pragma once

#include <cstdio>

#include "bmp_file.h"
#include "picture_check.h"
#include "platform.h"
#include "status.h"

// Writes the whole C source to `out`: the comment naming `source_path`, the three size
// macros and the Grey_2BPP array, for a picture that check_picture accepted with `geometry`.
// Stops at the first write that fails and returns its errno as output_write_failed. Neither
// closes the stream nor releases the pixels.
Status write_grey_source(std::FILE* out, const PathChar* source_path, const GreyGeometry& geometry,
                         const PixelBuffer& pixels);
