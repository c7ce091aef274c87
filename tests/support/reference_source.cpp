#include "reference_source.h"

#include <cstdio>
#include <cstdlib>

#include "grey_pack.h"

using namespace bmp2grey;

std::vector<uint8_t> reference_grey_bytes(const Picture& picture) {
    const int row_bytes = (picture.width + 3) / 4;
    std::vector<uint8_t> bytes;
    for (int y = 0; y < picture.height; ++y) {
        for (int byte = 0; byte < row_bytes; ++byte) {
            int value = 0;
            for (int k = 0; k < 4; ++k) {
                const int x = 4 * byte + k;
                if (x < picture.width) {
                    const Rgb c = picture.at(x, y);
                    value |= code_bits(classify_pixel(c.red, c.green, c.blue)) << (6 - 2 * k);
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
        text += y + 1 == height ? "};\n" : ",\n   ";
    }
    return text;
}

std::vector<uint8_t> array_values(const std::string& source) {
    std::vector<uint8_t> values;
    const size_t open = source.find('{');
    for (size_t at = source.find("0x", open); open != std::string::npos && at != std::string::npos;
         at = source.find("0x", at + 2)) {
        values.push_back(
            static_cast<uint8_t>(std::strtoul(source.substr(at + 2, 2).c_str(), nullptr, 16)));
    }
    return values;
}
