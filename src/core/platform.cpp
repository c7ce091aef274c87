/*
 * Wraps the file, stat and memory calls whose form depends on the system, so that callers see one
 * interface. The functions that replace a file form a sequence: open_replacing fills a
 * ReplacingFile, the caller writes to its stream, and either commit_replacing or abandon_replacing
 * ends it. An empty `temporary` tells both of these that the output went straight to its target,
 * so there is nothing to rename or remove. The path printers build on each other:
 * one_line_path_text starts from path_text, which on Windows goes through narrow_utf16.
 */
#include "platform.h"

#if defined(_WIN32) != defined(BMP2GREY_WIDE_PATHS)
#error "BMP2GREY_WIDE_PATHS must be defined exactly when building for Windows"
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace bmp2grey {

FileHandle open_path(const PathChar* path, const char* mode) {
#ifdef _WIN32
    // Eight zeroed units with at most seven copied: the last one stays zero and ends the string
    // whatever the length of `mode`. Mode letters are ASCII, so widening them one by one is
    // enough.
    wchar_t wide_mode[8] = {};
    for (int i = 0; i < 7 && mode[i] != '\0'; ++i) {
        wide_mode[i] = static_cast<wchar_t>(mode[i]);
    }
    return FileHandle(_wfopen(path, wide_mode));
#else
    return FileHandle(std::fopen(path, mode));
#endif
}

bool is_directory(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 info;
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
#else
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool path_is_directory(const PathChar* path) {
#ifdef _WIN32
    struct _stat64 info;
    return _wstat64(path, &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
#else
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

bool seek_to(std::FILE* file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool file_size(std::FILE* file, uint64_t* size) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) {
        return false;
    }
    const long long end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) {
        return false;
    }
    const off_t end = ftello(file);
#endif
    // ftello and _ftelli64 report failure as -1, which the unsigned cast below would turn into
    // 2^64 - 1, so it is caught first.
    if (end < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(end);
    return true;
}

uint8_t* allocate_pixel_block(uint64_t bytes) {
    // One spare byte: malloc(0) may return null, and an empty block is still a good one.
    const size_t size = static_cast<size_t>(bytes) + 1;
#if defined(__linux__) && defined(BMP2GREY_HUGE_PAGES)
    constexpr size_t kHugePage = size_t{2} << 20;
    // `size` already holds the spare byte, so a request of 2 MiB - 1 is the smallest that takes
    // this path. A request of exactly 2 MiB has a size of 2 MiB + 1 and rounds up to 4 MiB.
    if (size >= kHugePage) {
        // Whole huge pages, aligned to one, so madvise covers every byte of the block; where
        // the kernel says no, the block is still good, only in small pages.
        const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* block = nullptr;
        // Memory from posix_memalign may be released with std::free, so callers need not know
        // which branch made the block.
        if (posix_memalign(&block, kHugePage, rounded) == 0) {
            madvise(block, rounded, MADV_HUGEPAGE);
            return static_cast<uint8_t*>(block);
        }
        return nullptr;
    }
#endif
    return static_cast<uint8_t*>(std::malloc(size));
}

PathKind path_kind(const char* path) {
#ifdef _WIN32
    struct _stat64 info;
    if (_stat64(path, &info) != 0) {
        // Only ENOENT counts as missing. A path that stat could not examine for another reason,
        // such as a refused permission, is unknown, so it is not mistaken for a free name.
        return errno == ENOENT ? PathKind::missing : PathKind::unknown;
    }
    return (info.st_mode & _S_IFDIR)   ? PathKind::directory
           : (info.st_mode & _S_IFREG) ? PathKind::regular
                                       : PathKind::other;
#else
    struct stat info;
    if (stat(path, &info) != 0) {
        return errno == ENOENT ? PathKind::missing : PathKind::unknown;
    }
    return S_ISDIR(info.st_mode)   ? PathKind::directory
           : S_ISREG(info.st_mode) ? PathKind::regular
                                   : PathKind::other;
#endif
}

bool open_replacing(const char* path, ReplacingFile* output) {
    output->target = path;
    output->temporary.clear();
#ifdef _WIN32
    // Windows builds of the programs that replace files (prepare, preview) are not made; the
    // path is written in place.
    output->file.reset(std::fopen(path, "wb"));
    return output->file != nullptr;
#else
    struct stat info;
    const bool exists = stat(path, &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        output->file.reset(std::fopen(path, "wb")); // a device or FIFO: nothing to replace
        return output->file != nullptr;
    }
    if (exists) {
        // Through a symbolic link, the file it names is the one replaced; the link stays.
        char resolved[PATH_MAX];
        if (realpath(path, resolved)) {
            output->target = resolved;
        }
    }
    // The temporary goes into the target's own folder because rename cannot cross file systems.
    // For "out/a.h" the folder is "out", the name "a.h" and the template "out/.a.h.XXXXXX", whose
    // last six characters mkstemp fills in.
    const size_t slash = output->target.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : output->target.substr(0, slash);
    const std::string name =
        slash == std::string::npos ? output->target : output->target.substr(slash + 1);
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // umask can be read only by setting it, so it is set to 0 and put back at once. mkstemp
    // creates the file with mode 0600, hence the fchmod: with a mask of 022 a new file gets 0666 &
    // ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~mask));
    output->file.reset(fdopen(fd, "wb"));
    if (!output->file) {
        // close and unlink may change errno, and the caller is promised the one from fdopen.
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    output->temporary = temporary;
    return true;
#endif
}

bool commit_replacing(ReplacingFile* output, int* error, bool* renaming) {
    *renaming = false;
    // Cleared first so that an old errno is not reported as this failure's cause; if the library
    // sets none, EIO stands in. ferror also catches a write that failed earlier, even when this
    // last flush succeeds.
    errno = 0;
    const bool flushed = std::fflush(output->file.get()) == 0 && !std::ferror(output->file.get());
    *error = errno != 0 ? errno : EIO;
    errno = 0;
    // release() gives up ownership before the close, otherwise the handle would close the stream a
    // second time. The close runs even after a failed flush, and its error is kept only when the
    // flush had succeeded, so the first cause is the one reported.
    const bool closed = std::fclose(output->file.release()) == 0;
    if (flushed && !closed) {
        *error = errno != 0 ? errno : EIO;
    }
    bool done = flushed && closed;
    if (done && !output->temporary.empty()) {
        errno = 0;
        if (std::rename(output->temporary.c_str(), output->target.c_str()) != 0) {
            *error = errno != 0 ? errno : EIO;
            *renaming = true;
            done = false;
        }
    }
    if (!done && !output->temporary.empty()) {
        std::remove(output->temporary.c_str());
    }
    output->temporary.clear();
    return done;
}

void abandon_replacing(ReplacingFile* output) {
    // Closed before the removal; on a stream that is already empty this does nothing.
    output->file.reset();
    if (!output->temporary.empty()) {
        std::remove(output->temporary.c_str());
        output->temporary.clear();
    }
}

std::string narrow_utf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (char16_t unit : units) {
        // 0x00E9 becomes the single byte E9, while 0x0416 becomes "?". The result has one byte per
        // unit, which is why the reserve above is exact.
        text.push_back(unit <= 0xFF ? static_cast<char>(static_cast<unsigned char>(unit)) : '?');
    }
    return text;
}

std::string path_text(const PathChar* path) {
#ifdef _WIN32
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");
    return narrow_utf16(reinterpret_cast<const char16_t*>(path));
#else
    return std::string(path);
#endif
}

std::string one_line_path_text(const PathChar* path) {
    std::string text = path_text(path);
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = '?';
        }
    }
    return text;
}

} // namespace bmp2grey
