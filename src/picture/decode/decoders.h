// The picture formats bmp2grey-prepare reads, each through its own well-kept decoder (libpng,
// libjpeg-turbo, libwebp, giflib) or the project's own BMP reader, row by row where the
// format allows, into the shared preparing code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "prepare.h"
#include "status.h"

namespace bmp2grey {

// Decodes the picture in `file` (from its start), whatever its format, and prepares it. A
// stream that cannot seek (a pipe) is read into memory first. Sets options.file_bytes.
Status prepare_picture_file(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel);

// Each format on its own (the file at its start).
Status prepare_png(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel);
Status prepare_jpeg(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel);
Status prepare_webp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel);
Status prepare_gif(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel);

// A format this build has no decoder for, by its name.
Status format_not_built(const char* format);

// The rest of `file` into `bytes`, at most `most` bytes of it when `most` is not 0, refusing
// what options allow no room for (over_memory_budget, naming `what`) before each block is
// taken in.
Status read_whole_stream(std::FILE* file, const PrepareOptions& options, uint64_t most,
                         const char* what, std::vector<uint8_t>* bytes);

// The decoder's words folded into a Status.
Status damaged(const char* library, const char* words);

} // namespace bmp2grey
