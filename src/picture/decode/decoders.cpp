#include "decoders.h"

#include <cstring>
#include <string>

namespace bmp2grey {

Status damaged(const char* library, const char* words) {
    Status status = failure(Reason::input_damaged);
    // giflib names no error for some codes: a null there must not end the run.
    status.message = std::string(library) + ": " + (words ? words : "an error it does not name");
    return status;
}

Status format_not_built(const char* format) {
    Status status = failure(Reason::input_format_not_built);
    status.message = format;
    return status;
}

Status prepare_picture_file(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
    uint8_t head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return prepare_png(file, options, panel);
    }
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return prepare_jpeg(file, options, panel);
    }
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') {
        return prepare_bmp(file, options, panel);
    }
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
        return prepare_webp(file, options, panel);
    }
    if (got >= 4 && std::memcmp(head, "GIF8", 4) == 0) {
        return prepare_gif(file, options, panel);
    }
    return failure(Reason::input_not_a_picture);
}

} // namespace bmp2grey
