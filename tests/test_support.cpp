/*
 * Passes pictures through temporary files, because the loader and the writer work on C streams:
 * bytes are written, rewound and loaded, and generated text is rewound and read back.
 */
#include "test_support.h"

#include <cstdio>

#include "file_handle.h"
#include "grey_writer.h"

Loaded load_bytes(const std::vector<uint8_t>& file_bytes) {
    Loaded loaded;
    FileHandle file(std::tmpfile());
    if (!file) {
        return loaded;
    }
    if (!file_bytes.empty()) {
        std::fwrite(file_bytes.data(), 1, file_bytes.size(), file.get());
    }
    // Loading starts at the stream's position, which is the end of the bytes just written until it
    // is rewound.
    std::rewind(file.get());
    loaded.pixels = load_bmp_stream(file.get(), &loaded.info);
    return loaded;
}

std::string write_to_text(const Loaded& loaded, const char* source_path) {
    FileHandle file(std::tmpfile());
    if (!file || !loaded.pixels ||
        write_grey_source(file.get(), source_path, loaded.info, *loaded.pixels) != 0) {
        return "";
    }
    std::string text;
    std::rewind(file.get());
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        text.append(block, n);
    }
    return text;
}
