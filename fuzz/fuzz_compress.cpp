// libFuzzer target: an arbitrary plane (its size from the first bytes, its pixels from the
// rest, two bits each) through the encoder and back through the firmware's decoder: every row
// must come back as it was, static and adapting, from the top and from a restart.
#include <cstdint>
#include <vector>

#include "bmp2grey_rows.h"
#include "compress.h"
#include "fuzz_support.h"

using namespace bmp2grey;

namespace {

struct Back {
    std::vector<uint8_t> bytes;
    size_t row_bytes = 0;
};

void take(unsigned, const unsigned char* row, void* context) {
    auto* back = static_cast<Back*>(context);
    back->bytes.insert(back->bytes.end(), row, row + back->row_bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    GreyPlane plane;
    plane.width = 1 + data[0] % 200;
    plane.height = 1 + data[1] % 100;
    plane.row_bytes = (plane.width + 3) / 4;
    plane.bytes.assign(static_cast<size_t>(plane.row_bytes) * plane.height, 0);
    // Codes 0, 1 and 3 only, as the reader accepts; the padding pairs 0.
    size_t at = 2;
    for (int32_t y = 0; y < plane.height; ++y) {
        for (int32_t x = 0; x < plane.width; ++x) {
            const uint8_t pick = at < size ? data[at++] % 3 : 0;
            const uint8_t code = pick == 2 ? 3 : pick;
            plane.bytes[static_cast<size_t>(y * plane.row_bytes + x / 4)] |=
                static_cast<uint8_t>(code << (6 - 2 * (x % 4)));
        }
    }
    // The third byte chooses the restarts (0 to 7 rows apart, 0 none) and the row to start at.
    const uint32_t every = data[2] % 8;
    const unsigned first = every == 0 ? 0 : static_cast<unsigned>(data[2] / 8 % plane.height);
    const size_t row_bytes = static_cast<size_t>(plane.row_bytes);
    std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(static_cast<size_t>(plane.width))),
        state(2048);
    for (const bool adapting : {false, true}) {
        const std::vector<uint8_t> z =
            adapting ? compress_plane_adapting(plane, 2048, every) : compress_plane(plane, every);
        Back back;
        back.row_bytes = row_bytes;
        bmp2grey_rows(z.data(), z.size(), static_cast<unsigned>(plane.width),
                      static_cast<unsigned>(plane.height), first, ~0u, rows.data(),
                      adapting ? state.data() : nullptr, 2048, take, &back);
        require(back.bytes ==
                    std::vector<uint8_t>(plane.bytes.begin() + static_cast<long>(first * row_bytes),
                                         plane.bytes.end()),
                "the plane comes back as it was");
    }
    return 0;
}
