/*
 * Produces raw samples and encoded GIF and WebP files entirely in memory. The WebP encoder takes
 * its input from the tightly packed RGB rows built here, while the GIF is drawn from a computed
 * pattern. The GIF library delivers its output piece by piece through a callback that appends to a
 * vector, whereas the WebP encoder returns one buffer of its own that is copied and then released.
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
                // The sum is unsigned, and 65536 divides the range of unsigned, so a wrap in a
                // large picture would not change the result. At x = 43, y = 0, c = 0 it is 176257,
                // which leaves 45185 (0xB081) and is stored as 0xB0 0xFF.
                const unsigned v = (x * 4099u + y * 257u + c * 9000u) % 65536u;
                samples.push_back(static_cast<uint8_t>(v >> 8));
                // Setting the low seven bits leaves 0x7F or 0xFF, the values on either side of
                // half a high-byte step.
                samples.push_back(static_cast<uint8_t>(c == 3 ? 0xC0 : (v & 0xFF) | 0x7F));
            }
        }
    }
    return samples;
}

namespace {

// The library compares the returned count with the one it passed and takes a difference as a
// failed write.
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
    // A graphics control extension applies to the image that follows it, so it has to be written
    // before the image descriptor.
    EGifGCBToExtension(&control, block);
    EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block);
    EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each index covers three pixels and every row shifts the pattern by 5. Row 3 starts
            // at index 15, so a picture of four or more rows has transparent pixels.
            line[static_cast<size_t>(x)] = static_cast<GifPixelType>((x / 3 + y * 5) % 16);
        }
        EGifPutLine(file, line.data(), width);
    }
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
    // A size of 0 from the encoder gives an empty vector.
    std::vector<uint8_t> out(data, data + size);
    WebPFree(data);
    return out;
}
