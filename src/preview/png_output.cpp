#include "png_output.h"

#include <png.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform.h"

namespace bmp2grey {

namespace {

// What libpng and the stream said went wrong, gathered by the handlers below so that
// libpng prints nothing of its own.
struct PngErrors {
    FileHandle* file;
    std::string message;
    int write_errno = 0;
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    if (errors->message.empty()) {
        errors->message = message;
    }
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {
    // Warnings do not stop the write; the PNG is still complete.
}

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, errors->file->get()) != length) {
        errors->write_errno = errno_or_eio();
        png_error(png, "write failed");
    }
}

void on_png_flush(png_structp png) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::fflush(errors->file->get());
}

// Row `y` as the PNG holds it: a grey a pixel, or with a red plane red, green and blue, the
// strong-red pixels pure red.
void fill_row(const GreyPlane& plane, const RedBits& red, int32_t y, png_byte* row) {
    for (int32_t x = 0; x < plane.width; ++x) {
        const png_byte grey = preview_grey(plane_code(plane, x, y));
        if (red.bytes.empty()) {
            row[x] = grey;
            continue;
        }
        const uint8_t bits =
            red.bytes[static_cast<size_t>(y) * red.row_bytes + static_cast<size_t>(x) / 8];
        const bool is_red = (bits >> (7 - x % 8)) & 1;
        png_byte* pixel = row + static_cast<size_t>(x) * 3;
        pixel[0] = is_red ? 255 : grey;
        pixel[1] = is_red ? 0 : grey;
        pixel[2] = is_red ? 0 : grey;
    }
}

// The PNG, complete, into an open stream. On an error libpng longjmps back to the setjmp
// below, which skips the destructors of whatever the jump leaves behind. So the objects with
// destructors (the row, and the message inside `errors`) are made before the setjmp and live
// on in this frame, where the ordinary return destroys them; the frames the jump crosses
// (libpng's and the handlers above) and the code after the setjmp hold no such object.
Status encode_png(FileHandle* file, const GreyPlane& plane, const RedBits& red) {
    PngErrors errors{file, "", 0};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return failure(Reason::png_out_of_memory);
    }
    std::vector<png_byte> row(static_cast<size_t>(plane.width) * (red.bytes.empty() ? 1 : 3));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (errors.write_errno != 0) {
            return system_failure(Reason::png_write_failed, errors.write_errno);
        }
        Status status = failure(Reason::png_library_failed);
        status.message = errors.message;
        return status;
    }
    png_set_write_fn(png, &errors, on_png_write, on_png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(plane.width),
                 static_cast<png_uint_32>(plane.height), 8,
                 red.bytes.empty() ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < plane.height; ++y) {
        fill_row(plane, red, y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return Status{};
}

// Closes the stream, reporting what the last flush found.
Status close_file(FileHandle* file) {
    errno = 0;
    const bool failed = std::fflush(file->get()) != 0 || std::ferror(file->get());
    const Status flush_failure = errno_failure(Reason::png_write_failed);
    errno = 0;
    const bool close_failed = std::fclose(file->release()) != 0;
    if (failed) {
        return flush_failure;
    }
    return close_failed ? errno_failure(Reason::png_write_failed) : Status{};
}

} // namespace

Status write_preview_png(const PathChar* path, const GreyPlane& plane, const RedBits& red) {
    errno = 0;
    const PathKind kind = path_kind(path);
    if (kind == PathKind::unknown) {
        return errno_failure(Reason::png_open_failed);
    }
    if (kind == PathKind::directory) {
        return failure(Reason::png_is_directory);
    }
    if (path_is_read_only(path)) {
        return failure(Reason::png_read_only);
    }
    // A new file beside the old one, renamed over it once libpng has finished and the file is
    // closed; a device or FIFO is written in place.
    ReplacingFile out;
    errno = 0;
    if (!open_replacing(path, "wb", &out)) {
        return errno_failure(out.no_temporary ? Reason::output_no_temporary
                                              : Reason::png_open_failed);
    }
    Status status = encode_png(&out.file, plane, red);
    if (ok(status)) {
        status = close_file(&out.file);
    }
    if (!ok(status)) {
        abandon_replacing(&out);
        return status;
    }
    errno = 0;
    return rename_into_place(&out) ? Status{} : errno_failure(Reason::png_replace_failed);
}

} // namespace bmp2grey
