// Every format preparing reads, made by that format's own library from one known picture and
// read back through the decoder: three bands, black, grey and white, at the picture's own size
// and undithered, so each pixel comes back as the level it was drawn in.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.h"
#include "jpeg_writer.h"
#include "platform.h"

using namespace bmp2grey;

namespace {

using Bytes = std::vector<uint8_t>;

// 24 x 8: black, grey (sRGB 128) and white bands, 8 pixels each, so JPEG's blocks never
// straddle two.
constexpr int kWidth = 24, kHeight = 8;
constexpr uint8_t kBand[3] = {0, 128, 255};

std::vector<int> expected_bands(int transparent_band = -1, int background_level = 2) {
    std::vector<int> levels;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            levels.push_back(x / 8 == transparent_band ? background_level : x / 8);
        }
    }
    return levels;
}

std::vector<int> prepared_levels(const Bytes& file, uint8_t background = 255) {
    FileHandle stream(std::tmpfile());
    std::fwrite(file.data(), 1, file.size(), stream.get());
    std::rewind(stream.get());
    PrepareOptions options;
    options.dither = Dither::none;
    options.background = background;
    PreparedPanel panel;
    const Status status = prepare_picture_file(stream.get(), options, &panel);
    EXPECT_TRUE(ok(status)) << status_text(status);
    std::vector<int> levels;
    for (PanelLevel level : panel.levels) {
        levels.push_back(level_index(level));
    }
    return levels;
}

// ---- JPEG: grey, colour and CMYK ----

Bytes encode_jpeg(J_COLOR_SPACE space, int components) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t v = kBand[x / 8];
            for (int k = 0; k < components; ++k) {
                // CMYK as Adobe stores it, each byte 255 - ink: the grey all in the black ink.
                samples.push_back(space == JCS_CMYK ? (k == 3 ? v : 255) : v);
            }
        }
    }
    JpegLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.components = components;
    layout.space = space;
    return write_jpeg(layout, samples);
}

TEST(Formats, JpegGreyColourAndCmyk) {
    EXPECT_EQ(prepared_levels(encode_jpeg(JCS_GRAYSCALE, 1)), expected_bands()) << "grey";
    EXPECT_EQ(prepared_levels(encode_jpeg(JCS_RGB, 3)), expected_bands()) << "colour";
    EXPECT_EQ(prepared_levels(encode_jpeg(JCS_CMYK, 4)), expected_bands()) << "CMYK";
}

// A CMYK JPEG without a profile: each ink byte as Adobe stores it (255 - ink) times the black
// byte, over 255; no ink in cyan, magenta and yellow (255) leaves the black byte's grey
// itself. Flat 8 x 8 blocks at quality 100 come back exact, so the picture as shown is that
// grey, pixel for pixel.
TEST(Formats, ACmykJpegsBlackInkIsTheGreyItStores) {
    for (const uint8_t k : {0, 60, 128, 200, 255}) {
        JpegLayout layout;
        layout.width = 8;
        layout.height = 8;
        layout.components = 4;
        layout.space = JCS_CMYK;
        layout.quality = 100;
        std::vector<uint8_t> samples;
        for (int i = 0; i < 64; ++i) {
            samples.insert(samples.end(), {255, 255, 255, k});
        }
        const Bytes file = write_jpeg(layout, samples);
        FileHandle stream(std::tmpfile());
        std::fwrite(file.data(), 1, file.size(), stream.get());
        std::rewind(stream.get());
        PrepareOptions options;
        options.keep_shown = 8;
        PreparedPanel panel;
        const Status status = prepare_picture_file(stream.get(), options, &panel);
        ASSERT_TRUE(ok(status)) << status_text(status);
        ASSERT_EQ(panel.shown.rgba.size(), 64u * 4);
        for (size_t i = 0; i < 64; ++i) {
            const std::vector<uint8_t> pixel(panel.shown.rgba.begin() + 4 * i,
                                             panel.shown.rgba.begin() + 4 * i + 4);
            ASSERT_EQ(pixel, (std::vector<uint8_t>{k, k, k, 255})) << int{k} << " at " << i;
        }
    }
}

// ---- GIF: still, transparent and animated ----

int append_to(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// One frame a picture of palette indices; `transparent` the index that shows through (-1:
// none). The palette: black, grey, white, and red for a second frame to cover the first.
Bytes encode_gif(const std::vector<std::vector<uint8_t>>& frames, int transparent) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_to, &error);
    EXPECT_NE(gif, nullptr);
    const GifColorType colours[4] = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {255, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, kWidth, kHeight, 2, 0, map);
    for (const std::vector<uint8_t>& frame : frames) {
        if (transparent >= 0) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.TransparentColor = transparent;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
        }
        EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
        for (int y = 0; y < kHeight; ++y) {
            std::vector<GifPixelType> line(frame.begin() + y * kWidth,
                                           frame.begin() + (y + 1) * kWidth);
            EGifPutLine(gif, line.data(), kWidth);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<uint8_t> band_indices() {
    std::vector<uint8_t> indices;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            indices.push_back(static_cast<uint8_t>(x / 8));
        }
    }
    return indices;
}

TEST(Formats, GifStillTransparentAndAnimated) {
    EXPECT_EQ(prepared_levels(encode_gif({band_indices()}, -1)), expected_bands()) << "still";
    // The grey band's index shows through: the background, whichever it is.
    const Bytes see_through = encode_gif({band_indices()}, 1);
    EXPECT_EQ(prepared_levels(see_through, 255), expected_bands(1, 2)) << "over white";
    EXPECT_EQ(prepared_levels(see_through, 0), expected_bands(1, 0)) << "over black";
    // An animation shows its first frame: the second, all red, never comes through.
    const Bytes animated =
        encode_gif({band_indices(), std::vector<uint8_t>(kWidth * kHeight, 3)}, -1);
    EXPECT_EQ(prepared_levels(animated), expected_bands()) << "animated";
}

// ---- WebP: lossy, lossless and alpha ----

std::vector<uint8_t> band_rgba(int transparent_band) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t v = kBand[x / 8];
            rgba.insert(rgba.end(),
                        {v, v, v, static_cast<uint8_t>(x / 8 == transparent_band ? 0 : 255)});
        }
    }
    return rgba;
}

Bytes webp(size_t size, uint8_t* data) {
    Bytes file(data, data + size);
    WebPFree(data);
    return file;
}

TEST(Formats, WebpLossyLosslessAndAlpha) {
    const std::vector<uint8_t> opaque = band_rgba(-1);
    uint8_t* data = nullptr;
    size_t size = WebPEncodeRGBA(opaque.data(), kWidth, kHeight, kWidth * 4, 95, &data);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(prepared_levels(webp(size, data)), expected_bands()) << "lossy";
    size = WebPEncodeLosslessRGBA(opaque.data(), kWidth, kHeight, kWidth * 4, &data);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(prepared_levels(webp(size, data)), expected_bands()) << "lossless";
    const std::vector<uint8_t> see_through = band_rgba(2);
    size = WebPEncodeLosslessRGBA(see_through.data(), kWidth, kHeight, kWidth * 4, &data);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(prepared_levels(webp(size, data), 0), expected_bands(2, 0)) << "alpha";
}

// ---- Damaged GIFs and WebPs ----

Status prepared_status(const Bytes& file) {
    FileHandle stream(std::tmpfile());
    std::fwrite(file.data(), 1, file.size(), stream.get());
    std::rewind(stream.get());
    PrepareOptions options;
    PreparedPanel panel;
    return prepare_picture_file(stream.get(), options, &panel);
}

// A 1 x 1 GIF whose only LZW data after the clear code is `code`, 3 bits wide as a minimum code
// size of 2 makes it: 4 clears, 5 ends, 6 is the first the table will hold.
Bytes gif_with_code(int code) {
    // clear (4), `code`, end (5): bits from the lowest up.
    const uint32_t bits = 4u | (static_cast<uint32_t>(code) << 3) | (5u << 6);
    // clang-format off
    return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, // 1 x 1, two colours
                 0, 0, 0, 255, 255, 255,                              // black, white
                 ',', 0, 0, 0, 0, 1, 0, 1, 0, 0,                      // the frame, 1 x 1
                 2, 2, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), 0, ';'};
    // clang-format on
}

// Each is refused as damaged, with the library's words (or, for a code the LZW table lacks,
// our own check's), never prepared from what was left:
// a GIF cut inside its pixels, a GIF whose LZW data names a code its table does not hold yet,
// and WebPs (lossless and lossy) cut short.
TEST(Formats, DamagedGifsAndWebpsAreRefused) {
    // The hand-made GIF reads as it should with a code it holds (0, the first colour).
    const Status good = prepared_status(gif_with_code(0));
    EXPECT_TRUE(ok(good)) << status_text(good);
    const Bytes gif = encode_gif({band_indices()}, -1);
    const std::vector<uint8_t> opaque = band_rgba(-1);
    uint8_t* data = nullptr;
    const size_t lossless =
        WebPEncodeLosslessRGBA(opaque.data(), kWidth, kHeight, kWidth * 4, &data);
    const Bytes lossless_webp = webp(lossless, data);
    const size_t lossy = WebPEncodeRGBA(opaque.data(), kWidth, kHeight, kWidth * 4, 95, &data);
    const Bytes lossy_webp = webp(lossy, data);
    struct Case {
        const char* name;
        Bytes file;
        const char* library;
    };
    const Case cases[] = {
        {"a GIF cut inside its pixels", Bytes(gif.begin(), gif.end() - 12), "giflib"},
        {"a GIF naming a code past its table", gif_with_code(7),
         "GIF: its LZW data names a code its table does not hold yet"},
        {"a lossless WebP cut short", Bytes(lossless_webp.begin(), lossless_webp.end() - 8),
         "libwebp"},
        {"a lossy WebP cut short", Bytes(lossy_webp.begin(), lossy_webp.end() - 8), "libwebp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status status = prepared_status(c.file);
        EXPECT_EQ(status.reason, Reason::input_damaged) << status_text(status);
        EXPECT_NE(status_text(status).find(c.library), std::string::npos) << status_text(status);
    }
}

} // namespace
