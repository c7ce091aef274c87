// The compressed plane: every picture comes back row for row through the firmware's own
// decoder, every template and size, the red plane beside it too; a hostile array never makes
// it read or write outside its buffers (the sanitizer build watches that).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bmp2grey_rows.h"
#include "bmp_builder.h"
#include "compress.h"
#include "grey_source_reader.h"
#include "reference_source.h"

using namespace bmp2grey;

namespace {

GreyPlane plane_of(const Picture& picture) {
    GreyPlane plane;
    const Status read = read_grey_source(reference_grey_source(picture, "in.bmp"), &plane);
    EXPECT_TRUE(ok(read)) << status_text(read);
    return plane;
}

struct Decoded {
    std::vector<uint8_t> bytes;
    std::vector<unsigned> rows_seen;
};

// Rows `first` to `first + count - 1` as the decoder hands them out, from exactly the decoder's
// room and, for an adapting plane (`state_bytes` above 0), exactly that much state: each an
// exactly sized block, so the sanitizers see a step outside. With `tail`, the array is followed
// in memory by those bytes, which the decoder must never read.
Decoded decode(const std::vector<uint8_t>& z, const GreyPlane& plane, size_t state_bytes = 0,
               unsigned first = 0, unsigned count = ~0u, const std::vector<uint8_t>& tail = {}) {
    struct Sink {
        Decoded decoded;
        size_t row_bytes;
    } sink{{}, static_cast<size_t>(plane.row_bytes)};
    // The room as a caller's stack leaves it: not cleared.
    std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(static_cast<size_t>(plane.width)), 0xA5);
    std::vector<unsigned char> state(state_bytes, 0x5A);
    std::vector<uint8_t> buffer = z;
    buffer.insert(buffer.end(), tail.begin(), tail.end());
    bmp2grey_rows(
        buffer.empty() ? nullptr : buffer.data(), z.size(), static_cast<unsigned>(plane.width),
        static_cast<unsigned>(plane.height), first, count, rows.data(),
        state.empty() ? nullptr : state.data(), static_cast<unsigned>(state_bytes),
        [](unsigned y, const unsigned char* row, void* context) {
            auto* s = static_cast<Sink*>(context);
            s->decoded.rows_seen.push_back(y);
            s->decoded.bytes.insert(s->decoded.bytes.end(), row, row + s->row_bytes);
        },
        &sink);
    return sink.decoded;
}

std::vector<unsigned> from_to(size_t first, size_t end) {
    std::vector<unsigned> order;
    for (size_t y = first; y < end; ++y) {
        order.push_back(static_cast<unsigned>(y));
    }
    return order;
}

std::vector<Picture> pictures() {
    std::vector<Picture> all;
    std::mt19937 random(7);
    for (const auto& size : std::vector<std::pair<int, int>>{
             {1, 1}, {2, 3}, {3, 1}, {5, 2}, {7, 9}, {64, 1}, {296, 128}, {33, 45}}) {
        all.push_back(make_threshold_picture(size.first, size.second, 3));
        Picture noise;
        noise.width = size.first;
        noise.height = size.second;
        for (int i = 0; i < size.first * size.second; ++i) {
            const uint8_t v[3] = {0, 128, 255};
            const uint8_t g = v[random() % 3];
            noise.pixels.push_back({g, g, g});
        }
        all.push_back(noise);
        Picture flat = noise;
        for (Rgb& c : flat.pixels) {
            c = {128, 128, 128};
        }
        all.push_back(flat);
    }
    all.push_back(make_sample_picture(800, 480));
    return all;
}

// Rows that repeat: bands of 1 to 6 equal rows of noise, a light first row, a last row like
// the one above it.
Picture banded_picture(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Picture picture;
    picture.width = width;
    picture.height = height;
    std::vector<Rgb> row(static_cast<size_t>(width), Rgb{255, 255, 255});
    int left = 1;
    for (int32_t y = 0; y < height; ++y) {
        if (left-- == 0 && y != height - 1) {
            const uint8_t v[3] = {0, 128, 255};
            for (Rgb& c : row) {
                const uint8_t g = v[random() % 3];
                c = {g, g, g};
            }
            left = static_cast<int>(random() % 6);
        }
        picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
    }
    return picture;
}

std::string size_of(const GreyPlane& plane) {
    return std::to_string(plane.width) + "x" + std::to_string(plane.height);
}

TEST(CompressedPlane, EveryPictureComesBackRowForRowWithEveryTemplateStaticOrAdapting) {
    std::vector<Picture> all = pictures();
    for (const auto& size : std::vector<std::pair<int, int>>{{1, 5}, {6, 20}, {41, 33}}) {
        all.push_back(banded_picture(size.first, size.second, 3));
    }
    for (const Picture& picture : all) {
        const GreyPlane plane = plane_of(picture);
        const std::string what = size_of(plane);
        size_t smallest_static = SIZE_MAX, smallest_adapting = SIZE_MAX;
        for (const bool copies : {false, true}) {
            for (int order = 0; order < kOrders; ++order) {
                for (int n = kFewestNeighbours; n <= kMostNeighbours; ++n) {
                    const std::string with = what + " order " + std::to_string(order) + " with " +
                                             std::to_string(n) + (copies ? " copying" : "");
                    const int t = 0x80 | copies << 5 | order << 4 | n;
                    const std::vector<uint8_t> z = compress_plane_with(plane, order, n, 0, copies);
                    ASSERT_EQ(z[0], t) << with;
                    const Decoded d = decode(z, plane);
                    EXPECT_EQ(d.bytes, plane.bytes) << with;
                    EXPECT_EQ(d.rows_seen, from_to(0, static_cast<size_t>(plane.height))) << with;
                    smallest_static = std::min(smallest_static, z.size());
                    for (const bool slow : {false, true}) {
                        const std::vector<uint8_t> a =
                            compress_plane_adapting_with(plane, order, n, 0, copies, slow);
                        ASSERT_EQ(a[0], t | slow << 6) << with;
                        EXPECT_EQ(decode(a, plane, size_t{2} << n).bytes, plane.bytes)
                            << with << " adapting" << (slow ? " slowly" : "");
                        if (n <= 8) {
                            smallest_adapting = std::min(smallest_adapting, a.size());
                        }
                    }
                }
            }
        }
        // The encoders' choices, each worked out before coding: within a few bytes of the
        // smallest of the templates (within 512 bytes of RAM for the adapting one).
        const std::vector<uint8_t> chosen = compress_plane(plane);
        EXPECT_LE(chosen.size(), smallest_static + smallest_static / 50 + 4) << what;
        EXPECT_EQ(decode(chosen, plane).bytes, plane.bytes) << what;
        const std::vector<uint8_t> adapting = compress_plane_adapting(plane, 512);
        EXPECT_LE(adapting.size(), smallest_adapting + smallest_adapting / 50 + 4) << what;
        EXPECT_LE(adapting[0] & 15, 8) << what;
        EXPECT_EQ(decode(adapting, plane, 512).bytes, plane.bytes) << what;
    }
}

TEST(CompressedPlane, RowsLikeTheOneAboveCostAlmostNothing) {
    // 800 x 480 of one level: 96,000 bytes plain; a first row to learn or tell, then 479 rows
    // that are the one above, a decision each.
    for (const Rgb colour : {Rgb{255, 255, 255}, Rgb{128, 128, 128}, Rgb{0, 0, 0}}) {
        Picture flat;
        flat.width = 800;
        flat.height = 480;
        flat.pixels.assign(800 * 480, colour);
        const GreyPlane plane = plane_of(flat);
        const std::vector<uint8_t> z = compress_plane(plane);
        EXPECT_LT(z.size(), 16u + 4u + 60u)
            << int{colour.red} << ": the smallest model and little code";
        EXPECT_LT(compress_plane_adapting(plane, 512).size(), 40u) << int{colour.red};
    }
}

TEST(CompressedPlane, TheRowOddsAreHowOftenARowIsTheOneAbove) {
    // Ten rows of 37, light but for one dark dot each, the dot's place A A B B B A A C C C: rows
    // 1, 3, 4, 6, 8 and 9 are the one above, 6 of 10 (the first's above is light); a dot in
    // light all round also takes a run's "no". The row odds, (6 + 0.4) / (10 + 0.8) in 256ths
    // rounded, are 152, the byte after the 16 of the model (4 neighbours).
    GreyPlane plane;
    plane.width = 37;
    plane.height = 10;
    plane.row_bytes = 10;
    plane.bytes.assign(100, 0);
    const int dot[10] = {30, 30, 10, 10, 10, 30, 30, 20, 20, 20};
    for (int y = 0; y < 10; ++y) {
        plane.bytes[static_cast<size_t>(y * 10 + dot[y] / 4)] =
            static_cast<uint8_t>(3 << (6 - 2 * (dot[y] % 4)));
    }
    for (const bool runs : {false, true}) {
        const std::vector<uint8_t> z = compress_plane_with(plane, 0, 4, 0, runs);
        EXPECT_EQ(z[1 + 16], 152) << runs;
        EXPECT_EQ(decode(z, plane).bytes, plane.bytes) << runs;
    }
}

TEST(CompressedPlane, AnOrderedDitherTakesTheTemplateThatLooksEightPixelsBack) {
    // Each row a random pattern eight pixels wide, repeated: nothing but the pixel eight to
    // the left tells a pixel, which order 1 sees and order 0 does not.
    Picture picture;
    picture.width = 296;
    picture.height = 128;
    std::mt19937 random(5);
    for (int y = 0; y < 128; ++y) {
        uint8_t pattern[8];
        for (uint8_t& p : pattern) {
            const uint8_t v[3] = {0, 128, 255};
            p = v[random() % 3];
        }
        for (int x = 0; x < 296; ++x) {
            const uint8_t g = pattern[x % 8];
            picture.pixels.push_back({g, g, g});
        }
    }
    const GreyPlane plane = plane_of(picture);
    const std::vector<uint8_t> z = compress_plane(plane);
    EXPECT_EQ(z[0] >> 4 & 1, 1); // the order
    // Given only a template, the encoder takes no runs: the mark, order 0 and 10 neighbours.
    EXPECT_EQ(compress_plane_with(plane, 0, 10)[0], 0x8A);
    EXPECT_LT(z.size(), compress_plane_with(plane, 0, 10).size() / 4);
    EXPECT_EQ(decode(z, plane).bytes, plane.bytes);
}

TEST(CompressedPlane, RestartsLetAnyRowsBeDecodedAlone) {
    const Picture pictures_of[] = {make_sample_picture(264, 176), banded_picture(37, 40, 9)};
    for (const Picture& picture : pictures_of) {
        const GreyPlane plane = plane_of(picture);
        const auto height = static_cast<unsigned>(plane.height);
        const auto row_bytes = static_cast<size_t>(plane.row_bytes);
        for (const uint32_t every : {1u, 3u, 16u}) {
            for (const bool adapting : {false, true}) {
                const std::string what = size_of(plane) + " every " + std::to_string(every) +
                                         (adapting ? " adapting" : "");
                const std::vector<uint8_t> z = adapting ? compress_plane_adapting(plane, 512, every)
                                                        : compress_plane(plane, every);
                const size_t state = adapting ? 512 : 0;
                EXPECT_EQ(decode(z, plane, state).bytes, plane.bytes) << what;
                for (const unsigned first : {0u, 1u, every, 2 * every + 1, height - 1}) {
                    for (const unsigned count : {1u, 5u, height, ~0u}) {
                        const Decoded d = decode(z, plane, state, first, count);
                        const size_t end = std::min<size_t>(height, size_t{first} + count);
                        EXPECT_EQ(d.rows_seen, from_to(first, end)) << what << " from " << first;
                        EXPECT_EQ(d.bytes,
                                  std::vector<uint8_t>(plane.bytes.begin() + first * row_bytes,
                                                       plane.bytes.begin() + end * row_bytes))
                            << what << " from " << first << ", " << count;
                    }
                }
                // Rows from the third restart on come out the same with every byte of the
                // codes before it spoilt: nothing before a restart is read.
                const unsigned third = 2 * every;
                // The model: a byte a context, the row odds and, with runs, a level's each.
                const size_t head =
                    adapting ? 1 : 1 + (size_t{1} << (z[0] & 15)) + 1 + 3 * (z[0] >> 5 & 1);
                const size_t segments = (height - 1) / every + 1;
                const size_t table = head + 2, codes = table + 2 * (segments - 1);
                const size_t third_code = codes + (size_t{z[table + 2]} << 8 | z[table + 3]);
                std::vector<uint8_t> spoilt = z;
                for (size_t i = codes; i < third_code; ++i) {
                    spoilt[i] = static_cast<uint8_t>(~spoilt[i]);
                }
                EXPECT_EQ(decode(spoilt, plane, state, third).bytes,
                          std::vector<uint8_t>(plane.bytes.begin() + third * row_bytes,
                                               plane.bytes.end()))
                    << what;
            }
        }
    }
    // Segments whose codes are a byte or none at the end of the array: a noisy top, then
    // light rows, four to a segment.
    {
        Picture picture = banded_picture(29, 12, 4);
        for (size_t i = 29 * 4; i < picture.pixels.size(); ++i) {
            picture.pixels[i] = {255, 255, 255};
        }
        const GreyPlane plane = plane_of(picture);
        for (const bool adapting : {false, true}) {
            const std::vector<uint8_t> z =
                adapting ? compress_plane_adapting(plane, 512, 4) : compress_plane(plane, 4);
            for (const unsigned first : {0u, 4u, 8u, 11u}) {
                EXPECT_EQ(decode(z, plane, adapting ? 512 : 0, first).bytes,
                          std::vector<uint8_t>(plane.bytes.begin() + first * plane.row_bytes,
                                               plane.bytes.end()))
                    << (adapting ? "adapting" : "static") << " from " << first;
            }
        }
    }
    // Restarts no nearer than the plane is high, or past what two bytes say, are none: the
    // array says 0 and decodes whole.
    {
        const GreyPlane plane = plane_of(banded_picture(37, 40, 9));
        for (const uint32_t every : {40u, 41u, 65536u, 70000u}) {
            for (const bool adapting : {false, true}) {
                const std::vector<uint8_t> z = adapting ? compress_plane_adapting(plane, 512, every)
                                                        : compress_plane(plane, every);
                // The model: a byte a context, the row odds and, with runs, a level's each.
                const size_t head =
                    adapting ? 1 : 1 + (size_t{1} << (z[0] & 15)) + 1 + 3 * (z[0] >> 5 & 1);
                EXPECT_EQ(z[head] << 8 | z[head + 1], 0) << every;
                EXPECT_EQ(decode(z, plane, adapting ? 512 : 0).bytes, plane.bytes) << every;
            }
        }
    }
    // No restarts: NAME_rows() decodes from the top and hands only the rows asked for.
    const GreyPlane plane = plane_of(make_sample_picture(264, 176));
    const Decoded d = decode(compress_plane(plane), plane, 0, 100, 3);
    EXPECT_EQ(d.rows_seen, from_to(100, 103));
    EXPECT_TRUE(decode(compress_plane(plane), plane, 0, 176, 1).rows_seen.empty());
}

TEST(CompressedPlane, ABudgetBelowTheSmallestTemplateGivesNoAdaptingArray) {
    const GreyPlane plane = plane_of(make_threshold_picture(9, 4, 3));
    EXPECT_TRUE(compress_plane_adapting(plane, 31).empty());
    EXPECT_EQ(compress_plane_adapting(plane, 32)[0] & 15, 4);
    EXPECT_EQ(adapting_state_bytes(4), 32u);
    EXPECT_EQ(adapting_state_bytes(10), 2048u);
}

TEST(CompressedPlane, AHostileArrayStaysInsideItsBuffers) {
    const GreyPlane plane = plane_of(make_threshold_picture(37, 11, 5));
    const std::vector<uint8_t> good = compress_plane_with(plane, 1, 6, 4);
    const std::vector<uint8_t> adapting = compress_plane_adapting_with(plane, 0, 6, 4);
    std::mt19937 random(11);
    std::vector<std::vector<uint8_t>> hostile = {{}, {6}, {0x16, 255}, {10, 255, 255}};
    // Each array cut at every length through its model, K and restart points and a little
    // past them (a byte of K without the other among them), and half way through its code.
    const size_t through_table = 1 + 64 + 3 + 2 + 2 * 2 + 2;
    for (const std::vector<uint8_t>* whole : {&good, &adapting}) {
        std::vector<size_t> cuts = {whole->size() / 2};
        for (size_t cut = 1; cut <= std::min(through_table, whole->size()); ++cut) {
            cuts.push_back(cut);
        }
        for (const size_t cut : cuts) {
            hostile.emplace_back(whole->begin(), whole->begin() + static_cast<long>(cut));
        }
    }
    for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> noise(1 + random() % 3000);
        for (uint8_t& b : noise) {
            b = static_cast<uint8_t>(random());
        }
        // A template it knows, mostly, runs or not, either order, learning slowly or not.
        noise[0] = static_cast<uint8_t>(kFormatMark | (random() % 8) << 4 | (4 + random() % 7));
        hostile.push_back(noise);
    }
    // What may follow an array in memory: zeros, ones (a restart every row, if read as one)
    // and 0xFF.
    const std::vector<uint8_t> pasts[] = {std::vector<uint8_t>(64, 0x00),
                                          std::vector<uint8_t>(64, 0x01),
                                          std::vector<uint8_t>(64, 0xFF)};
    for (const std::vector<uint8_t>& z : hostile) {
        for (const size_t state : {size_t{0}, size_t{32}, size_t{2048}}) {
            for (const unsigned first : {0u, 5u}) {
                const Decoded d = decode(z, plane, state, first);
                ASSERT_EQ(d.bytes.size(),
                          plane.bytes.size() - first * static_cast<size_t>(plane.row_bytes));
                // Nothing past the array is read: what follows it in memory changes nothing.
                for (const std::vector<uint8_t>& past : pasts) {
                    EXPECT_EQ(decode(z, plane, state, first, ~0u, past).bytes, d.bytes)
                        << z.size() << " bytes, then " << int{past[0]};
                }
                // The unused low pairs of each row's last byte stay 0, whatever the array holds.
                for (size_t y = 0; y < d.rows_seen.size(); ++y) {
                    EXPECT_EQ(
                        d.bytes[y * static_cast<size_t>(plane.row_bytes) + plane.row_bytes - 1] &
                            0x03,
                        0);
                }
            }
        }
    }
    // A template it does not know, an array too short for its model and restart points, or
    // less state than the template takes: a light picture.
    const std::vector<uint8_t> light(plane.bytes.size(), 0);
    // (0x06 and 0x46: earlier versions' arrays, without this format's mark, bit 7.)
    for (const uint8_t t : {0, 3, 11, 0x06, 0x46, 0xBB, 0xCB, 255}) {
        std::vector<uint8_t> z = good;
        z[0] = t;
        EXPECT_EQ(decode(z, plane).bytes, light) << int{t};
    }
    // Learning slowly is a bit only an adapting plane reads.
    std::vector<uint8_t> marked = good;
    marked[0] |= kSlowMark;
    EXPECT_EQ(decode(marked, plane).bytes, plane.bytes);
    EXPECT_EQ(decode({good.begin(), good.begin() + 1 + 64 + 1 + 2}, plane).bytes, light);
    // Restarts every 4 rows of 11: three segments, two places of two bytes after K; a byte short, a
    // light picture, and nothing past the array read (the sanitizers watch).
    const size_t table_end = 1 + 64 + 1 + 2 + 2 * 2;
    EXPECT_EQ(decode({good.begin(), good.begin() + static_cast<long>(table_end) - 1}, plane).bytes,
              light);
    EXPECT_EQ(decode({adapting.begin(), adapting.begin() + 1 + 2 + 2 * 2 - 1}, plane, 128).bytes,
              light);
    EXPECT_EQ(decode(adapting, plane, 127).bytes, light);
    EXPECT_EQ(decode(adapting, plane, 128).bytes, plane.bytes);
    EXPECT_EQ(decode(good, plane).bytes, plane.bytes);
}

// An array's K, read where its header puts it: past the template byte, a static model's 2^k
// nibble bytes, its row odds and, with runs, the runs' three odds; an adapting array's right
// after the template. Arrays made by hand, K 258 (bytes 1, 2); the model's first byte has the
// runs bit set where the template has not, and not where it has.
TEST(CompressedPlane, RestartSpacingIsReadWhereTheHeaderPutsIt) {
    struct Case {
        const char* what;
        std::vector<uint8_t> z;
        bool adapting;
        uint32_t every;
    };
    auto static_array = [](bool runs) {
        std::vector<uint8_t> z = {static_cast<uint8_t>(kFormatMark | (runs ? 0x20 : 0) | 4)};
        z.insert(z.end(), 16, runs ? 0x00 : 0x20); // the nibbles
        z.push_back(200);                          // the row odds
        if (runs) {
            z.insert(z.end(), {10, 20, 30});
        }
        z.insert(z.end(), {1, 2, 0x55});
        return z;
    };
    const std::vector<uint8_t> plain = static_array(false), runs = static_array(true);
    const Case cases[] = {
        {"static", plain, false, 258},
        {"static with runs", runs, false, 258},
        {"adapting", {static_cast<uint8_t>(kFormatMark | 0x20 | 6), 1, 2, 0x55}, true, 258},
        {"cut inside K", {plain.begin(), plain.begin() + 19}, false, 0},
        {"adapting cut inside K", {static_cast<uint8_t>(kFormatMark | 6), 1}, true, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restart_every_of(c.z, c.adapting), c.every) << c.what;
    }
}

// Restart points that say more than the array holds, and arrays cut short, decode the same
// whatever lies in memory past the array: the bytes past its end are never read. (Past its end
// the decoder reads zeros, so a tail of zeros is what an array that ends there decodes to.)
TEST(CompressedPlane, RestartPointsPastTheEndNeverReadPastTheArray) {
    const GreyPlane plane = plane_of(make_threshold_picture(37, 11, 5));
    // Restarts every 4 rows of 11: three segments, the second's and third's starts in the table.
    struct Kind {
        std::vector<uint8_t> z;
        size_t table; // where the restart points start
        size_t state;
    };
    const Kind kinds[] = {{compress_plane_with(plane, 1, 6, 4), 1 + 64 + 1 + 2, 0},
                          {compress_plane_adapting_with(plane, 0, 6, 4), 1 + 2, 128}};
    std::mt19937 random(17);
    std::vector<uint8_t> ones(64, 0xFF), noise(64);
    for (uint8_t& b : noise) {
        b = static_cast<uint8_t>(random());
    }
    for (const Kind& kind : kinds) {
        ASSERT_EQ(kind.z[kind.table - 2] << 8 | kind.z[kind.table - 1], 4);
        const unsigned code = static_cast<unsigned>(kind.z.size() - kind.table - 4);
        // The second segment's start and the third's: at the code's last bytes, at its end, past
        // it and far past, and out of order.
        const std::pair<unsigned, unsigned> points[] = {
            {code - 1, 0xFFFF}, {code - 1, code + 1}, {code, 0xFFFF},      {0xFFFF, 0xFFFF},
            {0, 0xFFFF},        {code + 8, 2},        {code - 2, code - 1}};
        for (const auto& [second, third] : points) {
            std::vector<uint8_t> z = kind.z;
            z[kind.table] = static_cast<uint8_t>(second >> 8);
            z[kind.table + 1] = static_cast<uint8_t>(second);
            z[kind.table + 2] = static_cast<uint8_t>(third >> 8);
            z[kind.table + 3] = static_cast<uint8_t>(third);
            for (const unsigned first : {0u, 4u, 8u}) {
                const Decoded zeros = decode(z, plane, kind.state, first, ~0u, {});
                EXPECT_EQ(zeros.bytes.size(), (11 - first) * static_cast<size_t>(plane.row_bytes));
                for (const std::vector<uint8_t>* tail : {&ones, &noise}) {
                    EXPECT_EQ(decode(z, plane, kind.state, first, ~0u, *tail).bytes, zeros.bytes)
                        << kind.state << " " << second << " " << third << " from " << first;
                }
            }
        }
    }
}

TEST(CompressedPlane, AModelsNibbleZeroIsAnEighthOfA256th) {
    // One pixel, 4 neighbours of order 0, no runs: every nibble 0, the row odds 1, no restarts;
    // then the code. Its first 15 bits are the offset O (range 32768). "The row above?" takes
    // (32768 >> 8) * 1 = 128: O >= 128, no; the range 32640 is made whole once, so the offset
    // is 2 (O - 128) and the code's 16th bit, and the range 65280. "Light?" at an eighth of a
    // 256th takes 65280 >> 11 = 31 (at a whole 256th, 255): an offset of 31 or more is no, and
    // then "mid?" takes (65280 - 31) >> 11 = 31 of what is left.
    const GreyPlane plane = plane_of(make_threshold_picture(1, 1, 3));
    std::vector<uint8_t> head = {static_cast<uint8_t>(kFormatMark | 4)};
    head.insert(head.end(), 16, 0x00);
    head.insert(head.end(), {1, 0, 0});
    struct Case {
        uint8_t code[2];
        uint8_t row; // the pixel's code in the row's highest two bits
    };
    const Case cases[] = {
        {{0x01, 0x64}, 0xC0}, // O 178, offset 100: no (not light), 69 left: no (not mid), dark
        {{0x01, 0x1E}, 0x00}, // O 143, offset 30: yes, light
        {{0x01, 0x3E}, 0xC0}, // O 159, offset 62: no, 31 left: no, dark
        {{0x01, 0x3C}, 0x40}, // O 158, offset 60: no, 29 left: yes, mid
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> z = head;
        z.insert(z.end(), c.code, c.code + 2);
        const Decoded d = decode(z, plane);
        ASSERT_EQ(d.bytes.size(), 1u);
        EXPECT_EQ(d.bytes[0], c.row) << int{c.code[1]};
    }
}

// An adapting plane's odds move an eighth of the way after each decision, or with the slow
// mark a sixteenth: from 128, a yes makes them 144 or 136, a no 112 or 120. Each array is
// k = 4, order 0, no runs, no restarts; its code's first 15 bits are the offset O (range
// 32768), and each decision at 128 takes a bound of 128 * 128 = 16384.
// - 2 x 1, O 20864, then zeros: "the row above?" no (O >= 16384); offset 2 * 4480 = 8960. Pixel
//   0's "light?" yes; offset 17920. Pixel 1 has pixel 0's context (every neighbour light):
//   "light?" at 144 takes 18432, yes, light; at 136, 17408: no, offset 512, range 15360 made
//   30720, offset 1024; "mid?" at 128 takes 120 * 128 = 15360: yes, mid.
// - 1 x 2, O 26432, then zeros: row 0 "the row above?" no, offset 20096; "light?" no, 3712
//   made 7424; "mid?" yes, mid, offset 14848. Row 1's "the row above?" at 112 takes 14336: no,
//   offset 512, range 18432 made 36864, offset 1024; "light?" (a new context, N not light) at
//   128 takes 144 * 128 = 18432: yes, light. At 120 it takes 15360: yes, the row above, mid.
TEST(CompressedPlane, AnAdaptingPlanesOddsMoveAnEighthOrSlowlyASixteenth) {
    const struct {
        int32_t width, height;
        std::vector<uint8_t> code; // O's 15 bits, then the bits after it
        std::vector<uint8_t> rows, slow_rows;
    } cases[] = {
        {2, 1, {0xA3}, {0x00}, {0x10}},
        {1, 2, {0xCE, 0x80}, {0x40, 0x00}, {0x40, 0x40}},
    };
    for (const auto& c : cases) {
        const GreyPlane plane = plane_of(make_threshold_picture(c.width, c.height, 3));
        for (const bool slow : {false, true}) {
            std::vector<uint8_t> z = {
                static_cast<uint8_t>(kFormatMark | (slow ? kSlowMark : 0) | 4), 0, 0};
            z.insert(z.end(), c.code.begin(), c.code.end());
            EXPECT_EQ(decode(z, plane, adapting_state_bytes(4)).bytes, slow ? c.slow_rows : c.rows)
                << c.width << " x " << c.height << (slow ? " slowly" : "");
        }
    }
}

// The encoder weighs nibble 0 at the eighth of a 256th it is coded at. A dark page with a light
// dot a row: in context 0 (no light neighbour) "light?" is yes about once in `width` pixels.
// Once in 260, nibble 1 (1/128) costs (7 + 259 * 0.0113) / 260 = 0.038 bits a decision and
// nibble 0 (1/2048) (11 + 259 * 0.0007) / 260 = 0.043 (weighed as a 256th it would seem 0.036):
// nibble 1. Once in 1000, nibble 0 costs 0.0118 and nibble 1 0.0183: nibble 0.
TEST(CompressedPlane, NibbleZeroIsChosenAtTheOddsItIsCodedAt) {
    const struct {
        int32_t width;
        uint8_t nibble;
    } cases[] = {{260, 1}, {1000, 0}};
    for (const auto& c : cases) {
        const int32_t height = 30;
        std::vector<Rgb> pixels(static_cast<size_t>(c.width) * height, Rgb{0, 0, 0});
        for (int32_t y = 0; y < height; ++y) {
            pixels[static_cast<size_t>(y) * c.width + (y * 97) % c.width] = Rgb{255, 255, 255};
        }
        const GreyPlane plane = plane_of(make_picture(c.width, height, pixels));
        const std::vector<uint8_t> z = compress_plane_with(plane, 0, 4);
        ASSERT_EQ(z[0], kFormatMark | 4);
        EXPECT_EQ(z[1] >> 4, c.nibble) << c.width;
        EXPECT_EQ(decode(z, plane).bytes, plane.bytes);
    }
}

// A model's odds are the picture's own counts, nothing added: a context that answers one yes
// and nothing else takes the likeliest yes there is, nibble 15 (255 of 256), and a context
// that answers no, or is never reached, nibble 0. One mid pixel, 4 neighbours of order 0: its
// row is not the light one above, and it answers "light?" no and "mid?" yes in its context.
TEST(CompressedPlane, AModelsOddsAreThePicturesOwnCounts) {
    const GreyPlane plane = plane_of(make_picture(1, 1, {{128, 128, 128}}));
    const std::vector<uint8_t> z = compress_plane_with(plane, 0, 4);
    ASSERT_EQ(z[0], kFormatMark | 4);
    const std::vector<uint8_t> model(z.begin() + 1, z.begin() + 17); // "light?" high, "mid?" low
    EXPECT_EQ(std::count(model.begin(), model.end(), 0x0F), 1);
    EXPECT_EQ(std::count(model.begin(), model.end(), 0x00), 15);
    EXPECT_EQ(decode(z, plane).bytes, plane.bytes);
}

TEST(CompressedPlane, TheFuzzersKeptInputsDecodeInsideTheirBuffers) {
    // Each as the decoder's fuzzer reads its input: width, height, then the array (an empty one
    // given as no array at all).
    const std::filesystem::path kept =
        std::filesystem::path(BMP2GREY_SOURCE_DIR) / "fuzz" / "regressions" / "rows";
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
        const std::vector<uint8_t> input = read_file(entry.path().string());
        ASSERT_GE(input.size(), 2u) << entry.path();
        const unsigned width = 1 + input[0] % 64, height = 1 + input[1] % 32;
        const std::vector<uint8_t> z(input.begin() + 2, input.end());
        std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(width)), state(2048);
        for (unsigned char* learnt : {static_cast<unsigned char*>(nullptr), state.data()}) {
            unsigned seen = 0;
            bmp2grey_rows(
                z.empty() ? nullptr : z.data(), z.size(), width, height, 0, height, rows.data(),
                learnt, 2048,
                [](unsigned, const unsigned char*, void* context) {
                    ++*static_cast<unsigned*>(context);
                },
                &seen);
            EXPECT_EQ(seen, height) << entry.path();
        }
    }
}

// ---- the red plane beside it ----

// Red among white, grey and black: `red_share` of the pixels in blobs (a pixel copies its left
// or upper neighbour half of the time), the rest greys.
Picture red_picture(int32_t width, int32_t height, uint32_t seed, int red_share_percent) {
    std::mt19937 random(seed);
    const Rgb colours[4] = {{255, 0, 0}, {255, 255, 255}, {128, 128, 128}, {0, 0, 0}};
    std::vector<Rgb> pixels;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (random() % 2 == 0 && (x > 0 || y > 0)) {
                pixels.push_back(x > 0 && random() % 2 ? pixels.back()
                                 : y > 0               ? pixels[pixels.size() - width]
                                                       : pixels.back());
            } else {
                const bool red = static_cast<int>(random() % 100) < red_share_percent;
                pixels.push_back(red ? colours[0] : colours[1 + random() % 3]);
            }
        }
    }
    return make_picture(width, height, pixels);
}

// The red bits of a picture, packed here: a bit a pixel, the leftmost highest, rows padded.
RedPlane red_bits_of(const Picture& picture) {
    RedPlane red;
    red.width = static_cast<uint32_t>(picture.width);
    red.height = static_cast<uint32_t>(picture.height);
    red.row_bytes = (red.width + 7) / 8;
    red.bytes.assign(static_cast<size_t>(red.row_bytes) * red.height, 0);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const Rgb p = picture.at(x, y);
            if (p.red >= 172 && p.green <= 84 && p.blue <= 84) {
                red.bytes[static_cast<size_t>(y) * red.row_bytes + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return red;
}

struct DecodedBoth {
    std::vector<uint8_t> grey, red;
    std::vector<unsigned> rows_seen;
};

// Both planes' rows as the decoder hands them out, from exactly three grey rows and two red
// rows of room.
DecodedBoth decode_both(const std::vector<uint8_t>& z, const std::vector<uint8_t>& red_z,
                        const GreyPlane& plane) {
    struct Sink {
        DecodedBoth decoded;
        size_t row_bytes, red_bytes;
    } sink{{}, static_cast<size_t>(plane.row_bytes), (static_cast<size_t>(plane.width) + 7) / 8};
    std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(static_cast<size_t>(plane.width)), 0xA5),
        red_rows(2 * sink.red_bytes, 0xFF);
    bmp2grey_rows_with_red(
        z.data(), z.size(), red_z.empty() ? nullptr : red_z.data(), red_z.size(),
        static_cast<unsigned>(plane.width), static_cast<unsigned>(plane.height), rows.data(),
        red_rows.data(), nullptr, 0,
        [](unsigned y, const unsigned char* row, const unsigned char* red_row, void* context) {
            auto* s = static_cast<Sink*>(context);
            s->decoded.rows_seen.push_back(y);
            s->decoded.grey.insert(s->decoded.grey.end(), row, row + s->row_bytes);
            s->decoded.red.insert(s->decoded.red.end(), red_row, red_row + s->red_bytes);
        },
        &sink);
    return sink.decoded;
}

TEST(CompressedRedPlane, BothPlanesComeBackRowForRow) {
    // Widths on and off a byte's eight pixels, red rare to common, and the sample's red band.
    std::vector<Picture> all;
    uint32_t seed = 1;
    for (const auto& size :
         std::vector<std::pair<int, int>>{{1, 1}, {8, 1}, {9, 3}, {13, 6}, {64, 2}, {296, 128}}) {
        for (const int share : {0, 5, 50, 100}) {
            all.push_back(red_picture(size.first, size.second, seed++, share));
        }
    }
    all.push_back(make_sample_picture(800, 480));
    for (const Picture& picture : all) {
        const GreyPlane plane = plane_of(picture);
        const RedPlane red = red_bits_of(picture);
        const std::string what = std::to_string(plane.width) + "x" + std::to_string(plane.height);
        const std::vector<uint8_t> z = compress_plane(plane);
        const std::vector<uint8_t> red_z = compress_red_plane(plane, red);
        const DecodedBoth d = decode_both(z, red_z, plane);
        EXPECT_EQ(d.grey, plane.bytes) << what;
        EXPECT_EQ(d.red, red.bytes) << what;
        ASSERT_EQ(d.rows_seen.size(), static_cast<size_t>(plane.height)) << what;
        for (size_t y = 0; y < d.rows_seen.size(); ++y) {
            EXPECT_EQ(d.rows_seen[y], y) << what;
        }
        // The grey plane's entry alone gives the same grey rows from the same array.
        EXPECT_EQ(decode(z, plane).bytes, plane.bytes) << what;
    }
}

TEST(CompressedRedPlane, NoRedTakesLittleMoreThanItsModel) {
    // 800 x 480 of white: 48,000 bytes of red plane, every bit 0.
    const Picture white = red_picture(800, 480, 3, 0);
    const std::vector<uint8_t> red_z = compress_red_plane(plane_of(white), red_bits_of(white));
    EXPECT_LT(red_z.size(), 16u + 300u);
    // Red in blobs compresses well below its plain plane.
    const Picture blobs = red_picture(296, 128, 4, 30);
    EXPECT_LT(compress_red_plane(plane_of(blobs), red_bits_of(blobs)).size(), 37u * 128u / 2);
}

TEST(CompressedRedPlane, AHostileRedArrayStaysInsideItsBuffers) {
    const Picture picture = red_picture(37, 11, 5, 40);
    const GreyPlane plane = plane_of(picture);
    const std::vector<uint8_t> z = compress_plane(plane);
    const std::vector<uint8_t> good = compress_red_plane(plane, red_bits_of(picture));
    std::mt19937 random(13);
    std::vector<std::vector<uint8_t>> hostile = {{}, {1}, {255, 255}};
    for (size_t cut : {size_t{15}, size_t{16}, good.size() / 2}) {
        hostile.emplace_back(good.begin(),
                             good.begin() + static_cast<long>(std::min(cut, good.size())));
    }
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> noise(random() % 300);
        for (uint8_t& b : noise) {
            b = static_cast<uint8_t>(random());
        }
        hostile.push_back(noise);
    }
    const size_t red_bytes = (37 + 7) / 8;
    for (const std::vector<uint8_t>& red_z : hostile) {
        const DecodedBoth d = decode_both(z, red_z, plane);
        // The grey rows never change with the red array, and red lies only on light pixels.
        EXPECT_EQ(d.grey, plane.bytes);
        ASSERT_EQ(d.red.size(), red_bytes * 11);
        for (int32_t y = 0; y < 11; ++y) {
            EXPECT_EQ(d.red[y * red_bytes + red_bytes - 1] & 0x07, 0) << "padding bits stay 0";
            for (int32_t x = 0; x < 37; ++x) {
                const bool red = (d.red[y * red_bytes + x / 8] >> (7 - x % 8)) & 1;
                EXPECT_FALSE(red && plane_code(plane, x, y) != GreyCode::light);
            }
        }
    }
    // An array too short for its model has no red.
    for (const std::vector<uint8_t>& short_model :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(15, 255)}) {
        EXPECT_EQ(decode_both(z, short_model, plane).red, std::vector<uint8_t>(red_bytes * 11, 0));
    }
}

TEST(CompressedRedPlane, BesideAnAdaptingPlaneBothComeBackRowForRow) {
    for (const Picture& picture :
         {red_picture(9, 3, 21, 50), red_picture(296, 128, 22, 5), make_sample_picture(264, 176)}) {
        const GreyPlane plane = plane_of(picture);
        const RedPlane red = red_bits_of(picture);
        const std::vector<uint8_t> z = compress_plane_adapting(plane, 512);
        const std::vector<uint8_t> red_z = compress_red_plane(plane, red);
        struct Sink {
            std::vector<uint8_t> grey, red;
            size_t row_bytes, red_bytes;
        } sink{{},
               {},
               static_cast<size_t>(plane.row_bytes),
               (static_cast<size_t>(plane.width) + 7) / 8};
        std::vector<unsigned char> rows(BMP2GREY_ROWS_ROOM(static_cast<size_t>(plane.width))),
            red_rows(2 * sink.red_bytes), state(512);
        bmp2grey_rows_with_red(
            z.data(), z.size(), red_z.data(), red_z.size(), static_cast<unsigned>(plane.width),
            static_cast<unsigned>(plane.height), rows.data(), red_rows.data(), state.data(), 512,
            [](unsigned, const unsigned char* row, const unsigned char* red_row, void* context) {
                auto* s = static_cast<Sink*>(context);
                s->grey.insert(s->grey.end(), row, row + s->row_bytes);
                s->red.insert(s->red.end(), red_row, red_row + s->red_bytes);
            },
            &sink);
        EXPECT_EQ(sink.grey, plane.bytes) << plane.width;
        EXPECT_EQ(sink.red, red.bytes) << plane.width;
    }
}

} // namespace

TEST(CompressedPlane, APictureDescribedOnceComesBackThroughItsEntries) {
    // What a generated unit's entries call: the picture described once, the rooms the
    // decoder's own; static, adapting, and with the red plane, at widths on and off a byte.
    for (const auto& size : std::vector<std::pair<int, int>>{{1, 3}, {9, 5}, {13, 6}, {203, 77}}) {
        const Picture picture = red_picture(size.first, size.second, 7, 50);
        const GreyPlane plane = plane_of(picture);
        const RedPlane red = red_bits_of(picture);
        const std::string what = size_of(plane);
        const std::vector<uint8_t> z = compress_plane(plane),
                                   a = compress_plane_adapting(plane, 512),
                                   red_z = compress_red_plane(plane, red);
        struct Sink {
            size_t row_bytes, red_bytes;
            std::vector<uint8_t> grey, red;
        };
        const auto take = [](unsigned, const unsigned char* row, void* context) {
            auto* s = static_cast<Sink*>(context);
            s->grey.insert(s->grey.end(), row, row + s->row_bytes);
        };
        const auto take_both = [](unsigned, const unsigned char* row, const unsigned char* red_row,
                                  void* context) {
            auto* s = static_cast<Sink*>(context);
            s->grey.insert(s->grey.end(), row, row + s->row_bytes);
            s->red.insert(s->red.end(), red_row, red_row + s->red_bytes);
        };
        const auto width = static_cast<unsigned>(plane.width);
        const auto height = static_cast<unsigned>(plane.height);
        const unsigned state = static_cast<unsigned>(adapting_state_bytes(kFewestNeighbours)) << 4;
        const bmp2grey_picture still = {z.data(), z.size(), red_z.data(), red_z.size(), width,
                                        height,   0};
        const bmp2grey_picture learning = {a.data(), a.size(), red_z.data(), red_z.size(),
                                           width,    height,   state};
        const size_t row_bytes = static_cast<size_t>(plane.row_bytes), red_bytes = red.row_bytes;
        Sink s{row_bytes, red_bytes, {}, {}};
        bmp2grey_picture_rows(0, height, take, &s, &still);
        EXPECT_EQ(s.grey, plane.bytes) << what;
        s.grey.clear();
        bmp2grey_picture_rows(1, 2, take, &s, &still);
        EXPECT_EQ(s.grey, std::vector<uint8_t>(
                              plane.bytes.begin() + static_cast<long>(row_bytes),
                              plane.bytes.begin() +
                                  static_cast<long>(std::min<size_t>(3, height) * row_bytes)))
            << what << " from row 1";
        s.grey.clear();
        bmp2grey_picture_rows_adapting(0, height, take, &s, &learning);
        EXPECT_EQ(s.grey, plane.bytes) << what << " adapting";
        for (const bool adapting : {false, true}) {
            Sink both{row_bytes, red_bytes, {}, {}};
            if (adapting) {
                bmp2grey_picture_rows_with_red_adapting(take_both, &both, &learning);
            } else {
                bmp2grey_picture_rows_with_red(take_both, &both, &still);
            }
            EXPECT_EQ(both.grey, plane.bytes) << what << " with red, adapting " << adapting;
            EXPECT_EQ(both.red, red.bytes) << what << " with red, adapting " << adapting;
        }
    }
}

TEST(CompressedPlane, RunsAreTakenWithinTheirAllowance) {
    // Drawings of bands of each level across noise: runs save decisions where the bands are and
    // cost a decision at each band's edge. Each encoder's choice, against the smallest arrays
    // of every template with runs and without (made by the encoders given the template): runs
    // wherever they are no more than a 64th larger, none where they are clearly more.
    std::vector<GreyPlane> planes;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        planes.push_back(plane_of(banded_picture(37 + static_cast<int>(seed % 7) * 19,
                                                 24 + static_cast<int>(seed % 5) * 9, seed)));
    }
    // And light pages with dark dots scattered along every second to fourth row, a third of the
    // fours having one: there the runs' answers cost more than the pixels they spare.
    for (int every = 2; every <= 4; ++every) {
        GreyPlane dots;
        dots.width = 96;
        dots.height = 48;
        dots.row_bytes = 24;
        dots.bytes.assign(24 * 48, 0);
        uint32_t random = 7;
        for (int y = every - 1; y < dots.height; y += every) {
            for (int x = 0; x < dots.width; x += 4) {
                random = random * 1103515245u + 12345u;
                if ((random >> 16) % 3 == 0) {
                    dots.bytes[static_cast<size_t>(y * 24 + x / 4)] =
                        static_cast<uint8_t>(3 << (6 - 2 * ((random >> 20) % 4)));
                }
            }
        }
        planes.push_back(dots);
    }
    size_t within = 0, clearly_more[2] = {0, 0};
    for (const GreyPlane& plane : planes) {
        for (const bool adapting : {false, true}) {
            size_t best[2] = {SIZE_MAX, SIZE_MAX};
            for (const bool runs : {false, true}) {
                for (int order = 0; order < kOrders; ++order) {
                    for (int n = kFewestNeighbours; n <= 8; ++n) {
                        const size_t bytes =
                            (adapting ? compress_plane_adapting_with(plane, order, n, 0, runs)
                                      : compress_plane_with(plane, order, n, 0, runs))
                                .size();
                        best[runs] = std::min(best[runs], bytes);
                    }
                }
            }
            const std::vector<uint8_t> chosen =
                adapting ? compress_plane_adapting(plane, 512) : compress_plane(plane);
            const bool took_runs = (chosen[0] >> 5 & 1) != 0;
            // Margins for the encoders' estimates, which are not the coded sizes to the byte.
            const double ratio = static_cast<double>(best[1]) / static_cast<double>(best[0]);
            const std::string what =
                size_of(plane) + (adapting ? " adapting" : "") + " ratio " + std::to_string(ratio);
            if (ratio > 1.003 && ratio < 1.012 && best[0] > 200) {
                EXPECT_TRUE(took_runs) << what;
                ++within;
            } else if (ratio > 1.03) {
                EXPECT_FALSE(took_runs) << what;
                ++clearly_more[adapting];
            }
        }
    }
    EXPECT_GT(within, 0u) << "no drawing whose runs cost a little more";
    EXPECT_GT(clearly_more[0], 0u) << "no drawing whose runs cost clearly more";
    EXPECT_GT(clearly_more[1], 0u) << "no drawing whose runs cost clearly more, adapting";
}

TEST(CompressedPlane, RestartsWhosePointsFitAreKeptWhenTheCodePasses64KiB) {
    // Noise near the thresholds: 800 x 720 takes some 87 KiB of code, and a restart halfway
    // down starts within the 65535 bytes its point can say.
    const GreyPlane plane = plane_of(make_threshold_picture(800, 720, 9));
    const std::vector<uint8_t> z = compress_plane_with(plane, 0, 4, 360);
    // Template, 16 model bytes, the row odds; then K and one restart point.
    const size_t head = 1 + 16 + 1;
    ASSERT_GT(z.size(), head + 4 + 65535u);
    EXPECT_EQ(restart_every_of(z, false), 360u);
    const uint32_t point = uint32_t{z[head + 2]} << 8 | z[head + 3];
    EXPECT_GT(point, 0u);
    EXPECT_LE(point, 65535u);
    // The second segment alone gives the rows from 360 on.
    const Decoded d = decode(z, plane, 0, 360, 360);
    const size_t row_bytes = static_cast<size_t>(plane.row_bytes);
    EXPECT_EQ(d.bytes, std::vector<uint8_t>(plane.bytes.begin() + 360 * row_bytes,
                                            plane.bytes.end()));
}
