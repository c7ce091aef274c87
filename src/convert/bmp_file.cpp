#include "bmp_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bmp2grey {

namespace {

// The two headers the loader reads: the 14-byte file header and the first 40 bytes of the
// info header (a longer V4 or V5 header loads the same way; its pixels are found through
// bfOffBits alone).
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

constexpr uint16_t kSignatureBM = 0x4D42; // "BM" read as a little-endian 16-bit value

// The format's own readers hand the offset to a signed 32-bit seek, so an offset of 2^31 or
// more never names a place in a real picture.
constexpr uint32_t kLargestPixelOffset = 0x7FFFFFFF;

// biSizeImage is 32 bits wide: no BMP can describe more pixel bytes than this.
constexpr uint64_t kLargestPixelBytes = UINT32_MAX;

int32_t le32s(const uint8_t* p) {
    return static_cast<int32_t>(le32(p));
}

BmpInfoHeader decode_info_header(const uint8_t* p) {
    BmpInfoHeader info;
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

// What a file that does not start with "BM" is, judged by the signatures users meet most:
// pictures saved in another format and renamed.
Status wrong_signature(const uint8_t* head, size_t length) {
    if (length >= 4 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
        return failure(Reason::input_is_png);
    }
    if (length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return failure(Reason::input_is_jpeg);
    }
    if (length >= 4 && std::memcmp(head, "GIF8", 4) == 0) {
        return failure(Reason::input_is_gif);
    }
    return failure(Reason::input_not_bmp, le16(head));
}

} // namespace

Status pixel_bytes_to_load(const BmpInfoHeader& info, uint64_t* bytes) {
    *bytes = info.biSizeImage;
    if (info.biSizeImage != 0 || info.biWidth <= 0 || info.biHeight == 0) {
        return Status{}; // nothing to derive: the check refuses such a picture later
    }
    const uint64_t width = static_cast<uint64_t>(info.biWidth);
    const uint64_t rows = info.biHeight < 0 ? 0 - static_cast<uint64_t>(info.biHeight)
                                            : static_cast<uint64_t>(info.biHeight);
    // The stride stays below 2^46; the product with up to 2^31 rows can pass 2^64, so it is
    // compared before it is formed.
    const uint64_t stride = stored_row_bytes(width, info.biBitCount);
    if (stride > kLargestPixelBytes / rows) {
        // Reported saturated where the true product would not fit in 64 bits.
        const uint64_t needed = stride > UINT64_MAX / rows ? UINT64_MAX : stride * rows;
        return failure(Reason::pixel_size_too_large, needed);
    }
    *bytes = stride * rows;
    return Status{};
}

namespace {

// The block grows as bytes arrive, from this size on, so a pipe that claims more than it holds
// never costs more memory than it delivered.
constexpr uint64_t kFirstUnseekableBlock = uint64_t{1} << 20;

// A pipe has no size to measure the claims against, and cannot seek: the bytes up to the pixel
// data are read and dropped, and the block is filled as the bytes come.
Status load_unseekable(std::FILE* file, uint32_t pixel_offset, const BmpInfoHeader& info,
                       PixelBuffer* pixels) {
    uint64_t at = kHeaderBytes;
    uint8_t skipped[4096];
    errno = 0;
    while (at < pixel_offset) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(sizeof skipped, pixel_offset - at));
        const size_t got = std::fread(skipped, 1, want, file);
        at += got;
        if (got != want) {
            return std::ferror(file) ? errno_failure(Reason::input_read_failed)
                                     : failure(Reason::pixel_offset_past_end, pixel_offset, at);
        }
    }
    uint64_t wanted = 0;
    const Status derived = pixel_bytes_to_load(info, &wanted);
    if (!ok(derived)) {
        return derived;
    }
    PixelBuffer loaded;
    uint64_t capacity = std::min(wanted, kFirstUnseekableBlock);
    loaded.bytes.reset(allocate_pixel_block(capacity));
    if (!loaded.bytes) {
        return failure(Reason::out_of_memory, capacity);
    }
    uint64_t got = 0;
    while (got < wanted) {
        if (got == capacity) {
            capacity = std::min(wanted, capacity * 2);
            // One spare byte, as allocate_pixel_block gives.
            auto* grown = static_cast<uint8_t*>(std::realloc(loaded.bytes.get(), capacity + 1));
            if (!grown) {
                return failure(Reason::out_of_memory, capacity);
            }
            loaded.bytes.release();
            loaded.bytes.reset(grown);
        }
        errno = 0;
        const size_t n =
            std::fread(loaded.bytes.get() + got, 1, static_cast<size_t>(capacity - got), file);
        got += n;
        if (n == 0) {
            return std::ferror(file) ? errno_failure(Reason::input_read_failed)
                                     : failure(Reason::pixel_data_past_end, wanted, got);
        }
    }
    loaded.size = wanted;
    *pixels = std::move(loaded);
    return Status{};
}

} // namespace

Status load_bmp_stream(std::FILE* file, BmpInfoHeader* info, PixelBuffer* pixels) {
    if (is_directory(file)) {
        return failure(Reason::input_is_directory);
    }
    uint8_t headers[kHeaderBytes];
    errno = 0;
    const size_t head_length = std::fread(headers, 1, sizeof headers, file);
    if (head_length < sizeof headers && std::ferror(file)) {
        return errno_failure(Reason::input_read_failed);
    }
    if (head_length >= 2 && le16(headers) != kSignatureBM) {
        return wrong_signature(headers, head_length);
    }
    if (head_length < sizeof headers) {
        return failure(Reason::input_too_short, head_length);
    }
    const uint32_t pixel_offset = le32(headers + 10);
    *info = decode_info_header(headers + kFileHeaderBytes);

    // Every size below comes from the file: compare it with what the file really holds
    // before a single byte is allocated for it.
    if (pixel_offset > kLargestPixelOffset) {
        return failure(Reason::pixel_offset_too_large, pixel_offset);
    }
    if (pixel_offset < kHeaderBytes) {
        return failure(Reason::pixel_offset_in_headers, pixel_offset);
    }
    uint64_t size = 0;
    errno = 0;
    if (!file_size(file, &size)) {
        if (errno == ESPIPE) {
            return load_unseekable(file, pixel_offset, *info, pixels);
        }
        return errno_failure(Reason::input_read_failed);
    }
    if (pixel_offset > size) {
        return failure(Reason::pixel_offset_past_end, pixel_offset, size);
    }
    uint64_t wanted = 0;
    const Status derived = pixel_bytes_to_load(*info, &wanted);
    if (!ok(derived)) {
        return derived;
    }
    if (wanted > size - pixel_offset) {
        return failure(Reason::pixel_data_past_end, wanted, size - pixel_offset);
    }
    // The block is one byte larger than asked for, so its size must stay below SIZE_MAX
    // (only a 32-bit build can meet this limit).
    if (wanted >= static_cast<uint64_t>(SIZE_MAX)) {
        return failure(Reason::out_of_memory, wanted);
    }
    errno = 0;
    if (!seek_to(file, pixel_offset)) {
        return errno_failure(Reason::input_read_failed);
    }

    PixelBuffer loaded;
    loaded.bytes.reset(allocate_pixel_block(wanted));
    if (!loaded.bytes) {
        return failure(Reason::out_of_memory, wanted);
    }
    loaded.size = wanted;
    errno = 0;
    const size_t got = std::fread(loaded.bytes.get(), 1, static_cast<size_t>(wanted), file);
    if (got != wanted) {
        // The file changed under us, or the disk failed.
        return std::ferror(file) ? errno_failure(Reason::input_read_failed)
                                 : failure(Reason::pixel_data_past_end, wanted, got);
    }
    *pixels = std::move(loaded);
    return Status{};
}

Status load_bmp(const PathChar* path, BmpInfoHeader* info, PixelBuffer* pixels) {
    errno = 0;
    FileHandle file = open_path(path, "rb");
    if (!file) {
        const int error = errno;
        // Windows refuses to open a folder; say what it is, and keep the system's refusal
        // for the console line.
        Status status = system_failure(Reason::input_open_failed, error);
        if (path_is_directory(path)) {
            status.reason = Reason::input_is_directory;
        }
        return status;
    }
    return load_bmp_stream(file.get(), info, pixels);
}

} // namespace bmp2grey
