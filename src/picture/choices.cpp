/*
 * Answers questions about option words by scanning one constant table from the top, so the table's
 * order settles which match wins and how words are listed.
 */
#include "choices.h"

#include <cstring>

namespace bmp2grey {

namespace {

const Choice kChoices[] = {
#include "choices.inc"
};

} // namespace

bool choice_value(const std::string& option, const std::string& word, int* value) {
    for (const Choice& c : kChoices) {
        if (option == c.option && word == c.word) {
            *value = c.value;
            return true;
        }
    }
    // `*value` is left untouched here.
    return false;
}

bool choice_has_value(const std::string& option, int value) {
    for (const Choice& c : kChoices) {
        if (option == c.option && value == c.value) {
            return true;
        }
    }
    return false;
}

std::string choice_words(const std::string& option, const char* between) {
    std::string words;
    for (const Choice& c : kChoices) {
        if (option == c.option && std::strcmp(c.label, "-") != 0) {
            // No separator goes before the first word: a, b with "|" give "a|b", and an unknown
            // option gives an empty string.
            words += (words.empty() ? "" : between) + std::string(c.word);
        }
    }
    return words;
}

} // namespace bmp2grey
