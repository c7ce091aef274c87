/*
 * Parses the C text laid down in grey_source.h back into packed rows, and stops at the first
 * departure from it with a reason and a line. The text is first cut into lines, then the header
 * yields the sizes, the declaration is checked against them, the rows are decoded and the rest
 * must be empty. The order matters, since each step relies on sizes and lines the earlier ones
 * accepted. The lines are views into the caller's text, which must stay alive and unchanged during
 * the parse. The loaders gather a file or stream into one string before parsing, and a lookup by
 * pixel reads the resulting plane.
 */
#include "grey_source_reader.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace bmp2grey {

namespace {

using Lines = std::vector<std::string_view>; // without their line ends

// Where each part of the text stands (0-based line indices; see grey_source.h).
constexpr size_t kCommentLine = 0;
constexpr size_t kFirstMacroLine = 1; // HEIGHT_PIXELS, WIDTH_PIXELS, WIDTH_GREY_BYTES follow
constexpr size_t kBlankLine = 4;
constexpr size_t kDeclarationLine = 5;
constexpr size_t kFirstRowLine = 6;

// A line end closes a line and does not open another: "a\n" gives one line, "a\n\n" two, and empty
// text none. One carriage return before the line end is dropped, so CR LF text parses like LF
// text.
Lines split_lines(std::string_view text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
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

// A refusal found on the line with index `line_index`.
Status refused_at(size_t line_index, Reason reason, uint64_t value = 0, uint64_t limit = 0) {
    Status status = failure(reason, value, limit);
    // Indices count from 0, reported lines from 1.
    status.line = line_index + 1;
    return status;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A positive decimal below 2^31, the whole of `digits`.
bool parse_positive(std::string_view digits, long long* value) {
    // INT32_MAX has ten digits, and ten digits cannot overflow the long long below. Leading zeros
    // count towards the ten: "0012" is read as 12.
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
    // Zero is refused too, so later steps can count on at least one row and one pixel. On any
    // refusal `*value` keeps its old content.
    if (v <= 0 || v > INT32_MAX) {
        return false;
    }
    *value = v;
    return true;
}

} // namespace

// Reads "#define NAME (value)" with one or more blanks before the bracket: "#define HEIGHT_PIXELS
// (480)" leaves "(480)" and gives 480. A blank must follow the name directly, so a longer name
// that merely begins with it does not match.
bool parse_macro(std::string_view line, std::string_view name, long long* value) {
    if (!starts_with(line, "#define ") || !starts_with(line.substr(8), name)) {
        return false;
    }
    std::string_view rest = line.substr(8 + name.size());
    if (rest.empty() || rest.front() != ' ') {
        return false;
    }
    const size_t value_start = rest.find_first_not_of(' ');
    // A rest of blanks alone becomes empty, which the size test below refuses before front() and
    // back() are used.
    rest.remove_prefix(value_start == std::string_view::npos ? rest.size() : value_start);
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') {
        return false;
    }
    return parse_positive(rest.substr(1, rest.size() - 2), value);
}

// Takes lower-case digits as well, though the writer produces only upper-case ones. The result is
// -1 for any other character, so callers test the sign before calculating with it.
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

namespace {

// What the macros say, once they agree with each other.
struct Sizes {
    // Wide enough for the arithmetic on accepted sizes: width and height stay below 2^31 and
    // row_bytes is at most 2^29, so row_bytes * height stays below 2^60.
    long long height = 0;
    long long width = 0;
    long long row_bytes = 0;
};

// The comment, HEIGHT_PIXELS, WIDTH_PIXELS, WIDTH_GREY_BYTES and the empty line.
Status read_header(const Lines& lines, Sizes* sizes) {
    if (lines.size() <= kCommentLine || !starts_with(lines[kCommentLine], "//")) {
        return refused_at(kCommentLine, Reason::source_no_comment);
    }
    struct Macro {
        const char* name;
        long long* value;
        Reason missing;
    };
    // Listed in the order the lines must have; each value is parsed straight into `sizes`.
    const Macro macros[] = {
        {"HEIGHT_PIXELS", &sizes->height, Reason::source_no_height_macro},
        {"WIDTH_PIXELS", &sizes->width, Reason::source_no_width_macro},
        {"WIDTH_GREY_BYTES", &sizes->row_bytes, Reason::source_no_row_bytes_macro},
    };
    size_t index = kFirstMacroLine;
    for (const Macro& m : macros) {
        if (lines.size() <= index || !parse_macro(lines[index], m.name, m.value)) {
            return refused_at(index, m.missing);
        }
        ++index;
    }
    // Rounds up to whole bytes: a width of 5 needs (5 + 3) / 4 = 2.
    const long long needed = (sizes->width + 3) / 4;
    if (sizes->row_bytes != needed) {
        // The loop left `index` one past the last macro, so index - 1 names the WIDTH_GREY_BYTES
        // line.
        Status status =
            refused_at(index - 1, Reason::source_row_bytes_wrong,
                       static_cast<uint64_t>(sizes->row_bytes), static_cast<uint64_t>(needed));
        status.from = static_cast<uint64_t>(sizes->width);
        return status;
    }
    if (lines.size() <= kBlankLine || !lines[kBlankLine].empty()) {
        return refused_at(kBlankLine, Reason::source_no_blank_line);
    }
    return Status{};
}

// "const unsigned char Grey_2BPP[n] PROGMEM = ", n the macros' product.
Status read_declaration(const Lines& lines, const Sizes& sizes) {
    constexpr std::string_view head = "const unsigned char Grey_2BPP[";
    constexpr std::string_view tail = "] PROGMEM =";
    if (lines.size() <= kDeclarationLine || !starts_with(lines[kDeclarationLine], head)) {
        return refused_at(kDeclarationLine, Reason::source_no_declaration);
    }
    std::string_view declaration = lines[kDeclarationLine];
    if (declaration.back() == ' ') {
        declaration.remove_suffix(1); // the blank after "=" an editor may have stripped
    }
    const size_t close = declaration.find(']');
    long long length = 0;
    // `head` holds no "]", so `close` lies at or after its end and the subtraction cannot wrap.
    if (close == std::string_view::npos || declaration.substr(close) != tail ||
        !parse_positive(declaration.substr(head.size(), close - head.size()), &length)) {
        return refused_at(kDeclarationLine, Reason::source_no_declaration);
    }
    const long long product = sizes.row_bytes * sizes.height;
    if (length != product) {
        return refused_at(kDeclarationLine, Reason::source_array_length_wrong,
                          static_cast<uint64_t>(length), static_cast<uint64_t>(product));
    }
    return Status{};
}

// One line per row: "  {" or three blanks, WIDTH_GREY_BYTES values "0xHH" joined by ",",
// then "," or, on the last row, "};". No level code 2; zero pairs past the last pixel.
Status read_rows(const Lines& lines, const Sizes& sizes, size_t text_bytes, GreyPlane* plane) {
    // The casts fit because each size was parsed as at most INT32_MAX. The plane is filled as the
    // rows are read, so after a refusal it may hold only part of the picture.
    plane->width = static_cast<int32_t>(sizes.width);
    plane->height = static_cast<int32_t>(sizes.height);
    plane->row_bytes = static_cast<int32_t>(sizes.row_bytes);
    const uint64_t length = static_cast<uint64_t>(sizes.row_bytes * sizes.height);
    const uint64_t row_bytes = static_cast<uint64_t>(sizes.row_bytes);
    // Only as much as the text can hold: a huge declared size in a small file fails below.
    plane->bytes.clear();
    plane->bytes.reserve(length < text_bytes ? static_cast<size_t>(length) : text_bytes);

    // The pairs of a row's last byte that hold no pixel.
    const int used_pairs = static_cast<int>(sizes.width - 4 * (sizes.row_bytes - 1));
    // Width 5 with 2 bytes a row uses one pair of the last byte, so the mask is 0xFF >> 2 = 0x3F.
    // Width 8 uses all four, and 0xFF >> 8 = 0 lets every bit through.
    const uint8_t padding_mask = static_cast<uint8_t>(0xFF >> (2 * used_pairs));
    for (long long row = 0; row < sizes.height; ++row) {
        const size_t index = kFirstRowLine + static_cast<size_t>(row);
        if (index >= lines.size()) {
            return refused_at(index, Reason::source_array_short, plane->bytes.size(), length);
        }
        std::string_view line = lines[index];
        const std::string_view indent = row == 0 ? "  {" : "   ";
        if (!starts_with(line, indent)) {
            return refused_at(index,
                              row == 0 ? Reason::source_first_row_start : Reason::source_row_start);
        }
        line.remove_prefix(indent.size());
        for (uint64_t i = 0; i < row_bytes; ++i) {
            // The length is tested first so that characters 2 and 3 exist. A hex digit right after
            // them means a longer number, such as "0x123", and is refused as well.
            if (line.size() < 4 || !starts_with(line, "0x") || hex_digit(line[2]) < 0 ||
                hex_digit(line[3]) < 0 || (line.size() > 4 && hex_digit(line[4]) >= 0)) {
                return refused_at(index, Reason::source_value_not_byte, i + 1);
            }
            const uint8_t byte = static_cast<uint8_t>(hex_digit(line[2]) * 16 + hex_digit(line[3]));
            line.remove_prefix(4);
            // Refusing 2 here matters later: code_from_bits would turn it into dark without
            // notice.
            for (int pair = 0; pair < 4; ++pair) {
                if (((byte >> (2 * pair)) & 3) == 2) {
                    return refused_at(index, Reason::source_value_has_code_2, i + 1);
                }
            }
            const bool row_end = i + 1 == row_bytes;
            if (row_end && (byte & padding_mask) != 0) {
                return refused_at(index, Reason::source_padding_not_zero);
            }
            plane->bytes.push_back(byte);
            // The last value's separator is left in `line` for the row end test below.
            if (!row_end) {
                if (line.empty() || line.front() != ',') {
                    return refused_at(index, Reason::source_row_short, i + 1, row_bytes);
                }
                line.remove_prefix(1);
            }
        }
        const bool last = row + 1 == sizes.height;
        // Compares all that is left, so surplus values or trailing blanks are refused here too.
        if (line != (last ? "};" : ",")) {
            return refused_at(
                index, last ? Reason::source_last_row_end_missing : Reason::source_row_end_missing,
                0, row_bytes);
        }
    }
    return Status{};
}

// Nothing but empty lines after the array.
Status read_trailer(const Lines& lines, size_t first) {
    for (size_t index = first; index < lines.size(); ++index) {
        if (!lines[index].empty()) {
            return refused_at(index, Reason::source_text_after_array);
        }
    }
    return Status{};
}

} // namespace

// `plane` stays untouched until header and declaration have passed.
Status read_grey_source(std::string_view text, GreyPlane* plane) {
    const Lines lines = split_lines(text);
    Sizes sizes;
    Status status = read_header(lines, &sizes);
    if (ok(status)) {
        status = read_declaration(lines, sizes);
    }
    if (ok(status)) {
        status = read_rows(lines, sizes, text.size(), plane);
    }
    if (ok(status)) {
        status = read_trailer(lines, kFirstRowLine + static_cast<size_t>(sizes.height));
    }
    return status;
}

Status read_source_file(const PathChar* path, std::string* text) {
    errno = 0;
    FileHandle file = open_path(path, "rb");
    if (!file) {
        return errno_failure(Reason::input_open_failed);
    }
    // Some systems let a directory be opened for reading and fail only at the first read, so it is
    // told apart here.
    if (is_directory(file.get())) {
        return failure(Reason::source_is_directory);
    }
    return read_source_stream(file.get(), text);
}

// Appends to `text` without clearing it, and leaves the stream open.
Status read_source_stream(std::FILE* file, std::string* text) {
    std::vector<char> block(65536);
    errno = 0;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        text->append(block.data(), n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    return std::ferror(file) ? errno_failure(Reason::source_read_failed) : Status{};
}

Status load_grey_source(const PathChar* path, GreyPlane* plane) {
    std::string text;
    const Status status = read_source_file(path, &text);
    return ok(status) ? read_grey_source(text, plane) : status;
}

// For a stream the caller has already opened; unlike the path variant, it makes no directory test.
Status load_grey_source_stream(std::FILE* file, GreyPlane* plane) {
    std::string text;
    const Status status = read_source_stream(file, &text);
    return ok(status) ? read_grey_source(text, plane) : status;
}

// Does not check x and y, which must lie inside the plane. For x = 5 it takes the row's second
// byte and shifts by 6 - 2 * 1 = 4, which brings bits 5-4 down.
GreyCode plane_code(const GreyPlane& plane, int32_t x, int32_t y) {
    const uint8_t byte = plane.bytes[static_cast<size_t>(y) * plane.row_bytes + x / 4];
    return code_from_bits(static_cast<uint8_t>((byte >> (6 - 2 * (x % 4))) & 3));
}

} // namespace bmp2grey
