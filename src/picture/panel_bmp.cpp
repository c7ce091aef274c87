/*
 * Writes the panel's levels as an uncompressed 24-bit BMP: the header is built in memory, then
 * each row is filled into one reused buffer and written. Output runs strictly forward, and the
 * first short write ends it with a failure, leaving the bytes already written.
 */
#include "panel_bmp.h"

#include <cerrno>

#include "bmp_file.h"

namespace bmp2grey {

namespace {

void put_le16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, v & 0xFFFF);
    put_le16(p + 2, v >> 16);
}

} // namespace

Status write_panel_bmp(std::FILE* out, uint32_t width, uint32_t height,
                       const std::vector<PanelLevel>& levels) {
    const uint64_t stride = stored_row_bytes(width, 24);
    const uint64_t pixel_bytes = stride * height;
    uint8_t header[54] = {'B', 'M'};
    put_le32(header + 2, static_cast<uint32_t>(54 + pixel_bytes));
    put_le32(header + 10, 54);
    // The 14-byte file header and this 40-byte info header make the pixel offset of 54.
    put_le32(header + 14, 40);
    put_le32(header + 18, width);
    // A positive height means rows stored bottom up, so the loop below starts from the last panel
    // row.
    put_le32(header + 22, height);
    put_le16(header + 26, 1);
    put_le16(header + 28, 24);
    put_le32(header + 34, static_cast<uint32_t>(pixel_bytes));
    put_le32(header + 38, 2835); // 72 dots per inch
    put_le32(header + 42, 2835);
    errno = 0;
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) {
        return errno_failure(Reason::output_write_failed);
    }
    // Zeroed once: the loop sets only the first 3 * width bytes, so the padding stays zero in
    // every row.
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (uint32_t r = 0; r < height; ++r) {
        const PanelLevel* line = levels.data() + static_cast<size_t>(height - 1 - r) * width;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &row[3 * x]; // blue, green, red
            if (line[x] == PanelLevel::red) {
                px[0] = kPanelRed[2];
                px[1] = kPanelRed[1];
                px[2] = kPanelRed[0];
            } else {
                px[0] = px[1] = px[2] = panel_grey(line[x]);
            }
        }
        errno = 0;
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
            return errno_failure(Reason::output_write_failed);
        }
    }
    return Status{};
}

} // namespace bmp2grey
