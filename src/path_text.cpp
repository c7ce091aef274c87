/*
 * Turns platform paths into 8-bit strings; the form for comments starts from the console form, so
 * both narrow wide text alike.
 */
#include "path_text.h"

std::string narrow_utf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (char16_t unit : units) {
        text.push_back(unit <= 0xFF ? static_cast<char>(static_cast<unsigned char>(unit)) : '?');
    }
    return text;
}

std::string path_text(const PathChar* path) {
#ifdef _WIN32
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");
    // The view's length is found by scanning, so the path must end in a null.
    return narrow_utf16(reinterpret_cast<const char16_t*>(path));
#else
    return std::string(path);
#endif
}

std::string comment_path_text(const PathChar* path) {
    std::string text = path_text(path);
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = '?';
        }
    }
    return text;
}
