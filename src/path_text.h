// How paths become 8-bit text on the console and in the generated file.
#pragma once

#include <string>
#include <string_view>

// A path as the platform hands it over: wide (UTF-16) text on Windows, bytes elsewhere.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// Narrows UTF-16 one unit at a time: units 0x0000-0x00FF become the byte of the same value,
// every other unit becomes "?". A character outside the BMP (a surrogate pair) is two "?".
std::string narrow_utf16(std::u16string_view units);

// The path as printed on the console: bytes unchanged, wide text narrowed as above.
std::string path_text(const PathChar* path);

// The path as written into the generated "//" comment: as on the console, with carriage
// returns and line feeds replaced by "?" so that no file name can end the comment.
std::string comment_path_text(const PathChar* path);
