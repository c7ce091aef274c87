// libFuzzer target: arbitrary text into the preview's strict reader. No input may crash it or
// read out of bounds, and a text it accepts, rewritten by the converter's own writer from the
// plane it gave, must read back as the very same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "grey_source.h"
#include "grey_source_reader.h"
#include "picture_check.h"
#include "status.h"

using namespace bmp2grey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GreyPlane plane;
    const Status read =
        read_grey_source(std::string_view(reinterpret_cast<const char*>(data), size), &plane);
    if (!ok(read)) {
        require(read.line >= 1 && subject_of(read.reason) == Subject::input &&
                    !status_text(read).empty(),
                "a refusal names its line and reason");
        return 0;
    }
    require(plane.bytes.size() == static_cast<size_t>(plane.row_bytes) * plane.height, "size");

    // The plane as a bottom-up 24-bit picture, then through the check and the writer.
    BmpInfoHeader info{};
    info.biWidth = plane.width;
    info.biHeight = plane.height;
    info.biBitCount = 24;
    const uint64_t stride = stored_row_bytes(static_cast<uint64_t>(plane.width), 24);
    PixelBuffer pixels;
    pixels.size = stride * static_cast<uint64_t>(plane.height);
    pixels.bytes.reset(static_cast<uint8_t*>(std::calloc(pixels.size + 1, 1)));
    require(pixels.bytes != nullptr, "memory");
    for (int32_t y = 0; y < plane.height; ++y) {
        uint8_t* row = pixels.bytes.get() + stride * static_cast<uint64_t>(plane.height - 1 - y);
        for (int32_t x = 0; x < plane.width; ++x) {
            // The preview's grey for each code is one the converter sorts back into it.
            const uint8_t grey = preview_grey(plane_code(plane, x, y));
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
        }
    }
    GreyGeometry geometry{};
    require(ok(check_picture(info, pixels.size, &geometry)), "the check refuses the plane");
    GreyPlane again;
    require(ok(read_grey_source(generated_text(geometry, pixels), &again)),
            "the reader refuses the converter's text");
    require(again.bytes == plane.bytes, "the values changed");
    return 0;
}
