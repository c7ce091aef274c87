// What a file's name says it holds, by its extension, so that a program asked to write one
// format under the name of another can say so instead of writing a file its name denies.
#pragma once

#include <string>

namespace bmp2grey {

// "BMP", "PNG", "JPEG", "GIF", "WebP", "TIFF", "C source" or "C header" for a name ending in
// one of their extensions (in any case), or null for any other name.
const char* format_of_name(const std::string& name);

} // namespace bmp2grey
