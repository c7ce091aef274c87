#include "platform.h"

#if defined(_WIN32) != defined(BMP2GREY_WIDE_PATHS)
#error "BMP2GREY_WIDE_PATHS must be defined exactly when building for Windows"
#endif

#include <cstdlib>
#include <sys/stat.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace bmp2grey {

FileHandle open_path(const PathChar* path, const char* mode) {
#ifdef _WIN32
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
    if (size >= kHugePage) {
        // Whole huge pages, aligned to one, so madvise covers every byte of the block; where
        // the kernel says no, the block is still good, only in small pages.
        const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* block = nullptr;
        if (posix_memalign(&block, kHugePage, rounded) == 0) {
            madvise(block, rounded, MADV_HUGEPAGE);
            return static_cast<uint8_t*>(block);
        }
        return nullptr;
    }
#endif
    return static_cast<uint8_t*>(std::malloc(size));
}

std::string narrow_utf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (char16_t unit : units) {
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
