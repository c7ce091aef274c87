// libFuzzer target: hostile texts as a compressed data unit and its header, read back as the
// preview reads them (the input is the unit, a 0 byte, then the header). Nothing may crash the
// reader or read outside its texts, and a plane it accepts has exactly the bytes its sizes
// make, with the unused low pairs of each row's last byte 0. Any size is tried: a limit of a
// few MiB (what the preview's is to its 256) keeps a run from going to decoding light pixels,
// and the sizes past it are refused before anything is made for them.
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
    GreyPlane plane;
    ReadLimits limits;
    limits.most_bytes = uint64_t{4} << 20;
    limits.bytes_a_column = 12;
    RedBits red;
    if (!ok(read_compressed_unit(unit, header, &plane, &red, limits))) {
        return 0;
    }
    require(plane.width > 0 && plane.height > 0, "sizes above 0");
    require(plane.row_bytes == (plane.width + 3) / 4, "bytes a row");
    require(plane.bytes.size() ==
                static_cast<size_t>(plane.row_bytes) * static_cast<size_t>(plane.height),
            "the plane's bytes");
    require(uint64_t{static_cast<uint32_t>(plane.row_bytes)} * static_cast<uint32_t>(plane.height) <=
                limits.most_bytes,
            "within the limit");
    require(red.bytes.empty() ||
                red.bytes.size() == size_t{red.row_bytes} * static_cast<size_t>(plane.height),
            "the red plane's bytes");
    const int used = plane.width % 4;
    for (int32_t y = 0; used != 0 && y < plane.height; ++y) {
        const uint8_t last =
            plane.bytes[static_cast<size_t>(y) * plane.row_bytes + plane.row_bytes - 1];
        require((last & (0xFF >> (2 * used))) == 0, "padding pairs 0");
    }
    return 0;
}
