// The words bmp2grey-prepare's options take (--fit, --background, --rotate, --dither,
// --palette), from choices.txt, the one table that the parsers, the page and the CMake
// package's checks share.
#pragma once

#include <cstddef>
#include <string>

namespace bmp2grey {

struct Choice {
    const char* option; // "dither"
    const char* word;   // "atkinson"
    int value;          // what it stands for: the enumerator's number, a grey, degrees
    const char* label;  // the page's label; "-" for another spelling, taken but not offered
};

// The word's value under `option`; false when the option takes no such word.
bool choice_value(const std::string& option, const std::string& word, int* value);

// Whether some word of `option` stands for `value` (the page sends values).
bool choice_has_value(const std::string& option, int value);

// The words offered for `option`, joined by `between`: "auto|fs|atkinson|bayer|none|search|crisp".
std::string choice_words(const std::string& option, const char* between);

} // namespace bmp2grey
