// Runs the loader and the writer on in-memory files for the unit tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bmp_loader.h"

struct Loaded {
    BITMAPINFOHEADER info{};
    std::optional<PixelBuffer> pixels;
};

Loaded load_bytes(const std::vector<uint8_t>& file_bytes);

// The text the writer produces for a loaded picture; "" if the writer reported an error.
std::string write_to_text(const Loaded& loaded, const char* source_path);
