/*
 * Passes data through temporary files, because the loader and the writer work on open streams. A
 * loaded result can go straight to the text function, which checks it again before writing.
 */
#include "memory_io.h"

#include <cstdio>

#include "grey_source.h"

using namespace bmp2grey;

Loaded load_bytes(const std::vector<uint8_t>& file_bytes) {
    Loaded loaded;
    FileHandle file(std::tmpfile());
    if (!file) {
        loaded.status = failure(Reason::input_open_failed);
        return loaded;
    }
    if (!file_bytes.empty()) {
        std::fwrite(file_bytes.data(), 1, file_bytes.size(), file.get());
    }
    // Besides returning to the first byte, this is the repositioning C requires between writing
    // and reading one stream.
    std::rewind(file.get());
    loaded.status = load_bmp_stream(file.get(), &loaded.info, &loaded.pixels);
    return loaded;
}

std::string write_to_text(const Loaded& loaded, const char* source_path) {
    GreyGeometry geometry{};
    // The check also fills in the geometry that the writer needs, so it must run first.
    if (!ok(loaded.status) || !ok(check_picture(loaded.info, loaded.pixels.size, &geometry))) {
        return "";
    }
    FileHandle file(std::tmpfile());
    if (!file || !ok(write_grey_source(file.get(), source_path, geometry, loaded.pixels))) {
        return "";
    }
    std::string text;
    std::rewind(file.get());
    char block[4096];
    // The last block is usually short, so only the n bytes read are appended.
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        text.append(block, n);
    }
    return text;
}
