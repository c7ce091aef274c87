// WebP through libwebp, held whole (its simple decoder gives no rows), where the build has it.
#include <vector>

#include "decoders.h"

#ifdef BMP2GREY_HAVE_WEBP
#include <webp/decode.h>
#endif

namespace bmp2grey {

Status prepare_webp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
#ifdef BMP2GREY_HAVE_WEBP
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        bytes.insert(bytes.end(), block, block + n);
    }
    if (std::ferror(file)) {
        return errno_failure(Reason::input_read_failed);
    }
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
        return damaged("libwebp", "not a WebP bitstream it can read");
    }
    PictureInfo info;
    info.width = static_cast<uint32_t>(features.width);
    info.height = static_cast<uint32_t>(features.height);
    info.has_alpha = features.has_alpha != 0;
    if (uint64_t{info.width} * info.height > options.largest_pixels) {
        return failure(Reason::picture_too_large, info.width, info.height);
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(info.width) * info.height * 4);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), rgba.data(), rgba.size(),
                            static_cast<int>(info.width) * 4)) {
        return damaged("libwebp", features.has_animation ? "an animated WebP" : "decoding failed");
    }
    return prepare_whole_rgba(rgba.data(), info, options, panel);
#else
    (void)file;
    (void)options;
    (void)panel;
    return format_not_built("WebP");
#endif
}

} // namespace bmp2grey
