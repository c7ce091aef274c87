// libFuzzer target: arbitrary bytes through the preparing program's decoding front (the
// format sniffing, libpng, libjpeg, libwebp, giflib and the BMP reader) and on through the
// resampling and dithering. Nothing may crash, leak or read out of bounds; a picture it
// accepts gives a panel of exactly the asked size holding only the three codes.
#include <cstdint>
#include <cstdio>

#include "decoders.h"
#include "fuzz_support.h"
#include "platform.h"

using namespace bmp2grey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0; // fmemopen refuses an empty buffer
    }
    FileHandle in(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!in) {
        return 0;
    }
    PrepareOptions options;
    options.width = 37;
    options.height = 23;
    options.fit = size % 3 == 0 ? Fit::cover : Fit::contain;
    options.dither = size % 2 == 0 ? Dither::floyd_steinberg : Dither::atkinson;
    // The program's own limits: what it may hold is tied to the input's size, so a small
    // input can never ask for much (run.sh's -rss_limit_mb catches one that does).
    PreparedPanel panel;
    const Status status = prepare_picture_file(in.get(), options, &panel);
    if (!ok(status)) {
        require(!status_text(status).empty(), "a refusal says why");
        return 0;
    }
    require(panel.width == 37 && panel.height == 23 && panel.levels.size() == 37u * 23u, "size");
    for (PanelLevel level : panel.levels) {
        require(level_index(level) < kPanelLevelCount, "a level other than black, grey and white");
    }
    return 0;
}
