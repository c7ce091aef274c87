// libFuzzer target: a hostile compressed array into the firmware's decoder. The first bytes
// choose the picture's size, the rest is the array, copied to a block of exactly its size so
// the sanitizers see any read past it; the rows' room and the state are blocks of exactly
// their size too. No
// input may make the decoder read or write outside them, and every row it hands out keeps the
// unused low pairs of its last byte 0.
#include <cstdint>
#include <vector>

#include "bmp2grey_rows.h"
#include "fuzz_support.h"

using namespace bmp2grey;

namespace {

struct Seen {
    unsigned width = 0;
    unsigned rows = 0;
};

void take(unsigned y, const unsigned char* row, void* context) {
    auto* seen = static_cast<Seen*>(context);
    require(y == seen->rows, "rows in order");
    ++seen->rows;
    const unsigned row_bytes = seen->width / 4 + (seen->width % 4 != 0);
    const unsigned used = seen->width % 4;
    if (used != 0) {
        require((row[row_bytes - 1] & (0xFF >> (2 * used))) == 0, "padding pairs 0");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    Seen seen;
    // Mostly small pictures; with the first byte's top bit, widths at the largest a 16-bit
    // unsigned holds (65529 to 65535: the rows' last bytes and the window at the row's end), a
    // row or two of them.
    const bool widest = (data[0] & 0x80) != 0;
    seen.width = widest ? 65535u - data[0] % 7 : 1 + data[0] % 64;
    const unsigned height = widest ? 1 + data[1] % 2 : 1 + data[1] % 32;
    std::vector<unsigned char> z(data + 2, data + size);
    // Room of exactly its size for the rows and, where the height's byte says so, for an
    // adapting plane's state (64 bytes, less than most templates take); with its top bit, the
    // rows from the middle.
    std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(seen.width));
    std::vector<unsigned char> state(64);
    const bool adapting = (data[1] & 0x20) != 0;
    const unsigned first = (data[1] & 0x80) != 0 ? height / 2 : 0;
    seen.rows = first;
    bmp2grey_rows(z.empty() ? nullptr : z.data(), z.size(), seen.width, height, first, ~0u,
                  rows.data(), adapting ? state.data() : nullptr, 64, take, &seen);
    require(seen.rows == height, "every row handed out");
    return 0;
}
