/*
 * Makes raw samples and encoded pictures in memory, with no state shared between the functions.
 * One GIF is written by giflib through a callback that appends to the vector being returned, and
 * libwebp encodes the flat RGB bytes that rgb_samples lays out. The other GIF is put together byte
 * by byte, since an encoder would pick its own LZW codes.
 */
#include "format_writers.h"

#include <gif_lib.h>
#include <webp/encode.h>

std::vector<uint8_t> rgb_samples(const Picture& picture) {
    std::vector<uint8_t> samples;
    for (const Rgb& c : picture.pixels) {
        samples.insert(samples.end(), {c.red, c.green, c.blue});
    }
    return samples;
}

std::vector<uint8_t> sixteen_bit_samples(int width, int height, int channels) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned v = (x * 4099u + y * 257u + c * 9000u) % 65536u;
                samples.push_back(static_cast<uint8_t>(v >> 8));
                // The OR leaves a colour's low byte at 0x7F or 0xFF, either side of the rounding:
                // 0x007F becomes 0 in 8 bits and 0x00FF becomes 1.
                samples.push_back(static_cast<uint8_t>(c == 3 ? 0xC0 : (v & 0xFF) | 0x7F));
            }
        }
    }
    return samples;
}

namespace {

// giflib hands its output here, with UserData the vector given to EGifOpen; a return other than
// `count` would count as a failed write.
int append(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

} // namespace

std::vector<uint8_t> transparent_gif(int width, int height) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, append, &error);
    if (!file) {
        return {};
    }
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = {static_cast<GifByteType>(i * 17), static_cast<GifByteType>(255 - i * 13),
                      static_cast<GifByteType>(i * 7)};
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    EGifPutScreenDesc(file, width, height, 4, 0, map);
    GraphicsControlBlock control{};
    control.TransparentColor = 15;
    GifByteType block[4];
    EGifGCBToExtension(&control, block);
    // Must come before the image descriptor, as it applies to the image that follows.
    EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block);
    EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bands three pixels wide, 5 indexes further on each row: row 3 starts at 0 + 15, so
            // its first three pixels are transparent.
            line[static_cast<size_t>(x)] = static_cast<GifPixelType>((x / 3 + y * 5) % 16);
        }
        EGifPutLine(file, line.data(), width);
    }
    // Closing writes the trailer and frees `file`, so `out` is complete only after it. The map is
    // still ours to free, because giflib keeps its own copy.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<uint8_t> webp_of(const Picture& picture, bool lossless) {
    const std::vector<uint8_t> samples = rgb_samples(picture);
    uint8_t* data = nullptr;
    const int stride = picture.width * 3;
    const size_t size =
        lossless
            ? WebPEncodeLosslessRGB(samples.data(), picture.width, picture.height, stride, &data)
            : WebPEncodeRGB(samples.data(), picture.width, picture.height, stride, 80, &data);
    // Copied before WebPFree releases the buffer; a failed encode has size 0 and gives an empty
    // vector.
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}

std::vector<uint8_t> gif_of_codes(int width, int height, int min_code_size,
                                  const std::vector<LzwCode>& codes) {
    auto le16 = [](std::vector<uint8_t>* out, int v) {
        out->push_back(static_cast<uint8_t>(v & 0xFF));
        out->push_back(static_cast<uint8_t>(v >> 8));
    };
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    le16(&out, width);
    le16(&out, height);
    // A global palette of 2^(n + 1) colours, n = min_code_size - 1 (at least 2 colours).
    const int palette_bits = min_code_size < 1 ? 1 : min_code_size;
    out.insert(out.end(), {static_cast<uint8_t>(0x80 | (palette_bits - 1)), 0, 0});
    for (int i = 0; i < (1 << palette_bits); ++i) {
        const uint8_t v = i == 0 ? 0 : i == 1 ? 128 : 255;
        out.insert(out.end(), {v, v, v});
    }
    out.push_back(',');
    le16(&out, 0);
    le16(&out, 0);
    le16(&out, width);
    le16(&out, height);
    out.push_back(0); // no palette of its own, not interlaced
    out.push_back(static_cast<uint8_t>(min_code_size));
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int count = 0;
    for (const LzwCode& c : codes) {
        // At most 7 bits are pending here, so a 12-bit code fits easily. Codes 4, 1 and 5 of 3
        // bits each make 0x14C: 0x4C goes out and one bit waits for the flush below. A code wider
        // than its `bits` would run into the next.
        bits |= static_cast<uint32_t>(c.code) << count;
        count += c.bits;
        while (count >= 8) {
            data.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) {
        data.push_back(static_cast<uint8_t>(bits & 0xFF));
    }
    // The length is a single byte, so 600 bytes become blocks of 255, 255 and 90. Without codes
    // only the zero terminator is written.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = data.size() - at < 255 ? data.size() - at : 255;
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at),
                   data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
    out.push_back(';');
    return out;
}
