#include "c_name.h"

#include <algorithm>
#include <iterator>

namespace bmp2grey {

namespace {

// Words a picture's array cannot be called (taken_words.txt, compiled in as a list of
// strings): the keywords of C and C++, the names the C library's headers declare (a picture
// named time.bmp would otherwise give an array `time` that no source including <time.h>
// compiles beside), the entry point, and the names the header and data unit define or use.
const char* const kTakenWords[] = {
#include "taken_words.inc"
};

bool is_taken(const std::string& name) {
    return std::any_of(std::begin(kTakenWords), std::end(kTakenWords),
                       [&](const char* word) { return name == word; });
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string c_name_for_picture(const std::string& file_name) {
    const size_t slash = file_name.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem.erase(dot);
    }
    return c_name_from_text(stem);
}

std::string c_name_from_text(const std::string& text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (is_letter(c) || is_digit(c)) {
            if (gap && !name.empty()) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (name.empty()) {
        return "picture";
    }
    if (is_digit(name[0])) {
        name = "picture_" + name;
    }
    if (is_taken(name)) {
        name += "_picture";
    }
    return name;
}

std::string c_name_problem(const std::string& name) {
    if (name.empty()) {
        return "it is empty";
    }
    if (!is_letter(name[0])) {
        return "it must start with a letter";
    }
    for (char c : name) {
        if (!is_letter(c) && !is_digit(c) && c != '_') {
            return "it may hold only ASCII letters, digits and _";
        }
    }
    if (name.find("__") != std::string::npos) {
        return "a name with __ is kept for the compiler";
    }
    if (is_taken(name)) {
        return "it is a C or C++ keyword, a name the C library declares or a name the generated "
               "files use";
    }
    return "";
}

} // namespace bmp2grey
