#include "c_name.h"

#include <algorithm>
#include <iterator>

namespace bmp2grey {

namespace {

// Words a picture's array cannot be called (taken_words.txt, compiled in): the keywords of C
// and C++, the names the C library's headers declare (a picture named time.bmp would
// otherwise give an array `time` that no source including <time.h> compiles beside), the
// entry point, and the names the header and data unit define or use; each with its group,
// which says what it is.
struct TakenWord {
    const char* word;
    int group;
};

const char* const kTakenGroups[] = {
#include "taken_groups.inc"
};

const TakenWord kTakenWords[] = {
#include "taken_words.inc"
};

// What `name` is among the taken words, or null.
const char* taken_group(const std::string& name) {
    const auto found = std::find_if(std::begin(kTakenWords), std::end(kTakenWords),
                                    [&](const TakenWord& taken) { return name == taken.word; });
    return found == std::end(kTakenWords) ? nullptr : kTakenGroups[found->group];
}

bool is_taken(const std::string& name) {
    return taken_group(name) != nullptr;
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
    std::string problem;
    const auto odd = std::find_if(name.begin(), name.end(),
                                  [](char c) { return !is_letter(c) && !is_digit(c) && c != '_'; });
    if (name.empty()) {
        return "it is empty";
    } else if (is_digit(name[0])) {
        problem = "it starts with a digit, and a C name starts with a letter";
    } else if (!is_letter(name[0])) {
        problem =
            "it starts with " + name.substr(0, 1) + ", and a picture's name starts with a letter";
    } else if (odd != name.end()) {
        const std::string what = *odd == ' '                 ? "a space"
                                 : *odd > ' ' && *odd <= '~' ? std::string(1, *odd)
                                                             : "a character beyond ASCII";
        problem = "it holds " + what + ", and a C name holds only ASCII letters, digits and _";
    } else if (name.find("__") != std::string::npos) {
        problem = "it holds __, which C keeps for the compiler";
    } else if (const char* group = taken_group(name)) {
        problem = std::string("it is ") + group;
    } else {
        return "";
    }
    return problem + "; give another, such as " + c_name_from_text(name);
}

} // namespace bmp2grey
