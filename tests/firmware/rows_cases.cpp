// Writes DIR/rows_cases.c: compressed planes of every kind the encoder can choose (both orders,
// the fewest, some and most neighbours, with runs and without, static and adapting (learning
// at either pace), with restarts) at narrow and odd widths, each beside its plain rows, for the AVR
// decoder to give back row for row in simavr (tests/firmware/rows_cases.c). The pictures mix areas
// of each level, where runs are taken, with noise and repeated rows. Then arrays the decoder
// must take for a light picture: cut inside their model, K or restart points, of a template it
// does not know, or adapting in less room than their odds take. Before writing, it hands narrow
// pictures with red through the host's picture entries and checks both planes row for row
// (under the sanitizers, that the red rows' room holds them at every width), and every case
// through the host's decoder: it fails if not. Built twice, with the fast decoder's C and with
// the small one's.
//   rows_cases DIR
#include <cstdio>
#include <string>
#include <vector>

#include "bmp2grey_rows.h"
#include "compress.h"
#include "grey_source_reader.h"
#include "red_plane.h"

using namespace bmp2grey;

namespace {

GreyPlane plane_of(int32_t width, int32_t height, uint32_t seed) {
    GreyPlane plane;
    plane.width = width;
    plane.height = height;
    plane.row_bytes = (width + 3) / 4;
    plane.bytes.assign(static_cast<size_t>(plane.row_bytes * height), 0);
    const uint8_t codes[3] = {0, 1, 3};
    uint32_t state = seed;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            uint8_t level = static_cast<uint8_t>((state >> 16) % 3);
            if (y % 5 == 4 && y > 0) { // a row like the one above
                level = plane_code(plane, x, y - 1) == GreyCode::light ? 0
                        : plane_code(plane, x, y - 1) == GreyCode::mid ? 1
                                                                       : 2;
            } else if (x < width * 2 / 3) { // an area of one level, a band of rows each
                level = static_cast<uint8_t>(y / 3 % 3);
            }
            plane.bytes[static_cast<size_t>(y * plane.row_bytes + x / 4)] |=
                static_cast<uint8_t>(codes[level] << (6 - 2 * (x % 4)));
        }
    }
    return plane;
}

std::string array(const std::vector<uint8_t>& bytes) {
    std::string text = "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += std::to_string(bytes[i]) + (i + 1 < bytes.size() ? "," : "");
    }
    return text + "}";
}

struct RedCheck {
    const GreyPlane* grey;
    const RedPlane* red;
    unsigned rows = 0, bad = 0;
};

void take_red_row(unsigned y, const unsigned char* row, const unsigned char* red_row,
                  void* context) {
    RedCheck* c = static_cast<RedCheck*>(context);
    const size_t grey_at = y * static_cast<size_t>(c->grey->row_bytes);
    const size_t red_at = y * static_cast<size_t>(c->red->row_bytes);
    for (int32_t i = 0; i < c->grey->row_bytes; ++i) {
        c->bad += row[i] != c->grey->bytes[grey_at + static_cast<size_t>(i)];
    }
    for (uint32_t i = 0; i < c->red->row_bytes; ++i) {
        c->bad += red_row[i] != c->red->bytes[red_at + i];
    }
    ++c->rows;
}

// Narrow pictures whose red rows end at every place in a byte, with red on some light pixels,
// through bmp2grey_picture_rows_with_red: the rows handed out those of both plain planes.
bool red_entries_give_both_planes() {
    bool good = true;
    for (int32_t width = 1; width <= 17; ++width) {
        const int32_t height = 6;
        const GreyPlane grey = plane_of(width, height, static_cast<uint32_t>(width) * 7u);
        RedPlane red;
        red.width = static_cast<uint32_t>(width);
        red.height = height;
        red.row_bytes = static_cast<uint32_t>((width + 7) / 8);
        red.bytes.assign(red.row_bytes * height, 0);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if ((x + y) % 3 == 0 && plane_code(grey, x, y) == GreyCode::light) {
                    red.bytes[static_cast<size_t>(y) * red.row_bytes +
                              static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        const std::vector<uint8_t> z = compress_plane(grey);
        const std::vector<uint8_t> red_z = compress_red_plane(grey, red);
        const bmp2grey_picture picture = {
            z.data(), z.size(), red_z.data(), red_z.size(), unsigned(width), unsigned(height), 0};
        RedCheck check{&grey, &red};
        bmp2grey_picture_rows_with_red(take_red_row, &check, &picture);
        if (check.bad != 0 || check.rows != unsigned(height)) {
            std::fprintf(stderr, "width %d: %u of %d rows handed out, %u bytes wrong\n", width,
                         check.rows, height, check.bad);
            good = false;
        }
    }
    return good;
}

// A case the AVR firmware decodes, kept to be decoded by the host's decoder too.
struct HostCase {
    std::vector<uint8_t> z, plain; // plain: rows `first` on
    unsigned width, height, first, state_size;
};

struct HostCheck {
    const HostCase* c;
    unsigned rows = 0, bad = 0;
};

void take_host_row(unsigned y, const unsigned char* row, void* context) {
    HostCheck* check = static_cast<HostCheck*>(context);
    const size_t row_bytes = (check->c->width + 3) / 4;
    const size_t at = (y - check->c->first) * row_bytes;
    for (size_t i = 0; i < row_bytes; ++i) {
        check->bad += at + i >= check->c->plain.size() || row[i] != check->c->plain[at + i];
    }
    ++check->rows;
}

// Every case through the decoder this program is linked with (the fast one's C, or the small
// one's), in rooms of exactly the sizes the header gives, so that the sanitizers see any byte
// read or written past them.
bool host_decodes_every_case(const std::vector<HostCase>& cases) {
    bool good = true;
    for (size_t n = 0; n < cases.size(); ++n) {
        const HostCase& c = cases[n];
        std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(c.width));
        std::vector<unsigned char> state(c.state_size);
        HostCheck check{&c};
        bmp2grey_rows(c.z.empty() ? nullptr : c.z.data(), c.z.size(), c.width, c.height, c.first,
                      0xFFFF, rows.data(), c.state_size ? state.data() : nullptr, c.state_size,
                      take_host_row, &check);
        if (check.bad != 0 || check.rows != c.height - c.first) {
            std::fprintf(stderr, "case %zu: %u of %u rows handed out, %u bytes wrong\n", n,
                         check.rows, c.height - c.first, check.bad);
            good = false;
        }
    }
    return good;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rows_cases DIR\n");
        return 2;
    }
    if (!red_entries_give_both_planes()) {
        return 1;
    }
    std::string data, table;
    std::vector<HostCase> host_cases;
    int n = 0;
    const int32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 37};
    for (const bool adapting : {false, true}) {
        for (int order = 0; order < kOrders; ++order) {
            for (const bool runs : {false, true}) {
                for (const int k : {kFewestNeighbours, 7, kMostNeighbours}) {
                    for (const int32_t width : widths) {
                        // The most neighbours' model is large: at a few widths only.
                        if (k == kMostNeighbours && width != 5 && width != 13 && width != 37) {
                            continue;
                        }
                        const int32_t height = 15;
                        const uint32_t every = width == 13 && k == 7 ? 4 : 0;
                        const GreyPlane plane = plane_of(width, height, static_cast<uint32_t>(n));
                        // Every other adapting case learns slowly.
                        const bool slow = n % 2 == 1;
                        const std::vector<uint8_t> z =
                            adapting
                                ? compress_plane_adapting_with(plane, order, k, every, runs, slow)
                                : compress_plane_with(plane, order, k, every, runs);
                        const unsigned first = every != 0 ? 5 : 0;
                        const std::vector<uint8_t> plain(
                            plane.bytes.begin() + first * static_cast<size_t>(plane.row_bytes),
                            plane.bytes.end());
                        const std::string i = std::to_string(n);
                        data += "static const unsigned char z" + i + "[] PROGMEM = " + array(z) +
                                ";\nstatic const unsigned char p" + i +
                                "[] PROGMEM = " + array(plain) + ";\n";
                        table += "    {z" + i + ", sizeof z" + i + ", p" + i + ", " +
                                 std::to_string(width) + ", " + std::to_string(height) + ", " +
                                 std::to_string(first) + ", " +
                                 std::to_string(adapting ? adapting_state_bytes(k) : 0) + "},\n";
                        host_cases.push_back({z, plain, unsigned(width), unsigned(height), first,
                                              adapting ? adapting_state_bytes(k) : 0});
                        ++n;
                    }
                }
            }
        }
    }
    // Restarts every 3 rows down a wider picture, from the top: a decoder that carries any of
    // its state over a restart (the offset's high byte, the rows, the odds) gives other rows.
    for (const bool adapting : {false, true}) {
        for (int order = 0; order < kOrders; ++order) {
            const int32_t width = 37, height = 15;
            const uint32_t every = 3;
            const GreyPlane plane = plane_of(width, height, static_cast<uint32_t>(n) * 31u);
            const std::vector<uint8_t> z =
                adapting ? compress_plane_adapting_with(plane, order, kMostNeighbours, every,
                                                        order == 1, false)
                         : compress_plane_with(plane, order, kMostNeighbours, every, order == 1);
            const uint32_t state = adapting ? adapting_state_bytes(kMostNeighbours) : 0;
            const std::string i = std::to_string(n++);
            data += "static const unsigned char z" + i + "[] PROGMEM = " + array(z) +
                    ";\nstatic const unsigned char p" + i + "[] PROGMEM = " + array(plane.bytes) +
                    ";\n";
            table += "    {z" + i + ", sizeof z" + i + ", p" + i + ", " + std::to_string(width) +
                     ", " + std::to_string(height) + ", 0, " + std::to_string(state) + "},\n";
            host_cases.push_back({z, plane.bytes, unsigned(width), unsigned(height), 0, state});
        }
    }
    // The light picture's cases: each a base array changed as `spoil` says, all rows 0, its
    // first `size` bytes given. In simavr the whole array is in flash past them, so that a
    // decoder reading past the size it is given finds code there and gives other rows; the
    // host's decoder has only those bytes, for the sanitizers.
    const auto light = [&](const std::vector<uint8_t>& z, size_t size, int32_t width,
                           uint32_t state_size) {
        const int32_t height = 15;
        const std::vector<uint8_t> plain(static_cast<size_t>((width + 3) / 4 * height), 0);
        const std::string i = std::to_string(n++);
        data += "static const unsigned char z" + i +
                "[] PROGMEM = " + array(z.empty() ? std::vector<uint8_t>{0} : z) +
                ";\nstatic const unsigned char p" + i + "[] PROGMEM = " + array(plain) + ";\n";
        table += "    {z" + i + ", " + std::to_string(size) + ", p" + i + ", " +
                 std::to_string(width) + ", " + std::to_string(height) + ", 0, " +
                 std::to_string(state_size) + "},\n";
        const std::vector<uint8_t> given(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(size));
        host_cases.push_back({given, plain, unsigned(width), unsigned(height), 0, state_size});
    };
    const GreyPlane plane = plane_of(13, 15, 99);
    for (const bool adapting : {false, true}) {
        const int k = 7;
        const std::vector<uint8_t> z =
            adapting ? compress_plane_adapting_with(plane, 1, k, 4, true, false)
                     : compress_plane_with(plane, 1, k, 4, true);
        const uint32_t state = adapting ? adapting_state_bytes(k) : 0;
        // The head: the template byte, the model and its four odds bytes (none adapting), K,
        // then a restart point for each of the segments after the first: 15 rows, K 4.
        const size_t head = adapting ? 1 : 1 + (size_t{1} << k) + 4;
        const size_t points = head + 2 + 2 * 3;
        for (const size_t size : {size_t{0}, size_t{1}, head - 1, head + 1, points - 1}) {
            light(z, size, 13, state);
        }
        for (const uint8_t t :
             {uint8_t((z[0] & 0xF0) | 3), uint8_t((z[0] & 0xF0) | 11), uint8_t(z[0] & 0x7F)}) {
            std::vector<uint8_t> odd = z;
            odd[0] = t;
            light(odd, odd.size(), 13, state);
        }
        if (adapting) {
            light(z, z.size(), 13, state - 1); // one byte short of its odds
        }
    }
    if (!host_decodes_every_case(host_cases)) {
        return 1;
    }
    const std::string text = "/* Generated by rows_cases. */\n" + data +
                             "\nstatic const struct rows_case cases[] PROGMEM = {\n" + table +
                             "};\n";
    const std::string path = std::string(argv[1]) + "/rows_cases_data.c";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
