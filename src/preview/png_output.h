// Writes a grey plane as an 8-bit greyscale PNG without ever destroying what was at the path.
#pragma once

#include <string>

#include "grey_source_reader.h"
#include "platform.h"
#include "status.h"
#include "unit_reader.h"

namespace bmp2grey {

// Writes `plane` to `path` (light 255, mid grey 128, dark 0): an 8-bit greyscale PNG, or with
// a red plane (`red` not empty) an RGB one, its strong-red pixels pure red. A regular file or a new
// path gets a temporary file in the same folder, renamed over the path only once the PNG is
// complete and closed; a device or FIFO is written in place; a folder, or a file without
// write permission, is refused before anything is written. On failure only the temporary
// file is removed. A refusal is one of the png_* reasons.
Status write_preview_png(const PathChar* path, const GreyPlane& plane, const RedBits& red = {});

} // namespace bmp2grey
