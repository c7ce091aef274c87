// Runs the loader, the check and the writer on in-memory files for the unit tests.
#pragma once

#include <string>
#include <vector>

#include "bmp_file.h"
#include "picture_check.h"
#include "status.h"

struct Loaded {
    bmp2grey::BmpInfoHeader info{};
    bmp2grey::PixelBuffer pixels;
    bmp2grey::Status status; // the load's
};

Loaded load_bytes(const std::vector<uint8_t>& file_bytes);

// The text the writer produces for a loaded picture that passes the check; "" if the load or
// the check failed.
std::string write_to_text(const Loaded& loaded, const char* source_path);
