/*
 * Builds the expected converter output directly from a picture, both as packed bytes and as C
 * source text, and extracts the byte values from such text. Each pixel becomes a 2-bit level, four
 * levels are packed into a byte, and the text function prints those same bytes. Every row starts
 * on a new byte.
 */
#include "reference_source.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The level of a pixel as the README's table gives it, written from the table and not from
// the converter: light (0) is strong red or near white, each needing red 172 or more; mid
// grey (1) has every channel in 86..170; everything else is dark (3).
int table_level(int red, int green, int blue) {
    auto in = [](int value, int low, int high) { return low <= value && value <= high; };
    // The ranges leave gaps at 85 and 171, so a grey of 171 in every channel is neither near white
    // nor mid grey and ends as dark.
    const bool strong_red = in(red, 172, 255) && in(green, 0, 84) && in(blue, 0, 84);
    const bool near_white = in(red, 172, 255) && in(green, 172, 255) && in(blue, 172, 255);
    if (strong_red || near_white) {
        return 0;
    }
    if (in(red, 86, 170) && in(green, 86, 170) && in(blue, 86, 170)) {
        return 1;
    }
    return 3;
}

} // namespace

std::vector<uint8_t> reference_grey_bytes(const Picture& picture) {
    // Rounded up to whole bytes: a width of 5 takes 2.
    const int row_bytes = (picture.width + 3) / 4;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < picture.height; ++y) {
        for (int byte = 0; byte < row_bytes; ++byte) {
            int value = 0;
            for (int k = 0; k < 4; ++k) {
                const int x = 4 * byte + k;
                // Positions past the right edge keep their bits at 0, the same value as light.
                if (x < picture.width) {
                    const Rgb c = picture.at(x, y);
                    // The leftmost pixel takes the top two bits: levels 0, 1, 3, 3 give 0x1F.
                    value |= table_level(c.red, c.green, c.blue) << (6 - 2 * k);
                }
            }
            bytes.push_back(static_cast<uint8_t>(value));
        }
    }
    return bytes;
}

std::string reference_grey_source(const Picture& picture, const std::string& comment_path) {
    const int width = picture.width;
    const int height = picture.height;
    const int row_bytes = (width + 3) / 4;
    const std::vector<uint8_t> bytes = reference_grey_bytes(picture);
    char line[256];
    // The path is joined as a string, so its length is not bound by the fixed line buffer.
    std::string text = "//Source image file: \"" + comment_path + "\"\n";
    std::snprintf(
        line, sizeof line,
        "#define HEIGHT_PIXELS    (%d)\n#define WIDTH_PIXELS     (%d)\n"
        "#define WIDTH_GREY_BYTES (%d)\n\nconst unsigned char Grey_2BPP[%d] PROGMEM = \n  {",
        height, width, row_bytes, row_bytes * height);
    text += line;
    for (int y = 0; y < height; ++y) {
        for (int byte = 0; byte < row_bytes; ++byte) {
            std::snprintf(line, sizeof line, byte == 0 ? "0x%02X" : ",0x%02X",
                          bytes[static_cast<size_t>(y) * row_bytes + byte]);
            text += line;
        }
        // The three spaces line up later rows with the first value, which follows two spaces and
        // the brace.
        text += y + 1 == height ? "};\n" : ",\n   ";
    }
    return text;
}

std::vector<uint8_t> array_values(const std::string& source) {
    std::vector<uint8_t> values;
    const size_t open = source.find('{');
    // Starting at the brace skips any 0x in the text before it. Without a brace the loop does not
    // run and the result is empty.
    for (size_t at = source.find("0x", open); open != std::string::npos && at != std::string::npos;
         at = source.find("0x", at + 2)) {
        values.push_back(
            static_cast<uint8_t>(std::strtoul(source.substr(at + 2, 2).c_str(), nullptr, 16)));
    }
    return values;
}
