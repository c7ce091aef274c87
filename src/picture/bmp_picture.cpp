#include "bmp_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace bmp2grey {

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kAlphaBitfields = 6;

// Headers shorter than this but OS/2's 12 and 16 bytes are refused: their fields would be
// read from the palette.
constexpr uint32_t kSmallestInfoHeader = 40;

Status unsupported(const std::string& what) {
    Status status = failure(Reason::bmp_layout_unsupported);
    status.message = what;
    return status;
}

// One channel's bits under `mask`, scaled to 0..255.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const uint32_t top = mask >> shift;
    const uint32_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((uint64_t{value} * 255 + top / 2) / top);
}

// A mask's bits must be one run, or the scaling above means nothing.
bool contiguous(uint32_t mask) {
    if (mask == 0) {
        return true;
    }
    while ((mask & 1) == 0) {
        mask >>= 1;
    }
    return (mask & (mask + 1)) == 0;
}

// Expands RLE8 or RLE4 into one palette index per pixel, rows from the top. Runs that would
// leave the picture are cut at its edge; a stream that ends early leaves index 0.
void expand_rle(const uint8_t* data, uint64_t size, bool four_bits, uint32_t width, uint32_t height,
                std::vector<uint8_t>* codes) {
    codes->assign(static_cast<size_t>(width) * height, 0);
    uint64_t x = 0, row = 0; // row counts from the bottom, as the stream does
    auto put = [&](uint8_t index) {
        if (x < width && row < height) {
            (*codes)[static_cast<size_t>((height - 1 - row) * width + x)] = index;
        }
        ++x;
    };
    uint64_t at = 0;
    while (at + 1 < size && row < height) {
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                put(four_bits ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 15) : value);
            }
        } else if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of picture
            return;
        } else if (value == 2) { // delta
            if (at + 1 >= size) {
                return;
            }
            x += data[at];
            row += data[at + 1];
            at += 2;
        } else { // `value` literal indices, padded to a 16-bit boundary
            const uint64_t bytes = four_bits ? (value + 1u) / 2 : value;
            if (at + bytes > size) {
                return;
            }
            for (uint32_t i = 0; i < value; ++i) {
                put(four_bits ? static_cast<uint8_t>(i % 2 == 0 ? data[at + i / 2] >> 4
                                                                : data[at + i / 2] & 15)
                              : data[at + i]);
            }
            at += (bytes + 1) & ~uint64_t{1};
        }
    }
}

// The picture's width, height and row order from its header, refused where no picture has them
// or where it is larger than the options take.
Status take_size(const PrepareOptions& options, BmpPicture* p) {
    const BmpInfoHeader& info = p->info;
    if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT32_MIN) {
        return failure(
            info.biWidth <= 0 ? Reason::width_not_usable : Reason::height_not_usable,
            static_cast<uint64_t>(int64_t{info.biWidth <= 0 ? info.biWidth : info.biHeight}));
    }
    p->width = static_cast<uint32_t>(info.biWidth);
    p->top_down = info.biHeight < 0;
    p->height = static_cast<uint32_t>(p->top_down ? -int64_t{info.biHeight} : info.biHeight);
    if (uint64_t{p->width} * p->height > options.largest_pixels) {
        return failure(Reason::picture_too_large, p->width, p->height);
    }
    return Status{};
}

// over_memory_budget when `held` bytes of rows, held whole, with the panel the picture makes,
// are more than may be held; other refusals are left to the plan itself.
Status check_held_rows(const PrepareOptions& options, uint32_t width, uint32_t height,
                       bool has_alpha, uint64_t held) {
    PictureInfo picture;
    picture.width = width;
    picture.height = height;
    picture.has_alpha = has_alpha;
    picture.held_bytes = held;
    picture.held_as = kBmpRowsHeldAs;
    PreparePlan plan;
    const Status planned = plan_prepare(options, picture, &plan);
    return planned.reason == Reason::over_memory_budget ? planned : Status{};
}

// OS/2's short headers: 1.x (12 bytes: 16-bit sizes, palette entries of 3 bytes) and the
// shortest 2.x (16 bytes: 32-bit sizes, then planes and bits). Uncompressed; the rows as in a
// Windows BMP. Everything is checked against the file before the rows are allocated.
Status read_short_header_bmp(std::FILE* file, uint32_t header_bytes, const PrepareOptions& options,
                             BmpPicture* picture) {
    uint64_t size = 0;
    errno = 0;
    if (!file_size(file, &size) || !seek_to(file, 0)) {
        return errno_failure(Reason::input_read_failed);
    }
    uint8_t head[14 + 16] = {};
    const size_t head_bytes = 14 + header_bytes;
    errno = 0;
    if (std::fread(head, 1, head_bytes, file) != head_bytes) {
        return std::ferror(file) ? errno_failure(Reason::input_read_failed)
                                 : failure(Reason::input_too_short, size);
    }
    const uint8_t* h = head + 14;
    const bool old = header_bytes == 12;
    BmpPicture p;
    p.info.biSize = header_bytes;
    p.info.biWidth = old ? le16(h + 4) : static_cast<int32_t>(le32(h + 4));
    p.info.biHeight = old ? le16(h + 6) : static_cast<int32_t>(le32(h + 8));
    p.info.biPlanes = le16(h + (old ? 8 : 12));
    p.info.biBitCount = le16(h + (old ? 10 : 14));
    const uint16_t bits = p.info.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
        return unsupported("an OS/2 picture of other than 1, 4, 8 or 24 bits");
    }
    const Status sized = take_size(options, &p);
    if (!ok(sized)) {
        return sized;
    }
    const uint32_t pixel_offset = le32(head + 10);
    if (pixel_offset < head_bytes || pixel_offset > size) {
        return failure(Reason::pixel_offset_past_end, pixel_offset, size);
    }
    if (bits <= 8) {
        const uint64_t entry_bytes = old ? 3 : 4;
        const uint64_t count =
            std::min<uint64_t>(uint64_t{1} << bits, (pixel_offset - head_bytes) / entry_bytes);
        if (count == 0) {
            return unsupported("a palette picture without a palette");
        }
        std::vector<uint8_t> entries(static_cast<size_t>(count * entry_bytes));
        errno = 0;
        if (std::fread(entries.data(), 1, entries.size(), file) != entries.size()) {
            return errno_failure(Reason::input_read_failed);
        }
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = entries.data() + i * entry_bytes;
            p.palette.push_back(uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0]);
        }
        p.palette.resize(size_t{1} << bits, 0);
    }
    p.stride = stored_row_bytes(p.width, bits);
    const uint64_t needed = p.stride * p.height; // below 2^28 pixels x 3 bytes, padded
    if (needed > size - pixel_offset) {
        return failure(Reason::pixel_data_past_end, needed, size - pixel_offset);
    }
    const Status memory = check_held_rows(options, p.width, p.height, false, needed);
    if (!ok(memory)) {
        return memory;
    }
    p.pixels.bytes.reset(allocate_pixel_block(needed));
    if (!p.pixels.bytes) {
        return failure(Reason::out_of_memory, needed);
    }
    p.pixels.size = needed;
    errno = 0;
    if (!seek_to(file, pixel_offset) ||
        std::fread(p.pixels.bytes.get(), 1, static_cast<size_t>(needed), file) != needed) {
        return errno_failure(Reason::input_read_failed);
    }
    *picture = std::move(p);
    return Status{};
}

// The stored rows are held whole (and the indices of run-length rows): they are counted with
// the panel, as the plan will count them, before the loader allocates them, so a refusal
// names all that preparing the picture needs. A header the loader or the checks below will
// refuse is left to them, for their reason.
Status check_pixel_block(std::FILE* file, const PrepareOptions& options) {
    uint8_t headers[54] = {};
    const size_t got = std::fread(headers, 1, sizeof headers, file);
    if (!seek_to(file, 0)) {
        return errno_failure(Reason::input_read_failed);
    }
    if (got != sizeof headers) {
        return Status{};
    }
    BmpInfoHeader info{};
    info.biWidth = static_cast<int32_t>(le32(headers + 18));
    info.biHeight = static_cast<int32_t>(le32(headers + 22));
    info.biBitCount = le16(headers + 28);
    info.biCompression = le32(headers + 30);
    info.biSizeImage = le32(headers + 34);
    BmpPicture sized;
    sized.info = info;
    uint64_t bytes = 0;
    if (!ok(take_size(options, &sized)) || !ok(pixel_bytes_to_load(info, &bytes))) {
        return Status{};
    }
    const bool rle = info.biCompression == kRle8 || info.biCompression == kRle4;
    return check_held_rows(options, sized.width, sized.height,
                           info.biBitCount == 16 || info.biBitCount == 32, // alpha at most
                           bytes + (rle ? uint64_t{sized.width} * sized.height : 0));
}

// The bytes between the 14-byte file header and the pixels (the loader checked the offset).
Status read_between(std::FILE* file, std::vector<uint8_t>* head) {
    std::rewind(file);
    uint8_t file_header[14];
    if (std::fread(file_header, 1, sizeof file_header, file) != sizeof file_header) {
        return errno_failure(Reason::input_read_failed);
    }
    head->resize(le32(file_header + 10) - sizeof file_header);
    errno = 0;
    if (std::fread(head->data(), 1, head->size(), file) != head->size()) {
        return errno_failure(Reason::input_read_failed);
    }
    return Status{};
}

// The bit masks of 16- and 32-bit rows: read from the header (BI_BITFIELDS), or the plain
// ones; in `*palette_at`, where a palette would start once the masks are passed.
Status take_masks(const std::vector<uint8_t>& head, BmpPicture* p, uint64_t* palette_at) {
    const uint64_t header_bytes = p->info.biSize;
    const uint16_t bits = p->info.biBitCount;
    const uint32_t compression = p->info.biCompression;
    *palette_at = header_bytes;
    if (compression == kBitfields || compression == kAlphaBitfields) {
        if (bits != 16 && bits != 32) {
            return unsupported("bit masks on a picture of neither 16 nor 32 bits");
        }
        const uint64_t mask_count = compression == kAlphaBitfields ? 4 : 3;
        const uint64_t masks_at = 40;
        if (header_bytes == 40) {
            *palette_at += 4 * mask_count;
        }
        if (masks_at + 4 * mask_count > head.size()) {
            return unsupported("bit masks cut short");
        }
        for (uint64_t i = 0; i < mask_count; ++i) {
            p->masks[i] = le32(head.data() + masks_at + 4 * i);
        }
        if (header_bytes >= 56 && mask_count == 3 && head.size() >= 56) {
            p->masks[3] = le32(head.data() + 52);
        }
    } else if (compression == kRgb && (bits == 16 || bits == 32)) {
        const uint32_t plain16[4] = {0x7C00, 0x03E0, 0x001F, 0};
        const uint32_t plain32[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
        std::memcpy(p->masks, bits == 16 ? plain16 : plain32, sizeof p->masks);
        // A V4 or V5 header may still name an alpha channel for plain 32-bit rows.
        if (bits == 32 && header_bytes >= 56 && head.size() >= 56) {
            p->masks[3] = le32(head.data() + 52);
        }
    } else if (compression == kRle8 && bits != 8) {
        return unsupported("RLE8 on a picture of other than 8 bits");
    } else if (compression == kRle4 && bits != 4) {
        return unsupported("RLE4 on a picture of other than 4 bits");
    } else if (compression != kRgb && compression != kRle8 && compression != kRle4) {
        return unsupported("JPEG or PNG inside a BMP");
    }
    for (uint32_t mask : p->masks) {
        if (!contiguous(mask)) {
            return unsupported("bit masks that are not one run of bits");
        }
    }
    if (compression == kRgb && bits == 32 && p->masks[3] == 0) {
        // The fourth byte of plain 32-bit rows is "unused", yet Pillow and others keep alpha
        // there: it is alpha unless it is 0 throughout, as writers that mean "unused" leave it.
        for (uint64_t i = 3; i < p->pixels.size; i += 4) {
            if (p->pixels.bytes[i] != 0) {
                p->masks[3] = 0xFF000000;
                break;
            }
        }
    }
    p->has_alpha = p->masks[3] != 0;
    return Status{};
}

// The palette of 1-, 4- and 8-bit pictures, from `palette_at` in the header's bytes: as many
// entries as biClrUsed says, or the depth allows, or the bytes before the pixels hold.
Status take_palette(const std::vector<uint8_t>& head, uint64_t palette_at, BmpPicture* p) {
    const uint16_t bits = p->info.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8) {
        return bits == 16 || bits == 24 || bits == 32
                   ? Status{}
                   : unsupported("a bit count other than 1, 4, 8, 16, 24 or 32");
    }
    const uint64_t most = uint64_t{1} << bits;
    const uint32_t used = p->info.biClrUsed;
    uint64_t count = used != 0 && used < most ? used : most;
    if (palette_at + 4 * count > head.size()) {
        count = palette_at < head.size() ? (head.size() - palette_at) / 4 : 0;
    }
    if (count == 0) {
        return unsupported("a palette picture without a palette");
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = head.data() + palette_at + 4 * i;
        p->palette.push_back(uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0]);
    }
    p->palette.resize(static_cast<size_t>(most), 0); // indices past the palette show black
    return Status{};
}

// Run-length rows become one index a pixel; plain rows are checked to be all there.
Status take_rows(BmpPicture* p) {
    const uint32_t compression = p->info.biCompression;
    if (compression == kRle8 || compression == kRle4) {
        if (p->top_down) {
            return unsupported("run-length rows stored top row first");
        }
        // check_pixel_block counted the indices with the rows.
        expand_rle(p->pixels.bytes.get(), p->pixels.size, compression == kRle4, p->width, p->height,
                   &p->rle_codes);
        p->pixels = PixelBuffer{};
        return Status{};
    }
    const uint16_t bits = p->info.biBitCount;
    p->stride = stored_row_bytes(p->width, bits);
    const uint64_t needed = p->stride * (p->height - 1) + (uint64_t{p->width} * bits + 7) / 8;
    if (needed > p->pixels.size) {
        return failure(Reason::pixel_data_short, needed, p->pixels.size);
    }
    return Status{};
}

} // namespace

Status read_bmp_picture(std::FILE* file, const PrepareOptions& options, BmpPicture* picture) {
    // The header's size says whose it is: OS/2's short ones are read apart.
    uint8_t start[18] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    const uint32_t declared = got == sizeof start ? le32(start + 14) : 0;
    if (!seek_to(file, 0)) {
        return errno_failure(Reason::input_read_failed);
    }
    if (declared == 12 || declared == 16) {
        return read_short_header_bmp(file, declared, options, picture);
    }
    Status status = check_pixel_block(file, options);
    BmpPicture p;
    if (ok(status)) {
        status = load_bmp_stream(file, &p.info, &p.pixels);
    }
    if (ok(status) && p.info.biSize < kSmallestInfoHeader) {
        status = unsupported("an info header of " + std::to_string(p.info.biSize) + " bytes");
    }
    if (ok(status)) {
        status = take_size(options, &p);
    }
    // The bytes between the file header and the pixels: the rest of the info header, the bit
    // masks of a 40-byte header, the palette.
    std::vector<uint8_t> head;
    if (ok(status)) {
        status = read_between(file, &head);
    }
    uint64_t palette_at = 0;
    if (ok(status)) {
        status = take_masks(head, &p, &palette_at);
    }
    if (ok(status)) {
        status = take_palette(head, palette_at, &p);
    }
    if (ok(status)) {
        status = take_rows(&p);
    }
    if (ok(status)) {
        *picture = std::move(p);
    }
    return status;
}

void bmp_picture_row(const BmpPicture& p, uint32_t y, uint8_t* rgba) {
    if (!p.rle_codes.empty()) {
        const uint8_t* codes = p.rle_codes.data() + static_cast<size_t>(y) * p.width;
        for (uint32_t x = 0; x < p.width; ++x, rgba += 4) {
            const uint32_t colour = p.palette[codes[x]];
            rgba[0] = static_cast<uint8_t>(colour >> 16);
            rgba[1] = static_cast<uint8_t>(colour >> 8);
            rgba[2] = static_cast<uint8_t>(colour);
            rgba[3] = 255;
        }
        return;
    }
    const uint32_t stored = p.top_down ? y : p.height - 1 - y;
    const uint8_t* row = p.pixels.bytes.get() + p.stride * stored;
    const uint16_t bits = p.info.biBitCount;
    for (uint32_t x = 0; x < p.width; ++x, rgba += 4) {
        if (bits <= 8) {
            const uint32_t bit = x * bits;
            const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            const uint32_t colour = p.palette[index];
            rgba[0] = static_cast<uint8_t>(colour >> 16);
            rgba[1] = static_cast<uint8_t>(colour >> 8);
            rgba[2] = static_cast<uint8_t>(colour);
            rgba[3] = 255;
        } else if (bits == 24) {
            rgba[0] = row[3 * x + 2];
            rgba[1] = row[3 * x + 1];
            rgba[2] = row[3 * x];
            rgba[3] = 255;
        } else {
            const uint8_t* at = row + x * (bits / 8);
            const uint32_t pixel = bits == 16 ? uint32_t{at[0]} | uint32_t{at[1]} << 8 : le32(at);
            rgba[0] = channel(pixel, p.masks[0]);
            rgba[1] = channel(pixel, p.masks[1]);
            rgba[2] = channel(pixel, p.masks[2]);
            rgba[3] = p.masks[3] != 0 ? channel(pixel, p.masks[3]) : 255;
        }
    }
}

} // namespace bmp2grey
