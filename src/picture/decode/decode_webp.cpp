// WebP through libwebp, held whole (its decoder gives no rows), where the build has it: a
// still picture, or an animation's first frame; its ICC profile honoured.
#include <vector>

#include "colour.h"
#include "decoders.h"
#include "platform.h"

#ifdef BMP2GREY_HAVE_WEBP
#include <webp/decode.h>
#include <webp/demux.h>
#endif

namespace bmp2grey {

#ifdef BMP2GREY_HAVE_WEBP
namespace {

// Frees the demuxer when its unique_ptr goes out of scope, so each early return below needs no
// cleanup of its own.
struct DemuxCloser {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

struct AnimationCloser {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

} // namespace
#endif

Status prepare_webp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
#ifdef BMP2GREY_HAVE_WEBP
    // The file itself is held, as far as its RIFF container says it goes (libwebp ignores
    // what follows), and counted with the rest.
    uint8_t riff[8] = {};
    // The seek back matters: read_whole_stream reads from the current position, and the buffer
    // must begin with these same eight bytes.
    if (std::fread(riff, 1, sizeof riff, file) != sizeof riff || !seek_to(file, 0)) {
        return damaged("libwebp", "not a WebP bitstream it can read");
    }
    // The container's length field is little-endian and leaves out the eight bytes before its
    // payload: 0x24 0x01 0x00 0x00 gives 292, so 300 bytes are read. Summing in 64 bits keeps the
    // largest field from wrapping, and the result is at least 8, so it never becomes the 0 that
    // read_whole_stream takes as no limit.
    const uint64_t riff_bytes = 8 + (uint64_t{riff[4]} | uint64_t{riff[5]} << 8 |
                                     uint64_t{riff[6]} << 16 | uint64_t{riff[7]} << 24);
    std::vector<uint8_t> bytes;
    const Status read =
        read_whole_stream(file, options, riff_bytes, "a WebP file, held whole", &bytes);
    if (!ok(read)) {
        return read;
    }
    PrepareOptions holding = options;
    // Added, not assigned: for a piped picture the count already covers the copy in memory, and
    // this is a second one.
    holding.input_held_bytes += bytes.size();
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
        return damaged("libwebp", "not a WebP bitstream it can read");
    }
    // Only a view: the demuxer and the animation decoder read from `bytes`, which must stay
    // unchanged and outlive both.
    const WebPData data = {bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&data));
    if (!demux) {
        return damaged("libwebp", "its chunks are damaged or cut short");
    }
    PictureInfo info;
    info.width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    info.height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    info.has_alpha = features.has_alpha != 0 || features.has_animation != 0;
    PreparePlan plan;
    // Planned before the pixel buffer is allocated, so a refusal costs no such allocation.
    Status status = plan_whole_picture(holding, "a WebP, held whole", &info, &plan);
    if (!ok(status)) {
        return status;
    }
    ColourTransform colour;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
        status = colour_from_icc(chunk.chunk.bytes, chunk.chunk.size, SampleKind::rgba, &colour);
        // Released before the status is looked at, so a rejected profile does not leak the
        // iterator.
        WebPDemuxReleaseChunkIterator(&chunk);
        if (!ok(status)) {
            return status;
        }
    }
    // The cast comes first so the product is made in size_t: 40000 x 30000 x 4 is 4,800,000,000,
    // past 32 bits.
    std::vector<uint8_t> rgba(static_cast<size_t>(info.width) * info.height * 4);
    if (features.has_animation) {
        // The first frame, composed on the canvas as a viewer shows it before it plays.
        WebPAnimDecoderOptions settings;
        WebPAnimDecoderOptionsInit(&settings);
        settings.color_mode = MODE_RGBA;
        settings.use_threads = 0;
        std::unique_ptr<WebPAnimDecoder, AnimationCloser> decoder(
            WebPAnimDecoderNew(&data, &settings));
        uint8_t* frame = nullptr;
        int timestamp = 0;
        if (!decoder || !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
            return damaged("libwebp", "its first frame cannot be decoded");
        }
        // The frame belongs to the decoder, which is destroyed at the end of this block, so its
        // pixels are copied out.
        std::copy(frame, frame + rgba.size(), rgba.begin());
    } else if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), rgba.data(), rgba.size(),
                                   static_cast<int>(info.width) * 4)) {
        return damaged("libwebp", "decoding failed");
    }
    for (uint32_t y = 0; y < info.height; ++y) {
        uint8_t* row = rgba.data() + static_cast<size_t>(y) * info.width * 4;
        to_srgb(colour, row, info.width, row);
    }
    return prepare_whole_rgba(rgba.data(), info, holding, panel);
#else
    (void)file;
    (void)options;
    (void)panel;
    return format_not_built("WebP");
#endif
}

} // namespace bmp2grey
