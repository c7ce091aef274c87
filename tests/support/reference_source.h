// The generated text for a picture, built the plain way: one classification and one formatted
// write per byte. The converter's fast writer must match it byte for byte.
#pragma once

#include <string>

#include "bmp_builder.h"

std::string reference_grey_source(const Picture& picture, const std::string& comment_path);

// The Grey_2BPP array of a picture: rows from the top, four pixels a byte, leftmost highest.
std::vector<uint8_t> reference_grey_bytes(const Picture& picture);

// The values of the Grey_2BPP array in a generated text, in order.
std::vector<uint8_t> array_values(const std::string& source);
