// libFuzzer target: arbitrary bytes as the input file, through the tool's own load, check and
// writer. An accepted picture's text must pass the strict reader, and every value in it must
// be the plain (non-vector) packing of the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "fuzz_support.h"
#include "grey_pack.h"
#include "grey_source.h"
#include "grey_source_reader.h"
#include "picture_check.h"

using namespace bmp2grey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0; // fmemopen refuses an empty buffer; an empty file fails the load anyway
    }
    FileHandle in(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!in) {
        return 0;
    }
    BmpInfoHeader info{};
    PixelBuffer pixels;
    const Status loaded = load_bmp_stream(in.get(), &info, &pixels);
    in.reset();
    if (!ok(loaded)) {
        return 0;
    }
    GreyGeometry g{};
    if (!ok(check_picture(info, pixels.size, &g))) {
        return 0;
    }
    const std::string text = generated_text(g, pixels);
    require(text.rfind("//Source image file: \"fuzz.bmp\"\n", 0) == 0, "comment line");
    GreyPlane plane;
    require(ok(read_grey_source(text, &plane)), "the strict reader refuses the text");
    require(plane.width == static_cast<int32_t>(g.width) &&
                plane.height == static_cast<int32_t>(g.height) &&
                plane.row_bytes == static_cast<int32_t>(g.row_bytes),
            "sizes");
    std::vector<uint8_t> row(g.row_bytes);
    for (uint32_t r = 0; r < g.height; ++r) {
        const uint32_t stored = g.top_down ? r : g.height - 1 - r;
        pack_grey_portable(pixels.bytes.get() + g.stride * stored, g.width, row.data());
        for (uint32_t i = 0; i < g.row_bytes; ++i) {
            require(plane.bytes[static_cast<size_t>(r) * g.row_bytes + i] == row[i],
                    "a value differs from the plain packing of its pixels");
        }
    }
    return 0;
}
