// libFuzzer target: hostile texts as a compressed data unit and its header, read back as the
// preview reads them (the input is the unit, a 0 byte, then the header). Nothing may crash the
// reader or read outside its texts, and a plane it accepts has exactly the bytes its sizes
// make, with the unused low pairs of each row's last byte 0. Headers with numbers of more than
// three digits are skipped: the size limit is the tests' business, and a fuzzer's run would
// go to decoding light pixels.
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "unit_reader.h"

using namespace bmp2grey;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    if (split == std::string_view::npos) {
        return 0;
    }
    const std::string_view unit = input.substr(0, split);
    const std::string_view header = input.substr(split + 1);
    int digits = 0;
    for (char c : header) {
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits > 3) {
            return 0;
        }
    }
    GreyPlane plane;
    if (!ok(read_compressed_unit(unit, header, &plane))) {
        return 0;
    }
    require(plane.width > 0 && plane.height > 0, "sizes above 0");
    require(plane.row_bytes == (plane.width + 3) / 4, "bytes a row");
    require(plane.bytes.size() ==
                static_cast<size_t>(plane.row_bytes) * static_cast<size_t>(plane.height),
            "the plane's bytes");
    const int used = plane.width % 4;
    for (int32_t y = 0; used != 0 && y < plane.height; ++y) {
        const uint8_t last =
            plane.bytes[static_cast<size_t>(y) * plane.row_bytes + plane.row_bytes - 1];
        require((last & (0xFF >> (2 * used))) == 0, "padding pairs 0");
    }
    return 0;
}
