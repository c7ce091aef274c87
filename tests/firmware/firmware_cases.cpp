// Writes the pictures for the firmware tests, each with the line the firmware must report for
// it, computed from the picture itself, into DIR/avr; and the lines for the example firmware's
// own pictures (examples/firmware/logo.bmp and panel.bmp), their red planes' too, into
// DIR/examples.
//   firmware_cases DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "bmp_builder.h"
#include "grey_pack.h"
#include "reference_source.h"

using namespace bmp2grey;

namespace {

uint32_t crc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

bool write_expected(const std::string& dir, const std::string& name, const Picture& picture) {
    const std::vector<uint8_t> grey = reference_grey_bytes(picture);
    size_t dark = 0;
    for (const Rgb& c : picture.pixels) {
        dark += classify_pixel(c.red, c.green, c.blue) == GreyCode::dark;
    }
    char line[160];
    std::snprintf(line, sizeof line, "H=%d W=%d B=%d N=%zu CRC=%08X DARK=%zu\n", picture.height,
                  picture.width, (picture.width + 3) / 4, grey.size(), crc32(grey), dark);
    return write_file(dir + "/" + name + ".expected",
                      std::vector<uint8_t>(line, line + std::string(line).size()));
}

// The line for the picture's red plane: its strong-red pixels packed a bit each, here.
bool write_red_expected(const std::string& dir, const std::string& name, const Picture& picture) {
    const int row_bytes = (picture.width + 7) / 8;
    std::vector<uint8_t> red(static_cast<size_t>(row_bytes) * picture.height, 0);
    size_t count = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const Rgb c = picture.at(x, y);
            if (c.red >= 172 && c.green <= 84 && c.blue <= 84) {
                red[static_cast<size_t>(y) * row_bytes + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
                ++count;
            }
        }
    }
    char line[160];
    std::snprintf(line, sizeof line, "RED H=%d W=%d B=%d N=%zu CRC=%08X RED=%zu\n", picture.height,
                  picture.width, row_bytes, red.size(), crc32(red), count);
    return write_file(dir + "/" + name + "_red.expected",
                      std::vector<uint8_t>(line, line + std::string(line).size()));
}

bool write_case(const std::string& dir, const std::string& name, const Picture& picture,
                const BmpLayout& layout) {
    return write_file(dir + "/" + name + ".bmp", build_bmp(picture, layout)) &&
           write_expected(dir, name, picture);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("Usage: %s DIR\n", argv[0]);
        return 1;
    }
    const std::string dir = std::string(argv[1]) + "/avr";
    const std::string examples = std::string(argv[1]) + "/examples";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::filesystem::create_directories(examples, error);
    BmpLayout top_down;
    top_down.top_down = true;
    // 320 x 398 gives a 31840-byte array: the ATmega328P's 32 KiB of flash, less the firmware
    // (its code, the UART output and the pixel-by-pixel read back).
    const bool ok = write_case(dir, "sample", make_sample_picture(), BmpLayout{}) &&
                    write_case(dir, "odd_width", make_threshold_picture(37, 23, 5), BmpLayout{}) &&
                    write_case(dir, "top_down", make_threshold_picture(64, 20, 9), top_down) &&
                    write_case(dir, "largest", make_threshold_picture(320, 398, 11), BmpLayout{}) &&
                    write_expected(examples, "logo", make_sample_picture()) &&
                    write_red_expected(examples, "logo", make_sample_picture()) &&
                    write_expected(examples, "panel", make_sample_picture(800, 480)) &&
                    write_red_expected(examples, "panel", make_sample_picture(800, 480)) &&
                    write_expected(examples, "icon", make_sample_picture(40, 24));
    return ok ? 0 : 1;
}
