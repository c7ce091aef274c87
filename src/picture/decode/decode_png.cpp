// PNG through libpng, one row at a time: every colour type and depth expanded to 8-bit RGBA.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "colour.h"
#include "decoders.h"
#include "orientation.h"
#include "rows_ahead.h"

namespace bmp2grey {

namespace {

// libpng's complaints, kept instead of printed; its errors longjmp back to the one setjmp
// of the small function that made the call, whose frame holds nothing with a destructor.
struct PngWords {
    char text[200] = "";
    bool data_damaged = false; // a warning said the picture's data is not what it should be
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* words = static_cast<PngWords*>(png_get_error_ptr(png));
    std::snprintf(words->text, sizeof words->text, "%s", message);
    png_longjmp(png, 1);
}

// Most of libpng's warnings are about chunks it can do without; those about the image data
// (too much or too little of it, compressed data past its end) say the file is damaged, and
// refuse it once the reading is done.
void on_warning(png_structp png, png_const_charp message) {
    auto* words = static_cast<PngWords*>(png_get_error_ptr(png));
    if (!words->data_damaged &&
        (std::strstr(message, "image data") || std::strstr(message, "compressed data"))) {
        std::snprintf(words->text, sizeof words->text, "%s", message);
        words->data_damaged = true;
    }
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngWords words;
    ColourTransform colour;
    bool grey = false; // stored as grey: its profile describes greys, whatever libpng hands out
};

// What the picture says its colours are: an ICC profile, sRGB, or gAMA with or without cHRM;
// none of them is sRGB.
Status read_colour(PngReader* r) {
    if (png_get_valid(r->png, r->info, PNG_INFO_sRGB) != 0) {
        return Status{};
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 size = 0;
    if (png_get_iCCP(r->png, r->info, &name, &compression, &profile, &size) != 0 && profile) {
        return colour_from_icc(profile, size,
                               r->grey ? SampleKind::grey_in_rgba : SampleKind::rgba, &r->colour);
    }
    double gamma = 0;
    if (png_get_gAMA(r->png, r->info, &gamma) == 0) {
        return Status{};
    }
    double c[8];
    const bool chromaticities =
        png_get_cHRM(r->png, r->info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0;
    return colour_from_png_chunks(gamma, chromaticities ? c : nullptr, &r->colour);
}

void destroy(PngReader* r) {
    png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
}

// The header, the transforms to 8-bit RGBA and the eXIf orientation; the number of
// interlace passes.
bool read_header(PngReader* r, std::FILE* file, PictureInfo* picture, int* passes) {
    if (setjmp(png_jmpbuf(r->png))) {
        return false;
    }
    png_init_io(r->png, file);
    // A chunk whose CRC is wrong was damaged, whatever it holds: a lost colour chunk changes the
    // picture as surely as lost pixels do.
    png_set_crc_action(r->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // A picture's size is checked against our own limit below, not libpng's default.
    png_set_user_limits(r->png, 0x7fffffff, 0x7fffffff);
    png_read_info(r->png, r->info);
    picture->width = png_get_image_width(r->png, r->info);
    picture->height = png_get_image_height(r->png, r->info);
    const int type = png_get_color_type(r->png, r->info);
    // Asked now: once the transforms below are set, libpng's info says RGBA.
    r->grey = (type & PNG_COLOR_MASK_COLOR) == 0;
    picture->has_alpha =
        (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r->png, r->info, PNG_INFO_tRNS) != 0;
    png_set_expand(r->png);
    png_set_scale_16(r->png);
    png_set_gray_to_rgb(r->png);
    png_set_add_alpha(r->png, 0xFF, PNG_FILLER_AFTER);
    *passes = png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
#ifdef PNG_eXIf_SUPPORTED
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
    if (png_get_eXIf_1(r->png, r->info, &exif_size, &exif) != 0 && exif) {
        picture->exif_orientation = exif_orientation(exif, exif_size);
    }
#endif
    return true;
}

bool read_row(PngReader* r, uint8_t* row) {
    if (setjmp(png_jmpbuf(r->png))) {
        return false;
    }
    png_read_row(r->png, row, nullptr);
    to_srgb(r->colour, row, png_get_image_width(r->png, r->info), row);
    return true;
}

bool read_whole(PngReader* r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r->png))) {
        return false;
    }
    png_read_image(r->png, rows);
    const png_uint_32 width = png_get_image_width(r->png, r->info);
    for (png_uint_32 y = 0; y < png_get_image_height(r->png, r->info); ++y) {
        to_srgb(r->colour, rows[y], width, rows[y]);
    }
    return true;
}

// The rows the panel did not need read all the same, and the chunks after the image data:
// damage there is damage too. `row` holds a row of RGBA.
bool finish(PngReader* r, uint8_t* row, uint32_t rows_read) {
    if (setjmp(png_jmpbuf(r->png))) {
        return false;
    }
    for (uint32_t y = rows_read; y < png_get_image_height(r->png, r->info); ++y) {
        png_read_row(r->png, row, nullptr);
    }
    png_read_end(r->png, nullptr);
    if (r->words.data_damaged) {
        return false;
    }
    return true;
}

} // namespace

Status prepare_png(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.words, on_error, on_warning);
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    if (!r.info) {
        destroy(&r);
        return failure(Reason::prepare_out_of_memory);
    }
    PictureInfo picture;
    int passes = 1;
    if (!read_header(&r, file, &picture, &passes)) {
        const Status status = damaged("libpng", r.words.text);
        destroy(&r);
        return status;
    }
    if (passes > 1) {
        picture.held_bytes = uint64_t{picture.width} * picture.height * 4;
        picture.held_as = "an interlaced PNG, held whole";
    }
    PreparePlan plan;
    Status status = plan_prepare(options, picture, &plan);
    if (ok(status)) {
        status = read_colour(&r);
    }
    if (!ok(status)) {
        destroy(&r);
        return status;
    }
    std::vector<uint8_t> whole;
    if (passes > 1) {
        // Interlaced rows arrive in seven passes over the whole picture, so it is held whole
        // (within the memory the plan allowed for it).
        const size_t row_bytes = static_cast<size_t>(picture.width) * 4;
        whole.resize(row_bytes * picture.height);
        std::vector<png_bytep> rows(picture.height);
        for (uint32_t y = 0; y < picture.height; ++y) {
            rows[y] = whole.data() + y * row_bytes;
        }
        if (!read_whole(&r, rows.data()) || !finish(&r, nullptr, picture.height)) {
            status = damaged("libpng", r.words.text);
            destroy(&r);
            return status;
        }
        destroy(&r);
        return prepare_whole_rgba(whole.data(), picture, options, panel);
    }
    // libpng inflates the next rows while the last are resampled; it is called from the
    // thread that reads ahead alone until that has stopped, and rows_read counts its rows.
    uint32_t rows_read = 0;
    RowsAhead ahead;
    start_rows_ahead(
        [&r, &rows_read](uint8_t* row) {
            ++rows_read;
            return read_row(&r, row) ? Status{} : damaged("libpng", r.words.text);
        },
        static_cast<size_t>(picture.width) * 4, picture.height, &ahead);
    RowReader rows = [&ahead](uint8_t* row) { return next_row_ahead(&ahead, row); };
    panel->width = plan.panel_width;
    panel->height = plan.panel_height;
    status = prepare_panel(plan, picture.width, picture.height, rows, &panel->levels,
                           before_of(options, panel), shown_of(options, panel));
    const Status ahead_read = stop_rows_ahead(&ahead);
    if (ok(status)) {
        status = ahead_read;
    }
    if (ok(status)) {
        std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 4);
        if (!finish(&r, row.data(), rows_read)) {
            status = damaged("libpng", r.words.text);
        }
    }
    destroy(&r);
    return status;
}

} // namespace bmp2grey
