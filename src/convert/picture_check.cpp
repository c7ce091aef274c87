#include "picture_check.h"

namespace bmp2grey {

namespace {

constexpr uint32_t kUncompressed = 0; // BI_RGB

} // namespace

Status check_picture(const BmpInfoHeader& info, uint64_t pixel_bytes, GreyGeometry* geometry) {
    if (info.biBitCount != kSupportedBitCount) {
        return failure(Reason::wrong_bit_count, info.biBitCount);
    }
    // Compressed rows (RLE, JPEG, PNG) are not pixels; read as pixels they would convert
    // into noise that looks like a success.
    if (info.biCompression != kUncompressed) {
        return failure(Reason::compressed, info.biCompression);
    }
    if (info.biWidth <= 0) {
        return failure(Reason::width_not_usable, static_cast<uint64_t>(int64_t{info.biWidth}));
    }
    // -2^31 has no magnitude in 32 bits.
    if (info.biHeight == 0 || info.biHeight == INT32_MIN) {
        return failure(Reason::height_not_usable, static_cast<uint64_t>(int64_t{info.biHeight}));
    }
    GreyGeometry g;
    g.width = static_cast<uint32_t>(info.biWidth);
    g.top_down = info.biHeight < 0;
    g.height = static_cast<uint32_t>(g.top_down ? -info.biHeight : info.biHeight);
    g.stride = stored_row_bytes(g.width, kSupportedBitCount);
    g.row_bytes = (g.width + 3) / 4;
    g.array_bytes = static_cast<uint64_t>(g.row_bytes) * g.height;
    // The last stored row's padding is never read. Width and height are below 2^31, so the
    // stride is below 2^33 and the product below 2^64: unsigned 64 bits cannot wrap here.
    const uint64_t bytes_read = g.stride * (g.height - 1) + 3 * static_cast<uint64_t>(g.width);
    if (bytes_read > pixel_bytes) {
        return failure(Reason::pixel_data_short, bytes_read, pixel_bytes);
    }
    *geometry = g;
    return Status{};
}

} // namespace bmp2grey
