// The compressed plane: every picture comes back row for row through the firmware's own
// decoder, every template and size; a hostile array never makes it read or write outside its
// buffers (the sanitizer build watches that).
#include <gtest/gtest.h>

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

// Each row as the decoder hands it out, from exactly two rows of room.
Decoded decode(const std::vector<uint8_t>& z, const GreyPlane& plane) {
    struct Sink {
        Decoded decoded;
        size_t row_bytes;
    } sink{{}, static_cast<size_t>(plane.row_bytes)};
    std::vector<unsigned char> rows(2 * sink.row_bytes);
    bmp2grey_each_row(
        z.data(), z.size(), static_cast<unsigned>(plane.width), static_cast<unsigned>(plane.height),
        rows.data(),
        [](unsigned y, const unsigned char* row, void* context) {
            auto* s = static_cast<Sink*>(context);
            s->decoded.rows_seen.push_back(y);
            s->decoded.bytes.insert(s->decoded.bytes.end(), row, row + s->row_bytes);
        },
        &sink);
    return sink.decoded;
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

TEST(CompressedPlane, EveryPictureComesBackRowForRowWithEitherTemplate) {
    for (const Picture& picture : pictures()) {
        const GreyPlane plane = plane_of(picture);
        const std::string what = std::to_string(plane.width) + "x" + std::to_string(plane.height);
        for (int kind = 0; kind < kTemplateCount; ++kind) {
            const std::vector<uint8_t> z = compress_plane_with(plane, kind);
            const Decoded d = decode(z, plane);
            EXPECT_EQ(d.bytes, plane.bytes) << what << " template " << kind;
            std::vector<unsigned> order(static_cast<size_t>(plane.height));
            for (size_t y = 0; y < order.size(); ++y) {
                order[y] = static_cast<unsigned>(y);
            }
            EXPECT_EQ(d.rows_seen, order) << what;
        }
        // The encoder's own choice is the smaller.
        const size_t chosen = compress_plane(plane).size();
        EXPECT_EQ(chosen, std::min(compress_plane_with(plane, 0).size(),
                                   compress_plane_with(plane, 1).size()))
            << what;
    }
}

TEST(CompressedPlane, AFlatPictureTakesLittleMoreThanItsModel) {
    Picture flat;
    flat.width = 800;
    flat.height = 480;
    flat.pixels.assign(800 * 480, Rgb{255, 255, 255});
    const std::vector<uint8_t> z = compress_plane(plane_of(flat));
    EXPECT_EQ(z[0], 0) << "the small model";
    EXPECT_LT(z.size(), 163u + 400u) << "96,000 bytes of light";
}

TEST(CompressedPlane, AHostileArrayStaysInsideItsBuffers) {
    const GreyPlane plane = plane_of(make_threshold_picture(37, 11, 5));
    const std::vector<uint8_t> good = compress_plane_with(plane, 1);
    std::mt19937 random(11);
    std::vector<std::vector<uint8_t>> hostile = {{}, {1}, {0, 255}};
    for (size_t cut : {size_t{1}, size_t{163}, size_t{1459}, good.size() / 2}) {
        hostile.emplace_back(good.begin(),
                             good.begin() + static_cast<long>(std::min(cut, good.size())));
    }
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> noise(random() % 3000);
        for (uint8_t& b : noise) {
            b = static_cast<uint8_t>(random());
        }
        hostile.push_back(noise);
    }
    for (const std::vector<uint8_t>& z : hostile) {
        // Exactly sized copies, so a read past either end is seen by the sanitizers.
        std::vector<uint8_t> exact(z);
        const Decoded d = decode(exact, plane);
        EXPECT_EQ(d.bytes.size(), plane.bytes.size());
        // The unused low pairs of each row's last byte stay 0, whatever the array holds.
        for (int32_t y = 0; y < plane.height; ++y) {
            EXPECT_EQ(
                d.bytes[static_cast<size_t>(y * plane.row_bytes + plane.row_bytes - 1)] & 0x03, 0);
        }
    }
    // An array too short for its model is a light picture.
    const Decoded short_model = decode({1, 200, 200}, plane);
    EXPECT_EQ(short_model.bytes, std::vector<uint8_t>(plane.bytes.size(), 0));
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
        std::vector<unsigned char> rows(2 * ((width + 3) / 4));
        unsigned seen = 0;
        bmp2grey_each_row(
            z.empty() ? nullptr : z.data(), z.size(), width, height, rows.data(),
            [](unsigned, const unsigned char*, void* context) {
                ++*static_cast<unsigned*>(context);
            },
            &seen);
        EXPECT_EQ(seen, height) << entry.path();
    }
}

} // namespace
