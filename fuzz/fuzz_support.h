// What both fuzz targets need: a failed expectation that stops the fuzzer with a reproducer,
// and the converter's text for a checked picture, written into memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "grey_source.h"

namespace bmp2grey {

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz expectation failed: %s\n", what);
        std::abort();
    }
}

inline std::string generated_text(const GreyGeometry& geometry, const PixelBuffer& pixels) {
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    require(out != nullptr, "open_memstream");
    const Status status = write_grey_source(out, "fuzz.bmp", geometry, pixels);
    std::fclose(out);
    require(ok(status), "write failed");
    std::string result(text, length);
    std::free(text);
    return result;
}

} // namespace bmp2grey
