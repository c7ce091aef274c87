// JPEG through libjpeg-turbo, one row at a time, shrunk while decoding (1/2, 1/4, 1/8) where
// the panel needs far fewer pixels; grey and CMYK too; the EXIF orientation honoured.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "colour.h"
#include "decoders.h"
#include "orientation.h"
#include "rows_ahead.h"

namespace bmp2grey {

namespace {

// libjpeg's errors longjmp back to the one setjmp of the small function that made the call,
// whose frame holds nothing with a destructor; its messages are kept, never printed. Its
// warnings are errors too: each says data is missing or corrupt (a file cut short, a damaged
// segment), and a picture with grey where its data was lost must not reach a panel.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX] = "";
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->text);
    std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr) {}

void on_emit(j_common_ptr info, int level) {
    if (level < 0) {
        on_error(info);
    }
}

struct JpegReader {
    jpeg_decompress_struct info;
    JpegErrors errors;
    bool cmyk = false;
    std::vector<uint8_t> raw;  // one decoded row, before it becomes RGBA
    JOCTET* profile = nullptr; // the embedded ICC profile, from libjpeg's malloc
    unsigned profile_size = 0;
    ColourTransform colour;
};

constexpr unsigned kIccMarker = JPEG_APP0 + 2;

constexpr unsigned kExifMarker = JPEG_APP0 + 1;

int orientation_of(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == kExifMarker && m->data_length > 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return exif_orientation(m->data + 6, m->data_length - 6);
        }
    }
    return 1;
}

bool read_header(JpegReader* r, std::FILE* file, PictureInfo* picture) {
    if (setjmp(r->errors.jump)) {
        return false;
    }
    jpeg_stdio_src(&r->info, file);
    jpeg_save_markers(&r->info, kExifMarker, 0xFFFF);
    jpeg_save_markers(&r->info, kIccMarker, 0xFFFF);
    jpeg_read_header(&r->info, TRUE);
    picture->width = r->info.image_width;
    picture->height = r->info.image_height;
    picture->exif_orientation = orientation_of(r->info);
    jpeg_read_icc_profile(&r->info, &r->profile, &r->profile_size);
    if (r->info.progressive_mode) {
        // Every scan adds to the whole picture's coefficients, so they are held whole: 64 of
        // 2 bytes a block of each component, as sampled.
        uint64_t bytes = 0;
        const uint64_t max_h = static_cast<uint64_t>(r->info.max_h_samp_factor);
        const uint64_t max_v = static_cast<uint64_t>(r->info.max_v_samp_factor);
        for (int c = 0; c < r->info.num_components; ++c) {
            const jpeg_component_info& comp = r->info.comp_info[c];
            const uint64_t w = (uint64_t{picture->width} * comp.h_samp_factor + max_h - 1) / max_h;
            const uint64_t h = (uint64_t{picture->height} * comp.v_samp_factor + max_v - 1) / max_v;
            bytes += ((w + 7) / 8) * ((h + 7) / 8) * 128;
        }
        picture->held_bytes = bytes;
        picture->held_as = "a progressive JPEG's coefficients, held whole";
    }
    return true;
}

bool start(JpegReader* r, unsigned denominator) {
    if (setjmp(r->errors.jump)) {
        return false;
    }
    r->info.scale_num = 1;
    r->info.scale_denom = denominator;
    r->cmyk = r->info.jpeg_color_space == JCS_CMYK || r->info.jpeg_color_space == JCS_YCCK;
    r->info.out_color_space = r->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&r->info);
    return true;
}

bool read_row(JpegReader* r, uint8_t* rgba) {
    if (setjmp(r->errors.jump)) {
        return false;
    }
    JSAMPROW row = r->cmyk ? r->raw.data() : rgba;
    if (jpeg_read_scanlines(&r->info, &row, 1) != 1) {
        std::snprintf(r->errors.text, sizeof r->errors.text, "the picture data ends early");
        return false;
    }
    if (r->cmyk) {
        // Adobe's CMYK JPEGs store the inks inverted: each byte is already 255 - ink.
        if (r->colour.handle) {
            to_srgb(r->colour, r->raw.data(), r->info.output_width, rgba);
            return true;
        }
        for (JDIMENSION x = 0; x < r->info.output_width; ++x) {
            const uint8_t* ink = &r->raw[4 * x];
            const unsigned k = ink[3];
            rgba[4 * x] = static_cast<uint8_t>(ink[0] * k / 255);
            rgba[4 * x + 1] = static_cast<uint8_t>(ink[1] * k / 255);
            rgba[4 * x + 2] = static_cast<uint8_t>(ink[2] * k / 255);
            rgba[4 * x + 3] = 255;
        }
    }
    to_srgb(r->colour, rgba, r->info.output_width, rgba);
    return true;
}

// The rows the panel did not need decoded all the same, and the end of the picture read: a
// corrupt segment or damaged data after the last row used is a warning only there, and a
// picture that has one is refused whole, as djpeg refuses it.
bool finish(JpegReader* r) {
    if (setjmp(r->errors.jump)) {
        return false;
    }
    std::vector<JSAMPLE>& scratch = r->raw;
    while (r->info.output_scanline < r->info.output_height) {
        JSAMPROW row = scratch.data();
        if (jpeg_read_scanlines(&r->info, &row, 1) != 1) {
            std::snprintf(r->errors.text, sizeof r->errors.text, "the picture data ends early");
            return false;
        }
    }
    jpeg_finish_decompress(&r->info);
    return true;
}

} // namespace

Status prepare_jpeg(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
    JpegReader r;
    r.info.err = jpeg_std_error(&r.errors.manager);
    r.errors.manager.error_exit = on_error;
    r.errors.manager.output_message = on_message;
    r.errors.manager.emit_message = on_emit;
    if (setjmp(r.errors.jump)) {
        jpeg_destroy_decompress(&r.info);
        std::free(r.profile);
        return damaged("libjpeg", r.errors.text);
    }
    jpeg_create_decompress(&r.info);
    PictureInfo picture;
    Status status;
    PreparePlan plan;
    if (!read_header(&r, file, &picture)) {
        status = damaged("libjpeg", r.errors.text);
    } else {
        status = plan_prepare(options, picture, &plan);
    }
    if (ok(status) && r.profile) {
        const SampleKind kind =
            r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK
                ? SampleKind::cmyk_inverted
            : r.info.num_components == 1 ? SampleKind::grey_in_rgba
                                         : SampleKind::rgba;
        status = colour_from_icc(r.profile, r.profile_size, kind, &r.colour);
    }
    if (ok(status) && !start(&r, decode_scale_denominator(plan))) {
        status = damaged("libjpeg", r.errors.text);
    }
    if (ok(status)) {
        r.raw.resize(static_cast<size_t>(r.info.output_width) * 4);
        // libjpeg decodes the next rows while the last are resampled; it is called from the
        // thread that reads ahead alone until that has stopped.
        RowsAhead ahead;
        start_rows_ahead(
            [&r](uint8_t* row) {
                return read_row(&r, row) ? Status{} : damaged("libjpeg", r.errors.text);
            },
            static_cast<size_t>(r.info.output_width) * 4, r.info.output_height, &ahead);
        RowReader rows = [&ahead](uint8_t* row) { return next_row_ahead(&ahead, row); };
        panel->width = plan.panel_width;
        panel->height = plan.panel_height;
        status = prepare_panel(plan, r.info.output_width, r.info.output_height, rows,
                               &panel->levels, before_of(options, panel),
                               shown_of(options, panel));
        // A row read ahead that failed, past the rows the panel used, fails the picture as
        // finish() would have.
        const Status ahead_read = stop_rows_ahead(&ahead);
        if (ok(status)) {
            status = ahead_read;
        }
    }
    if (ok(status) && !finish(&r)) {
        status = damaged("libjpeg", r.errors.text);
    }
    jpeg_destroy_decompress(&r.info);
    std::free(r.profile);
    return status;
}

} // namespace bmp2grey
