#include "bmp_loader.h"

#include <cerrno>
#include <cstring>

#include "file_handle.h"

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint16_t kSignatureBM = 0x4D42; // "BM" read as a little-endian 16-bit value

// The offset goes to the seek as a signed 32-bit value in the format's own readers, so an
// offset of 2^31 or more never names a place in a real picture.
constexpr uint32_t kLargestPixelOffset = 0x7FFFFFFF;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t le32s(const uint8_t* p) {
    return static_cast<int32_t>(le32(p));
}

BITMAPINFOHEADER decode_info_header(const uint8_t* p) {
    BITMAPINFOHEADER info;
    info.biSize = le32(p + 0);
    info.biWidth = le32s(p + 4);
    info.biHeight = le32s(p + 8);
    info.biPlanes = le16(p + 12);
    info.biBitCount = le16(p + 14);
    info.biCompression = le32(p + 16);
    info.biSizeImage = le32(p + 20);
    info.biXPelsPerMeter = le32s(p + 24);
    info.biYPelsPerMeter = le32s(p + 28);
    info.biClrUsed = le32(p + 32);
    info.biClrImportant = le32(p + 36);
    return info;
}

// Bytes of pixel data to load. Uncompressed pictures may leave biSizeImage 0; their size
// then follows from the geometry: rows padded to 4 bytes, |height| of them.
uint64_t pixel_bytes_to_load(const BITMAPINFOHEADER& info) {
    if (info.biSizeImage != 0) {
        return info.biSizeImage;
    }
    if (info.biWidth <= 0 || info.biHeight == 0) {
        return 0;
    }
    const uint64_t width = static_cast<uint64_t>(info.biWidth);
    const uint64_t rows = info.biHeight < 0 ? 0 - static_cast<uint64_t>(info.biHeight)
                                            : static_cast<uint64_t>(info.biHeight);
    // width < 2^31 and biBitCount < 2^16 keep every step well inside 64 bits.
    const uint64_t stride = (width * info.biBitCount + 31) / 32 * 4;
    return stride * rows;
}

bool fits_in_size_t(uint64_t bytes) {
    // One byte more than asked for is allocated, so the block size itself must stay below.
    return bytes < static_cast<uint64_t>(SIZE_MAX);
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

} // namespace

std::optional<PixelBuffer> load_bmp_stream(std::FILE* file, BITMAPINFOHEADER* info) {
    uint8_t headers[kFileHeaderBytes + kInfoHeaderBytes];
    if (std::fread(headers, 1, sizeof headers, file) != sizeof headers) {
        return std::nullopt; // too short to hold both headers
    }
    if (le16(headers) != kSignatureBM) {
        return std::nullopt;
    }
    const uint32_t pixel_offset = le32(headers + 10);
    *info = decode_info_header(headers + kFileHeaderBytes);

    // Every size below comes from the file: compare it with what the file really holds
    // before a single byte is allocated for it.
    const uint64_t wanted = pixel_bytes_to_load(*info);
    uint64_t size = 0;
    if (pixel_offset > kLargestPixelOffset || !file_size(file, &size) || pixel_offset > size ||
        wanted > size - pixel_offset || !fits_in_size_t(wanted)) {
        return std::nullopt;
    }
    if (!seek_to(file, pixel_offset)) {
        return std::nullopt;
    }

    PixelBuffer pixels;
    // malloc(0) may return null; one spare byte keeps an empty block a successful one.
    pixels.bytes.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(wanted) + 1)));
    if (!pixels.bytes) {
        return std::nullopt;
    }
    pixels.size = wanted;
    if (std::fread(pixels.bytes.get(), 1, static_cast<size_t>(wanted), file) != wanted) {
        return std::nullopt;
    }
    return pixels;
}

std::optional<PixelBuffer> load_bmp(const PathChar* path, BITMAPINFOHEADER* info) {
    FileHandle file = open_file(path, "rb");
    if (!file) {
        const int error = errno;
        std::printf("Error# %d: %s reading the BMP in: \"%s\"\n", error, std::strerror(error),
                    path_text(path).c_str());
        return std::nullopt;
    }
    return load_bmp_stream(file.get(), info);
}
