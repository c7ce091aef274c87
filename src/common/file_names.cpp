/*
 * Looks up the text after a name's last dot, lowercased, in a fixed table and returns a string
 * literal that callers must not free.
 */
#include "file_names.h"

namespace bmp2grey {

const char* format_of_name(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: "a.b/c" has its dot at 1 and slash at
    // 3, so no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return nullptr;
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        // Only A to Z change, whatever the locale; other bytes stay as they are.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    static const char* const kFormats[][2] = {
        {"bmp", "BMP"},   {"png", "PNG"},  {"jpg", "JPEG"},  {"jpeg", "JPEG"},  {"gif", "GIF"},
        {"webp", "WebP"}, {"tif", "TIFF"}, {"tiff", "TIFF"}, {"c", "C source"}, {"h", "C header"},
    };
    for (const auto& format : kFormats) {
        if (extension == format[0]) {
            return format[1];
        }
    }
    return nullptr;
}

} // namespace bmp2grey
