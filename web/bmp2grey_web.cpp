// The page's way into the tool: bmp2grey's own run sequence and the preview's own reader,
// compiled to WebAssembly and run on files in emscripten's in-memory file system, so the page
// prints, refuses and writes exactly what the command line does.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grey_source_reader.h"
#include "run.h"

using namespace bmp2grey;

extern "C" {

// Runs `bmp2grey INPUT OUTPUT` in the current folder, with the console going to
// `console_path` and the reason line to `reason_path`. Returns the exit status.
EMSCRIPTEN_KEEPALIVE int web_convert(const char* input, const char* output,
                                     const char* console_path, const char* reason_path) {
    if (!std::freopen(console_path, "w", stdout) || !std::freopen(reason_path, "w", stderr)) {
        return -1;
    }
    std::string program = "bmp2grey", input_name = input, output_name = output;
    char* argv[] = {program.data(), input_name.data(), output_name.data(), nullptr};
    const int status = run_bmp2grey(3, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// The preview of a generated source: width * height greys (255, 128, 0), rows from the top,
// in a block the caller releases with free(); null when the reader refuses the source.
EMSCRIPTEN_KEEPALIVE uint8_t* web_preview(const char* source_path, int32_t* width,
                                          int32_t* height) {
    std::FILE* file = std::fopen(source_path, "rb");
    if (!file) {
        return nullptr;
    }
    std::string text;
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        text.append(block, n);
    }
    std::fclose(file);
    GreyPlane plane;
    if (!ok(read_grey_source(text, &plane))) {
        return nullptr;
    }
    const size_t pixels = static_cast<size_t>(plane.width) * plane.height;
    auto* greys = static_cast<uint8_t*>(std::malloc(pixels ? pixels : 1));
    if (!greys) {
        return nullptr;
    }
    for (int32_t y = 0; y < plane.height; ++y) {
        for (int32_t x = 0; x < plane.width; ++x) {
            greys[static_cast<size_t>(y) * plane.width + x] = kPreviewGrey[plane_code(plane, x, y)];
        }
    }
    *width = plane.width;
    *height = plane.height;
    return greys;
}

} // extern "C"
