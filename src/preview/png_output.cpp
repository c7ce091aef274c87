#include "png_output.h"

#include <png.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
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

// The PNG, complete, into an open stream. On an error libpng longjmps back to the setjmp
// below, which skips the destructors of whatever the jump leaves behind. So the objects with
// destructors (the row, and the message inside `errors`) are made before the setjmp and live
// on in this frame, where the ordinary return destroys them; the frames the jump crosses
// (libpng's and the handlers above) and the code after the setjmp hold no such object.
Status encode_png(FileHandle* file, const GreyPlane& plane) {
    PngErrors errors{file, "", 0};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return failure(Reason::png_out_of_memory);
    }
    std::vector<png_byte> row(static_cast<size_t>(plane.width));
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
                 static_cast<png_uint_32>(plane.height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < plane.height; ++y) {
        for (int32_t x = 0; x < plane.width; ++x) {
            row[static_cast<size_t>(x)] = kPreviewGrey[plane_code(plane, x, y)];
        }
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

Status write_in_place(const std::string& path, const GreyPlane& plane) {
    errno = 0;
    FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return errno_failure(Reason::png_open_failed);
    }
    const Status encoded = encode_png(&file, plane);
    if (!ok(encoded)) {
        return encoded;
    }
    return close_file(&file);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

Status write_by_rename(const std::string& target, bool exists, mode_t old_mode,
                       const GreyPlane& plane) {
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder_of(target) + "/." + name + ".XXXXXX";
    errno = 0;
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return errno_failure(Reason::png_open_failed);
    }
    // What a plain create would give, or what the file being replaced had.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (old_mode & 07777) : (0666 & ~mask));
    errno = 0;
    FileHandle file(fdopen(fd, "wb"));
    if (!file) {
        const Status opened = errno_failure(Reason::png_open_failed);
        close(fd);
        unlink(temporary.c_str());
        return opened;
    }
    Status status = encode_png(&file, plane);
    if (ok(status)) {
        status = close_file(&file);
    }
    file.reset();
    errno = 0;
    if (ok(status) && std::rename(temporary.c_str(), target.c_str()) != 0) {
        status = errno_failure(Reason::png_replace_failed);
    }
    if (!ok(status)) {
        unlink(temporary.c_str());
    }
    return status;
}

} // namespace

Status write_preview_png(const std::string& path, const GreyPlane& plane) {
    struct stat info;
    errno = 0;
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return errno_failure(Reason::png_open_failed);
        }
        return write_by_rename(path, false, 0, plane);
    }
    if (path_is_directory(path.c_str())) {
        return failure(Reason::png_is_directory);
    }
    if (!S_ISREG(info.st_mode)) {
        return write_in_place(path, plane); // a device or FIFO: nothing to replace
    }
    if ((info.st_mode & 0222) == 0) {
        return failure(Reason::png_read_only);
    }
    // Through a symbolic link, the file it names is the one replaced; the link stays.
    char resolved[PATH_MAX];
    const std::string target = realpath(path.c_str(), resolved) ? resolved : path;
    return write_by_rename(target, true, info.st_mode, plane);
}

} // namespace bmp2grey
