/*
 * Checks a generated C array line by line and turns it back into packed pixel bytes. The text is
 * cut into lines, then the header, declaration, rows and trailer are read in that order, each
 * stage relying on what the one before has confirmed: the macros fix the array's length, and both
 * fix the rows. The first stage to fail ends the reading, and its result, with a line number and a
 * message, is returned as it is. The lines are views into the caller's text, which must stay alive
 * during the call, while the result owns its bytes.
 */
#include "grey_source_reader.h"

namespace {

using Lines = std::vector<std::string_view>; // without their line ends

// The generated text, line by line: the comment, three macros, an empty line, the
// declaration, then one line per row of the array.
constexpr size_t kMacroLines = 4; // the comment and the three macros
// These are indexes into Lines and count from 0, while the comments on the readers and the
// reported line numbers count from 1.
constexpr size_t kBlankLine = 4;
constexpr size_t kDeclarationLine = 5;
constexpr size_t kFirstRowLine = 6;

// A line end closes a line and does not open another: "a\n" gives one line and "a\n\n" two. An
// empty text gives none, so the readers check the count before they index.
Lines split_lines(std::string_view text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // The last line may lack its line end; `start` then passes the size and the loop
            // stops.
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

ReadResult failure(size_t line_index, std::string error) {
    ReadResult result;
    result.line = static_cast<int>(line_index) + 1;
    result.error = std::move(error);
    return result;
}

// For the stages that only check; the plane in this result stays empty.
ReadResult success() {
    ReadResult result;
    result.ok = true;
    return result;
}

// substr shortens itself to what is there, so a text shorter than the prefix compares unequal and
// is not read past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A positive decimal below 2^31, the whole of `digits`.
bool parse_positive(std::string_view digits, long long* value) {
    // Ten digits are enough for 2147483647 and keep `v` far from overflow, so the range can be
    // tested once, after the loop. Leading zeros count towards the ten.
    if (digits.empty() || digits.size() > 10) {
        return false;
    }
    long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    if (v <= 0 || v > INT32_MAX) {
        return false;
    }
    *value = v;
    return true;
}

// "#define NAME<blanks>(value)" with a positive value.
bool parse_macro(std::string_view line, std::string_view name, long long* value) {
    if (!starts_with(line, "#define ") || !starts_with(line.substr(8), name)) {
        return false;
    }
    std::string_view rest = line.substr(8 + name.size());
    // The blank is required so that a longer name that begins with this one is not taken for it.
    if (rest.empty() || rest.front() != ' ') {
        return false;
    }
    rest.remove_prefix(rest.find_first_not_of(' ') == std::string_view::npos
                           ? rest.size()
                           : rest.find_first_not_of(' '));
    // The size test keeps front and back off an empty view, and stops a text of one character from
    // being taken as a pair. "()" gets past here and is refused by parse_positive as empty.
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') {
        return false;
    }
    return parse_positive(rest.substr(1, rest.size() - 2), value);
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

// What the macros say, once they agree with each other.
struct Sizes {
    long long height = 0;
    long long width = 0;
    long long row_bytes = 0;
};

// Lines 1-5: the comment, HEIGHT_PIXELS, WIDTH_PIXELS, WIDTH_GREY_BYTES, an empty line.
ReadResult read_header(const Lines& lines, Sizes* sizes) {
    if (lines.empty() || !starts_with(lines[0], "//")) {
        return failure(0, "expected the \"//Source image file:\" comment line");
    }
    struct Macro {
        const char* name;
        long long* value;
    };
    // The order is that of the lines in the text, and each entry points at the field its value
    // goes to, so the same macros in another order are refused.
    const Macro macros[] = {{"HEIGHT_PIXELS", &sizes->height},
                            {"WIDTH_PIXELS", &sizes->width},
                            {"WIDTH_GREY_BYTES", &sizes->row_bytes}};
    for (size_t i = 1; i < kMacroLines; ++i) {
        const Macro& m = macros[i - 1];
        if (lines.size() <= i || !parse_macro(lines[i], m.name, m.value)) {
            return failure(i,
                           std::string("expected \"#define ") + m.name + " (n)\" with n above 0");
        }
    }
    // Four pixels to a byte, rounded up: a width of 10 needs (10 + 3) / 4 = 3 bytes. As the width
    // is at least 1, so is this.
    const long long needed = (sizes->width + 3) / 4;
    if (sizes->row_bytes != needed) {
        return failure(3, "WIDTH_GREY_BYTES is " + std::to_string(sizes->row_bytes) +
                              ", but WIDTH_PIXELS " + std::to_string(sizes->width) + " needs " +
                              std::to_string(needed));
    }
    if (lines.size() <= kBlankLine || !lines[kBlankLine].empty()) {
        return failure(kBlankLine, "expected an empty line");
    }
    return success();
}

// Line 6: "const unsigned char Grey_2BPP[n] PROGMEM = ", n the macros' product.
ReadResult read_declaration(const Lines& lines, const Sizes& sizes) {
    constexpr std::string_view head = "const unsigned char Grey_2BPP[";
    constexpr std::string_view tail = "] PROGMEM =";
    const std::string expected = "expected \"const unsigned char Grey_2BPP[n] PROGMEM =\"";
    if (lines.size() <= kDeclarationLine || !starts_with(lines[kDeclarationLine], head)) {
        return failure(kDeclarationLine, expected);
    }
    std::string_view declaration = lines[kDeclarationLine];
    if (declaration.back() == ' ') {
        declaration.remove_suffix(1); // the blank after "=" an editor may have stripped
    }
    const size_t close = declaration.find(']');
    long long length = 0;
    // npos is tested first because substr would throw on it. The head holds no "]", so the one
    // found lies at or after the head's end and the digits' length cannot go negative.
    if (close == std::string_view::npos || declaration.substr(close) != tail ||
        !parse_positive(declaration.substr(head.size(), close - head.size()), &length)) {
        return failure(kDeclarationLine, expected);
    }
    // parse_positive holds `length` below 2^31, so this match also bounds the product that
    // read_rows works with.
    if (length != sizes.row_bytes * sizes.height) {
        return failure(kDeclarationLine, "the array length is " + std::to_string(length) +
                                             ", but WIDTH_GREY_BYTES * HEIGHT_PIXELS is " +
                                             std::to_string(sizes.row_bytes * sizes.height));
    }
    return success();
}

// One line per row: "  {" or three blanks, WIDTH_GREY_BYTES values "0xHH" joined by ",",
// then "," or, on the last row, "};". No level code 2; zero pairs past the last pixel.
ReadResult read_rows(const Lines& lines, const Sizes& sizes, size_t text_bytes) {
    ReadResult result;
    GreyPlane& plane = result.plane;
    plane.width = static_cast<int32_t>(sizes.width);
    plane.height = static_cast<int32_t>(sizes.height);
    plane.row_bytes = static_cast<int32_t>(sizes.row_bytes);
    const long long length = sizes.row_bytes * sizes.height;
    // Only as much as the text can hold: a huge declared size in a small file fails below.
    plane.bytes.reserve(static_cast<size_t>(length) < text_bytes ? static_cast<size_t>(length)
                                                                 : text_bytes);

    // The pairs of a row's last byte that hold no pixel.
    const int used_pairs = static_cast<int>(sizes.width - 4 * (sizes.row_bytes - 1));
    // Pixels fill a byte from its top bits down. For a width of 10 in 3 bytes, 2 pairs of the last
    // byte are used and the mask is 0xFF >> 4 = 0x0F; with all 4 used it is 0 and nothing is
    // checked.
    const uint8_t padding_mask = static_cast<uint8_t>(0xFF >> (2 * used_pairs));
    for (long long row = 0; row < sizes.height; ++row) {
        const size_t index = kFirstRowLine + static_cast<size_t>(row);
        if (index >= lines.size()) {
            return failure(index, "the array ends after " + std::to_string(plane.bytes.size()) +
                                      " of " + std::to_string(length) + " bytes");
        }
        std::string_view line = lines[index];
        const std::string_view indent = row == 0 ? "  {" : "   ";
        if (!starts_with(line, indent)) {
            return failure(index, row == 0 ? "expected the row to start with \"  {\""
                                           : "expected the row to start with three blanks");
        }
        line.remove_prefix(indent.size());
        for (long long i = 0; i < sizes.row_bytes; ++i) {
            // Named only when it is wrong: building the text for every value would cost more
            // than reading it.
            auto value_name = [i] { return "value " + std::to_string(i + 1) + " of the row"; };
            // The length is tested before the characters are indexed. The fifth character is
            // looked at so that "0x123" is refused here and not read as 0x12 with text left over.
            if (line.size() < 4 || !starts_with(line, "0x") || hex_digit(line[2]) < 0 ||
                hex_digit(line[3]) < 0 || (line.size() > 4 && hex_digit(line[4]) >= 0)) {
                return failure(index, value_name() + " is not a byte written as 0xHH");
            }
            const uint8_t byte = static_cast<uint8_t>(hex_digit(line[2]) * 16 + hex_digit(line[3]));
            line.remove_prefix(4);
            for (int pair = 0; pair < 4; ++pair) {
                // The pairs are tried from the lowest bits up: 0x80 is refused at the last one,
                // while 0xC0 passes with code 3.
                if (((byte >> (2 * pair)) & 3) == 2) {
                    return failure(index, value_name() + " holds level code 2");
                }
            }
            const bool row_end = i + 1 == sizes.row_bytes;
            if (row_end && (byte & padding_mask) != 0) {
                return failure(index,
                               "the row's last byte has pixels past WIDTH_PIXELS that are not 0");
            }
            // Stored only once it has passed the checks, so the count in the message about an
            // early end is that of the bytes read.
            plane.bytes.push_back(byte);
            if (!row_end) {
                if (line.empty() || line.front() != ',') {
                    return failure(index, "the row holds " + std::to_string(i + 1) +
                                              " values, WIDTH_GREY_BYTES is " +
                                              std::to_string(sizes.row_bytes));
                }
                line.remove_prefix(1);
            }
        }
        const bool last = row + 1 == sizes.height;
        // This also catches a row with too many values, since ",0x00," is then left over where a
        // lone comma is due.
        if (line != (last ? "};" : ",")) {
            return failure(index, std::string("expected \"") + (last ? "};" : ",") +
                                      "\" after the row's " + std::to_string(sizes.row_bytes) +
                                      " values");
        }
    }
    result.ok = true;
    return result;
}

// Nothing but empty lines after the array.
ReadResult read_trailer(const Lines& lines, size_t first) {
    // read_rows has confirmed that the rows exist, so `first` is at most the number of lines. A
    // line of blanks is not empty and is refused.
    for (size_t index = first; index < lines.size(); ++index) {
        if (!lines[index].empty()) {
            return failure(index, "text after the end of the array");
        }
    }
    return success();
}

} // namespace

ReadResult read_grey_source(std::string_view text) {
    const Lines lines = split_lines(text);
    Sizes sizes;
    ReadResult header = read_header(lines, &sizes);
    if (!header.ok) {
        return header;
    }
    ReadResult declaration = read_declaration(lines, sizes);
    if (!declaration.ok) {
        return declaration;
    }
    ReadResult rows = read_rows(lines, sizes, text.size());
    if (!rows.ok) {
        return rows;
    }
    ReadResult trailer = read_trailer(lines, kFirstRowLine + static_cast<size_t>(sizes.height));
    if (!trailer.ok) {
        return trailer;
    }
    // The result of the rows is returned and not the trailer's, as it alone carries the plane.
    return rows;
}

// The leftmost pixel sits in the top two bits: x = 5 is in byte 1 of its row, shifted down by 6 -
// 2 * 1 = 4. Nothing is checked here, so x and y must lie inside the plane.
uint8_t plane_code(const GreyPlane& plane, int32_t x, int32_t y) {
    const uint8_t byte = plane.bytes[static_cast<size_t>(y) * plane.row_bytes + x / 4];
    return static_cast<uint8_t>((byte >> (6 - 2 * (x % 4))) & 3);
}
