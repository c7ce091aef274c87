/*
 * Parses the generated C text of a 2-bits-per-pixel grey array back into a plane, strictly line by
 * line, and stops at the first deviation with its line number counted from 1. The text is split
 * into lines, the six head lines are matched and their sizes checked against each other, and then
 * one text line is read per picture row. Because the sizes agree before any row is read, the row
 * loop can rely on them for its counts and its padding mask. The finished plane is what the pixel
 * lookup at the end indexes.
 */
#include "grey_source_reader.h"

#include <cctype>
#include <climits>

namespace {

struct Lines {
    std::vector<std::string> text; // without their line ends
};

// A newline at the very end adds no extra empty line, while one in the middle does: "a\n\nb" gives
// three lines and "a\n" gives one. Empty text gives none.
Lines split_lines(const std::string& text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // One carriage return is dropped, so files with CRLF line ends compare equal to those with
        // LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.text.push_back(line);
        start = end + 1;
    }
    return lines;
}

ReadResult failure(int line, const std::string& error) {
    ReadResult result;
    result.line = line;
    result.error = error;
    return result;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    // compare() clamps the count to the text's length, so a text shorter than the prefix is merely
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A positive decimal below 2^31 filling text[at, end).
bool parse_positive(const std::string& text, size_t at, size_t end, long long* value) {
    // The emptiness test comes first because end - at is unsigned and would wrap. Ten digits at
    // most keep v below 10^10, so it cannot overflow before the range test below.
    if (at >= end || end - at > 10) {
        return false;
    }
    long long v = 0;
    for (size_t i = at; i < end; ++i) {
        // The cast matters: isdigit() is undefined for the negative values a signed char can hold.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        v = v * 10 + (text[i] - '0');
    }
    if (v <= 0 || v > INT32_MAX) {
        return false;
    }
    *value = v;
    return true;
}

// "#define NAME<blanks>(value)" with a positive value.
bool parse_macro(const std::string& line, const std::string& name, long long* value) {
    const std::string head = "#define " + name;
    if (!starts_with(line, head)) {
        return false;
    }
    size_t at = head.size();
    // Demanding a blank here refuses a longer macro name that merely begins with the wanted one.
    if (at >= line.size() || line[at] != ' ') {
        return false;
    }
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    if (at >= line.size() || line[at] != '(' || line.back() != ')') {
        return false;
    }
    return parse_positive(line, at + 1, line.size() - 1, value);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// Every failure returns a fresh result, so a partly filled plane never reaches the caller; ok is
// set only once the whole text has matched.
ReadResult read_grey_source(const std::string& text) {
    const Lines lines = split_lines(text);
    const auto& l = lines.text;
    if (l.empty() || !starts_with(l[0], "//")) {
        return failure(1, "expected the \"//Source image file:\" comment line");
    }
    long long height = 0, width = 0, row_bytes = 0, length = 0;
    if (l.size() < 2 || !parse_macro(l[1], "HEIGHT_PIXELS", &height)) {
        return failure(2, "expected \"#define HEIGHT_PIXELS (n)\" with n above 0");
    }
    if (l.size() < 3 || !parse_macro(l[2], "WIDTH_PIXELS", &width)) {
        return failure(3, "expected \"#define WIDTH_PIXELS (n)\" with n above 0");
    }
    if (l.size() < 4 || !parse_macro(l[3], "WIDTH_GREY_BYTES", &row_bytes)) {
        return failure(4, "expected \"#define WIDTH_GREY_BYTES (n)\" with n above 0");
    }
    // Four pixels share a byte, rounded up: a width of 10 needs (10 + 3) / 4 = 3 bytes.
    if (row_bytes != (width + 3) / 4) {
        return failure(4, "WIDTH_GREY_BYTES is " + std::to_string(row_bytes) +
                              ", but WIDTH_PIXELS " + std::to_string(width) + " needs " +
                              std::to_string((width + 3) / 4));
    }
    if (l.size() < 5 || !l[4].empty()) {
        return failure(5, "expected an empty line");
    }
    const std::string head = "const unsigned char Grey_2BPP[";
    const std::string tail = "] PROGMEM = ";
    if (l.size() < 6 || !starts_with(l[5], head)) {
        return failure(6, "expected \"const unsigned char Grey_2BPP[n] PROGMEM =\"");
    }
    std::string declaration = l[5];
    if (declaration.back() != ' ') {
        declaration += ' '; // an editor may have stripped the trailing blank
    }
    // The comparison runs to the end of the line, so anything after the tail is refused, and the
    // digits must fill the brackets exactly.
    const size_t close = declaration.find(']');
    if (close == std::string::npos || declaration.compare(close, std::string::npos, tail) != 0 ||
        !parse_positive(declaration, head.size(), close, &length)) {
        return failure(6, "expected \"const unsigned char Grey_2BPP[n] PROGMEM =\"");
    }
    // The product stays below 2^60, as row_bytes is at most 2^29 and height is below 2^31.
    if (length != row_bytes * height) {
        return failure(6, "the array length is " + std::to_string(length) +
                              ", but WIDTH_GREY_BYTES * HEIGHT_PIXELS is " +
                              std::to_string(row_bytes * height));
    }

    ReadResult result;
    GreyPlane& plane = result.plane;
    plane.width = static_cast<int32_t>(width);
    plane.height = static_cast<int32_t>(height);
    plane.row_bytes = static_cast<int32_t>(row_bytes);
    // Only as much as the lines can hold: a huge declared size in a small file fails below.
    plane.bytes.reserve(static_cast<size_t>(length) < text.size() ? static_cast<size_t>(length)
                                                                  : text.size());

    // Padding: the low bit pairs of each row's last byte that hold no pixel must be 0.
    const int used_pairs = static_cast<int>(width - 4 * (row_bytes - 1));
    // For width 10 and 3 row bytes, 2 pairs of the last byte are used and the mask is 0x0F; for
    // width 12 all 4 are used and the mask is 0.
    const uint8_t padding_mask = static_cast<uint8_t>(0xFF >> (2 * used_pairs));
    for (long long row = 0; row < height; ++row) {
        const size_t index = 6 + static_cast<size_t>(row);
        const int number = static_cast<int>(index) + 1;
        if (index >= l.size()) {
            return failure(number, "the array ends after " + std::to_string(plane.bytes.size()) +
                                       " of " + std::to_string(length) + " bytes");
        }
        const std::string& line = l[index];
        // The opening brace sits on the first row's line; both forms are three characters wide.
        const std::string indent = row == 0 ? "  {" : "   ";
        if (!starts_with(line, indent)) {
            return failure(number, row == 0 ? "expected the row to start with \"  {\""
                                            : "expected the row to start with three blanks");
        }
        const bool last = row + 1 == height;
        size_t at = indent.size();
        for (long long i = 0; i < row_bytes; ++i) {
            // Here at never exceeds line.size(), which compare() would answer with an exception.
            // The length test must precede the indexing. A third hex digit, as in 0x123, is
            // reported as a bad value, not as a missing comma.
            if (line.compare(at, 2, "0x") != 0 || at + 4 > line.size() ||
                hex_digit(line[at + 2]) < 0 || hex_digit(line[at + 3]) < 0 ||
                (at + 4 < line.size() && hex_digit(line[at + 4]) >= 0)) {
                return failure(number, "value " + std::to_string(i + 1) +
                                           " of the row is not a byte written as 0xHH");
            }
            const uint8_t byte =
                static_cast<uint8_t>(hex_digit(line[at + 2]) * 16 + hex_digit(line[at + 3]));
            at += 4;
            for (int pair = 0; pair < 4; ++pair) {
                // All four pairs are tested, padding included, so a padding pair of 2 is reported
                // here and not by the padding check below.
                if (((byte >> (2 * pair)) & 3) == 2) {
                    return failure(number, "value " + std::to_string(i + 1) +
                                               " of the row holds level code 2");
                }
            }
            if (i + 1 == row_bytes && (byte & padding_mask) != 0) {
                return failure(number,
                               "the row's last byte has pixels past WIDTH_PIXELS that are not 0");
            }
            plane.bytes.push_back(byte);
            const bool row_end = i + 1 == row_bytes;
            // The comma after a row's last value belongs to the line-end check below.
            if (!row_end) {
                if (at >= line.size() || line[at] != ',') {
                    return failure(number, "the row holds " + std::to_string(i + 1) +
                                               " values, WIDTH_GREY_BYTES is " +
                                               std::to_string(row_bytes));
                }
                ++at;
            }
        }
        const std::string end = last ? "};" : ",";
        // Comparing to the end of the line also refuses surplus values and trailing blanks.
        if (line.compare(at, std::string::npos, end) != 0) {
            return failure(
                number,
                last ? "expected \"};\" after the row's " + std::to_string(row_bytes) + " values"
                     : "expected \",\" after the row's " + std::to_string(row_bytes) + " values");
        }
    }
    // Empty lines may follow the array, but a line holding even one blank is refused.
    for (size_t index = 6 + static_cast<size_t>(height); index < l.size(); ++index) {
        if (!l[index].empty()) {
            return failure(static_cast<int>(index) + 1, "text after the end of the array");
        }
    }
    result.ok = true;
    return result;
}

// The coordinates are not checked, so x and y must lie inside the plane. The leftmost pixel is in
// the top bit pair: x = 5 reads byte 1 of its row, shifted right by 4.
uint8_t plane_code(const GreyPlane& plane, int32_t x, int32_t y) {
    const uint8_t byte = plane.bytes[static_cast<size_t>(y) * plane.row_bytes + x / 4];
    return static_cast<uint8_t>((byte >> (6 - 2 * (x % 4))) & 3);
}
