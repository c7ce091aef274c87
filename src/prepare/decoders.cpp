/*
 * Recognises a picture's format by its first bytes and passes it to the matching reader. The RGBA
 * and BMP paths here share one order: describe the picture, plan, set the panel's size, then give
 * prepare_panel a reader that yields the next row at each call. When reading or planning fails,
 * they return that status with the panel untouched.
 */
#include "decoders.h"

#include <cstring>
#include <string>

#include "bmp_picture.h"

namespace bmp2grey {

// The words are copied into the message, so the library's own text need not outlive the call.
Status damaged(const char* library, const char* words) {
    Status status = failure(Reason::input_damaged);
    // giflib names no error for some codes: a null there must not end the run.
    status.message = std::string(library) + ": " + (words ? words : "an error it does not name");
    return status;
}

// `rgba` must hold info.height full rows of info.width * 4 bytes, as the row reader advances by
// that amount without looking at the buffer's size. The reader refers to locals of this call and
// must not be kept beyond it.
Status prepare_whole_rgba(const std::vector<uint8_t>& rgba, const PictureInfo& info,
                          const PrepareOptions& options, PreparedPanel* panel) {
    PreparePlan plan;
    Status status = plan_prepare(options, info, &plan);
    if (!ok(status)) {
        return status;
    }
    const size_t row_bytes = static_cast<size_t>(info.width) * 4;
    size_t next = 0;
    RowReader rows = [&](uint8_t* row) {
        std::memcpy(row, rgba.data() + next * row_bytes, row_bytes);
        ++next;
        return Status{};
    };
    panel->width = plan.panel_width;
    panel->height = plan.panel_height;
    return prepare_panel(plan, info.width, info.height, rows, &panel->codes);
}

Status prepare_bmp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
    BmpPicture bmp;
    Status status = read_bmp_picture(file, options.largest_pixels, &bmp);
    if (!ok(status)) {
        return status;
    }
    PictureInfo info;
    info.width = bmp.width;
    info.height = bmp.height;
    info.has_alpha = bmp.has_alpha;
    PreparePlan plan;
    status = plan_prepare(options, info, &plan);
    if (!ok(status)) {
        return status;
    }
    // A RowReader is given no row number, so the place in the picture is kept here between calls.
    uint32_t y = 0;
    RowReader rows = [&](uint8_t* row) {
        bmp_picture_row(bmp, y++, row);
        return Status{};
    };
    panel->width = plan.panel_width;
    panel->height = plan.panel_height;
    return prepare_panel(plan, bmp.width, bmp.height, rows, &panel->codes);
}

// Only the content decides, never a file name. Each test first checks that enough bytes were read,
// so a short or empty file falls through to the failure at the end.
Status prepare_picture_file(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
    uint8_t head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    // The chosen reader needs the signature too, so the file must be one that can be rewound.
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
    // RIFF also holds other kinds of data, so the form name at bytes 8 to 11 is checked as well;
    // the size between them is ignored.
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
        return prepare_webp(file, options, panel);
    }
    if (got >= 4 && std::memcmp(head, "GIF8", 4) == 0) {
        return prepare_gif(file, options, panel);
    }
    return failure(Reason::input_not_a_picture);
}

} // namespace bmp2grey
