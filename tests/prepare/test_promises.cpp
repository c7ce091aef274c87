// bmp2grey-prepare keeps the converter's promises, as its users run it: damaged pictures
// refused with the old output kept, memory tied to what the file holds, the input never
// replaced, transparency and colour as viewers show them, pipes read like files, every BMP
// header and an animation's first frame, and no temporary after a file-size limit.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdlib.h>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "format_writers.h"
#include "golden.h"
#include "icc_profile.h"
#include "jpeg_writer.h"
#include "png_files.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class Promises : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bmp2grey-promises-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    ToolRun prepare(std::vector<std::string> args, const RunLimits& limits = RunLimits{}) {
        args.insert(args.begin(), BMP2GREY_PREPARE_PATH);
        return run_program(args, dir_, limits);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            all.push_back(entry.path().filename().string());
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string dir_;
};

// ---- pictures made here ----

// A photo-like picture: smooth colour gradients, so colours and tones all matter.
std::vector<uint8_t> gradient_rgb(int w, int h) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgb.push_back(static_cast<uint8_t>(255 * x / (w - 1)));
            rgb.push_back(static_cast<uint8_t>(255 * y / (h - 1)));
            rgb.push_back(static_cast<uint8_t>(255 - 255 * (x + y) / (w + h - 2)));
        }
    }
    return rgb;
}

Bytes jpeg_of(const std::vector<uint8_t>& rgb, int w, int h, bool progressive,
              const Bytes& profile = {}) {
    JpegLayout layout;
    layout.width = w;
    layout.height = h;
    layout.progressive = progressive;
    layout.icc = profile;
    return write_jpeg(layout, rgb);
}

Bytes png_rgba(const std::vector<uint8_t>& rgba, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr);
    Bytes file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr);
    file.resize(size);
    return file;
}

void put_be32(Bytes* b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        b->push_back(static_cast<uint8_t>(v >> shift));
    }
}

void png_chunk(Bytes* b, const char* type, const Bytes& data) {
    put_be32(b, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    b->insert(b->end(), body.begin(), body.end());
    put_be32(b, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// ---- damaged JPEGs ----

TEST_F(Promises, CutShortAndCorruptJpegsAreRefusedAndTheOldOutputStays) {
    const std::vector<uint8_t> rgb = gradient_rgb(96, 64);
    for (const bool progressive : {false, true}) {
        const Bytes good = jpeg_of(rgb, 96, 64, progressive);
        Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
        Bytes corrupt = good;
        // Entropy-coded data overwritten half way through, as a bad sector would.
        std::fill(corrupt.begin() + static_cast<long>(good.size() / 2),
                  corrupt.begin() + static_cast<long>(good.size() / 2 + 64), 0x00);
        for (const auto& [name, bytes] : {std::pair<std::string, Bytes>{"cut.jpg", cut},
                                          std::pair<std::string, Bytes>{"corrupt.jpg", corrupt}}) {
            SCOPED_TRACE(name + (progressive ? " progressive" : " baseline"));
            ASSERT_TRUE(write_file(path(name), bytes));
            ASSERT_TRUE(write_file(path("out.bmp"), {'o', 'l', 'd'}));
            const ToolRun run = prepare({"--size", "48x32", name, "out.bmp"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(
                run.err.rfind("bmp2grey-prepare: " + name + ": it cannot be decoded (libjpeg: ", 0),
                0u)
                << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(read_file(path("out.bmp")), (Bytes{'o', 'l', 'd'}));
        }
        ASSERT_TRUE(write_file(path("good.jpg"), good));
        EXPECT_EQ(prepare({"--size", "48x32", "good.jpg", "out.bmp"}).status, 0);
    }
}

// djpeg, libjpeg's own decoder, is the judge: every JPEG it refuses (an error, or a warning
// about corrupt data: status 1 or 2), with 8 bytes overwritten at a random place, is refused
// here too, whichever rows the panel needs; none crashes. Seeded, so a failure repeats.
TEST_F(Promises, EveryJpegDjpegRefusesIsRefusedToo) {
    const std::string djpeg = BMP2GREY_DJPEG_PATH;
    if (djpeg.empty()) {
        GTEST_SKIP() << "djpeg is not installed (apt-get install libjpeg-turbo-progs)";
    }
    // Texture as well as gradients, so every part of the entropy-coded data matters.
    std::vector<uint8_t> rgb = gradient_rgb(160, 120);
    uint32_t noise = 12345;
    for (uint8_t& v : rgb) {
        noise = noise * 1103515245u + 12345u;
        v = static_cast<uint8_t>(v / 2 + (noise >> 25));
    }
    for (const bool progressive : {false, true}) {
        const Bytes good = jpeg_of(rgb, 160, 120, progressive);
        int refused_by_djpeg = 0;
        uint32_t seed = progressive ? 777u : 42u;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int hit = 0; hit < 40; ++hit) {
            Bytes bytes = good;
            const size_t at = 2 + next() % (good.size() - 12);
            for (size_t i = 0; i < 8; ++i) {
                bytes[at + i] = static_cast<uint8_t>(next());
            }
            const std::string name = "hit" + std::to_string(hit) + ".jpg";
            ASSERT_TRUE(write_file(path(name), bytes));
            const ToolRun judge = run_program({djpeg, "-outfile", path("judge.ppm"), name}, dir_);
            // The panel's own size and a small one: which rows are needed must not matter.
            for (const std::vector<std::string>& size :
                 {std::vector<std::string>{}, std::vector<std::string>{"--size", "16x12"}}) {
                std::vector<std::string> args = size;
                args.insert(args.end(), {name, "out.bmp"});
                const ToolRun run = prepare(args);
                SCOPED_TRACE(name + (progressive ? " progressive" : " baseline") +
                             (size.empty() ? "" : " 16x12") + ", at byte " + std::to_string(at) +
                             "; djpeg: " + judge.err);
                EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
                if (judge.status != 0) {
                    EXPECT_EQ(run.status, 1) << "accepted what djpeg refuses";
                }
            }
            refused_by_djpeg += judge.status != 0 ? 1 : 0;
        }
        // The hits must test something: most damage is seen.
        EXPECT_GE(refused_by_djpeg, 10) << (progressive ? "progressive" : "baseline");
    }
}

uint32_t be32_at(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Whether a non-interlaced 8-bit PNG of `width` x `height` with `bytes_per_pixel` is whole,
// judged here without libpng: every chunk whole with its CRC right up to IEND, the image data
// inflating to exactly the rows' bytes and no further, each row's filter type 0 to 4.
bool png_is_whole(const Bytes& file, uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
    Bytes idat;
    size_t at = 8;
    bool ended = false;
    while (!ended) {
        if (at + 12 > file.size()) {
            return false;
        }
        const uint32_t length = be32_at(file, at);
        if (length > file.size() - at - 12) {
            return false;
        }
        const uint8_t* type = &file[at + 4];
        if (crc32(0, type, length + 4) != be32_at(file, at + 8 + length)) {
            return false;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            idat.insert(idat.end(), type + 4, type + 4 + length);
        }
        ended = std::memcmp(type, "IEND", 4) == 0;
        at += 12 + length;
    }
    const size_t row_bytes = 1 + size_t{width} * bytes_per_pixel;
    Bytes rows(row_bytes * height + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_in = idat.data();
    z.avail_in = static_cast<uInt>(idat.size());
    z.next_out = rows.data();
    z.avail_out = static_cast<uInt>(rows.size());
    const int result = inflate(&z, Z_FINISH);
    const bool exact =
        result == Z_STREAM_END && z.total_out == row_bytes * height && z.avail_in == 0;
    inflateEnd(&z);
    for (uint32_t y = 0; exact && y < height; ++y) {
        if (rows[y * row_bytes] > 4) {
            return false;
        }
    }
    return exact;
}

// Every PNG with 8 bytes overwritten at a random place that is not whole (above) is refused,
// whichever rows the panel needs; none crashes. Seeded, so a failure repeats.
TEST_F(Promises, EveryDamagedPngIsRefused) {
    std::vector<uint8_t> rgba;
    uint32_t noise = 777;
    const std::vector<uint8_t> rgb = gradient_rgb(96, 64);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            noise = noise * 1103515245u + 12345u;
            rgba.push_back(static_cast<uint8_t>(rgb[i + c] / 2 + (noise >> 25)));
        }
        rgba.push_back(255);
    }
    const Bytes good = png_rgba(rgba, 96, 64);
    ASSERT_TRUE(png_is_whole(good, 96, 64, 4));
    uint32_t seed = 2026;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int damaged = 0;
    for (int hit = 0; hit < 40; ++hit) {
        Bytes bytes = good;
        const size_t at = 8 + next() % (good.size() - 16);
        for (size_t i = 0; i < 8; ++i) {
            bytes[at + i] = static_cast<uint8_t>(next());
        }
        const bool whole = png_is_whole(bytes, 96, 64, 4);
        damaged += whole ? 0 : 1;
        const std::string name = "hit" + std::to_string(hit) + ".png";
        ASSERT_TRUE(write_file(path(name), bytes));
        for (const std::vector<std::string>& size :
             {std::vector<std::string>{}, std::vector<std::string>{"--size", "16x12"},
              std::vector<std::string>{"--crop", "0,0,96,8"}}) {
            std::vector<std::string> args = size;
            args.insert(args.end(), {name, "out.bmp"});
            const ToolRun run = prepare(args);
            SCOPED_TRACE(name + " at byte " + std::to_string(at) +
                         (size.empty() ? "" : " " + size[0] + " " + size[1]));
            EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
            if (!whole) {
                EXPECT_EQ(run.status, 1) << "accepted a damaged PNG";
            }
        }
    }
    EXPECT_GE(damaged, 30);
    // A CRC error in a chunk the picture could do without is damage too.
    Bytes text = good;
    Bytes chunk;
    png_chunk(&chunk, "tEXt", Bytes{'a', 0, 'b'});
    chunk[chunk.size() - 1] ^= 1;
    text.insert(text.begin() + 33, chunk.begin(), chunk.end()); // after IHDR
    ASSERT_TRUE(write_file(path("text.png"), text));
    EXPECT_EQ(prepare({"text.png", "out.bmp"}).status, 1);
}

// ---- memory tied to what the file holds ----

Bytes tiny_gif(uint16_t side = 16384) {
    // A screen of side x side and nothing on it.
    const uint8_t lo = static_cast<uint8_t>(side), hi = static_cast<uint8_t>(side >> 8);
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', lo, hi, lo, hi, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    const uint8_t frame[] = {0x2C, 0, 0, 0, 0, lo, hi, lo, hi, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    b.insert(b.end(), frame, frame + sizeof frame);
    return b;
}

Bytes tiny_interlaced_png(uint32_t side = 16384) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_be32(&header, side);
    put_be32(&header, side);
    header.insert(header.end(), {8, 6, 0, 0, 1}); // 8-bit RGBA, interlaced
    png_chunk(&b, "IHDR", header);
    png_chunk(&b, "IDAT", {0x78, 0x9C, 0x03, 0x00});
    png_chunk(&b, "IEND", {});
    return b;
}

Bytes tiny_lossless_webp() {
    // VP8L: the signature, then 14 bits of width - 1 and of height - 1, alpha, version 0.
    const uint32_t bits = 16383u | 16383u << 14 | 1u << 28;
    Bytes chunk = {0x2F,
                   static_cast<uint8_t>(bits),
                   static_cast<uint8_t>(bits >> 8),
                   static_cast<uint8_t>(bits >> 16),
                   static_cast<uint8_t>(bits >> 24),
                   0,
                   0,
                   0};
    Bytes b = {'R',
               'I',
               'F',
               'F',
               0,
               0,
               0,
               0,
               'W',
               'E',
               'B',
               'P',
               'V',
               'P',
               '8',
               'L',
               static_cast<uint8_t>(chunk.size()),
               0,
               0,
               0};
    // Grown first: GCC 12 otherwise sees the copy past the 20 bytes above (a false warning).
    b.reserve(b.size() + chunk.size());
    b.insert(b.end(), chunk.begin(), chunk.end());
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    }
    return b;
}

Bytes tiny_progressive_jpeg() {
    // A small grey progressive JPEG whose frame header then claims 16384 x 16384.
    JpegLayout layout;
    layout.width = layout.height = 8;
    layout.components = 1;
    layout.space = JCS_GRAYSCALE;
    layout.progressive = true;
    Bytes b = write_jpeg(layout, std::vector<uint8_t>(64, 128));
    for (size_t i = 2; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC2) { // SOF2: length, precision, height, width
            b[i + 5] = b[i + 7] = 0x40;
            b[i + 6] = b[i + 8] = 0x00;
            break;
        }
    }
    return b;
}

Bytes tiny_rle_bmp() {
    // 16000 x 16000, RLE8, two colours, and at once the end of the picture.
    Bytes b(54 + 8 + 2, 0); // headers, two palette entries, and "00 01": the end
    b[63] = 1;
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    b[0] = 'B';
    b[1] = 'M';
    le32(10, 62);
    le32(14, 40);
    le32(18, 16000);
    le32(22, 16000);
    b[26] = 1;
    b[28] = 8;
    le32(30, 1);
    le32(34, 2);
    le32(46, 2);
    le32(2, static_cast<uint32_t>(b.size()));
    return b;
}

TEST_F(Promises, TinyFilesThatClaimHugePicturesStayWithinWhatTheyHold) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // 8000 x 8000 is taken whatever it needs, but not from a file too small to hold it.
    const Case cases[] = {{"canvas.gif", tiny_gif()},
                          {"canvas-8000.gif", tiny_gif(8000)},
                          {"interlaced.png", tiny_interlaced_png()},
                          {"interlaced-8000.png", tiny_interlaced_png(8000)},
                          {"lossless.webp", tiny_lossless_webp()},
                          {"progressive.jpg", tiny_progressive_jpeg()},
                          {"rle.bmp", tiny_rle_bmp()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(path(c.name), c.bytes));
        ASSERT_TRUE(write_file(path("out.bmp"), {'o', 'l', 'd'}));
        const ToolRun run = prepare({"--size", "296x128", c.name, "out.bmp"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        const long allowed_kb = (64 << 10) + 64 * static_cast<long>(c.bytes.size()) / 1024;
        EXPECT_LE(run.peak_rss_kb, allowed_kb) << run.err;
        EXPECT_EQ(read_file(path("out.bmp")), (Bytes{'o', 'l', 'd'}));
    }
    // What a refusal for memory says: what it needs, and how to allow it (the canvas's 1024
    // MiB, the panel's light and levels, and the default's search for a drawing: 9 bytes a
    // panel pixel).
    const ToolRun gif = prepare({"--size", "296x128", "canvas.gif", "out.bmp"});
    EXPECT_NE(gif.err.find("preparing it needs 1026 MiB (a GIF's canvas, held whole and a panel "
                           "of 296 x 128), more than the 57 MiB allowed for a file of its size; "
                           "allow it with --max-memory 1026"),
              std::string::npos)
        << gif.err;
}

// Flat 4000 x 4000 screenshots and drawings, a few kilobytes each however they are stored, are
// prepared without --max-memory: held whole they need far more than 64 bytes a byte of file.
TEST_F(Promises, FlatPicturesUpTo8000SquareNeedNoMaxMemory) {
    const int side = 4000;
    PngLayout interlaced;
    interlaced.width = interlaced.height = side;
    interlaced.color_type = PNG_COLOR_TYPE_GRAY;
    interlaced.bit_depth = 1;
    interlaced.interlaced = true;
    Picture flat;
    flat.width = flat.height = side;
    flat.pixels.assign(static_cast<size_t>(side) * side, Rgb{200, 200, 200});
    JpegLayout progressive;
    progressive.width = progressive.height = side;
    progressive.progressive = true;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"interlaced.png",
         write_png(interlaced, std::vector<uint8_t>(static_cast<size_t>(side / 8) * side, 0xFF))},
        {"lossless.webp", webp_of(flat, true)},
        {"progressive.jpg", write_jpeg(progressive, rgb_samples(flat))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
        ASSERT_TRUE(write_file(path(c.name), c.bytes));
        const ToolRun run = prepare({"--size", "296x128", c.name, "out.bmp"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// --max-memory holds for every buffer held whole, in every format: the file itself (a WebP,
// a pipe), a BMP's rows, the decoders' pictures. The figure is the child's own peak as the
// system measured it, with room for the program itself (its libraries and stacks).
TEST_F(Promises, MaxMemoryHoldsForEveryFormatAsTheSystemMeasuresIt) {
#ifdef BMP2GREY_TOOL_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory is in the resident set";
#endif
    const long program_kb = 8 << 10;
    // A 4000 x 3000 24-bit BMP: 36 MB of rows.
    Picture big;
    big.width = 4000;
    big.height = 3000;
    big.pixels.assign(size_t{4000} * 3000, Rgb{200, 120, 40});
    ASSERT_TRUE(write_file(path("big.bmp"), build_bmp(big)));
    // A small WebP with 64 MiB after its RIFF container, which no decoder reads.
    Picture small = make_sample_picture(64, 48);
    Bytes webp = webp_of(small, true);
    ASSERT_TRUE(write_file(path("small.webp"), webp));
    webp.resize(webp.size() + (size_t{64} << 20), 0x5A);
    ASSERT_TRUE(write_file(path("appended.webp"), webp));
    // Pictures whose decoders hold them whole: 16 MB as RGBA, each.
    const std::vector<uint8_t> rgb = gradient_rgb(2000, 2000);
    PngLayout interlaced;
    interlaced.width = interlaced.height = 2000;
    interlaced.interlaced = true;
    ASSERT_TRUE(write_file(path("interlaced.png"), write_png(interlaced, rgb)));
    ASSERT_TRUE(write_file(path("progressive.jpg"), jpeg_of(rgb, 2000, 2000, true)));
    ASSERT_TRUE(write_file(path("canvas.gif"), transparent_gif(2000, 2000)));
    // And pictures read row by row, which fit whatever their size.
    PngLayout plain = interlaced;
    plain.interlaced = false;
    ASSERT_TRUE(write_file(path("rows.png"), write_png(plain, rgb)));
    ASSERT_TRUE(write_file(path("rows.jpg"), jpeg_of(rgb, 2000, 2000, false)));

    struct Case {
        const char* input;
        bool piped;
        int limit_mib;
        bool done; // prepared within the limit, or else refused with what it needs
    };
    const Case cases[] = {
        {"appended.webp", false, 16, true},   {"big.bmp", false, 8, false},
        {"big.bmp", true, 8, false},          {"interlaced.png", false, 8, false},
        {"progressive.jpg", false, 8, false}, {"canvas.gif", false, 8, false},
        {"rows.png", false, 8, true},         {"rows.jpg", false, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + (c.piped ? " through a pipe" : ""));
        fs::remove(path("out.bmp"));
        const std::string limit = std::to_string(c.limit_mib);
        const std::string prepare_command = std::string("'") + BMP2GREY_PREPARE_PATH +
                                            "' --max-memory " + limit + " --size 296x128 ";
        const ToolRun run =
            c.piped ? run_program(
                          {"sh", "-c",
                           std::string("cat ") + c.input + " | " + prepare_command + "- out.bmp"},
                          dir_)
                    : prepare({"--max-memory", limit, "--size", "296x128", c.input, "out.bmp"});
        EXPECT_LE(run.peak_rss_kb, (long{c.limit_mib} << 10) + program_kb) << run.err;
        if (c.piped) {
            // The whole pipe is counted, not only what came before the limit: 36 MB of BMP.
            const uint64_t mib = (fs::file_size(path(c.input)) + (1 << 20) - 1) >> 20;
            EXPECT_NE(run.err.find("needs " + std::to_string(mib) + " MiB (the piped picture"),
                      std::string::npos)
                << run.err;
        }
        if (c.done) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::exists(path("out.bmp")));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("more than the " + limit + " MiB allowed"), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("; allow it with --max-memory "), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(path("out.bmp")));
        }
    }
    // A pipe may bring exactly what is allowed, not a byte more: 1 MiB of text under
    // --max-memory 1 is read and found to be no picture; one byte more is refused as too much.
    for (const size_t extra : {size_t{0}, size_t{1}}) {
        ASSERT_TRUE(write_file(path("text"), Bytes((size_t{1} << 20) + extra, 't')));
        const ToolRun piped = run_program(
            {"sh", "-c",
             std::string("cat text | '") + BMP2GREY_PREPARE_PATH + "' --max-memory 1 - out.bmp"},
            dir_);
        EXPECT_EQ(piped.status, 1) << extra;
        EXPECT_EQ(piped.err.find("the piped picture, read whole") != std::string::npos, extra == 1)
            << piped.err;
    }
    // What follows the WebP's container changes nothing.
    ASSERT_EQ(prepare({"--size", "296x128", "small.webp", "plain.bmp"}).status, 0);
    ASSERT_EQ(prepare({"--size", "296x128", "appended.webp", "appended.bmp"}).status, 0);
    EXPECT_EQ(read_file(path("appended.bmp")), read_file(path("plain.bmp")));
    // A refusal names all that preparing needs, so the figure it gives is enough: the BMP's
    // rows with the panel, then prepared under that figure.
    const ToolRun refused = prepare({"--max-memory", "8", "big.bmp", "out.bmp"});
    const size_t at = refused.err.find("--max-memory ");
    ASSERT_NE(at, std::string::npos) << refused.err;
    const std::string needed = refused.err.substr(at + 13, refused.err.size() - at - 14);
    EXPECT_EQ(prepare({"--max-memory", needed, "big.bmp", "out.bmp"}).status, 0) << needed;
}

TEST_F(Promises, OutOfMemoryIsOneLine) {
#ifdef BMP2GREY_TOOL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    ASSERT_TRUE(write_file(path("in.bmp"), build_bmp(make_sample_picture())));
    RunLimits limits;
    limits.address_space_bytes = 400ull << 20;
    const ToolRun run =
        prepare({"--max-memory", "1000000", "--size", "16384x16384", "in.bmp", "out.bmp"}, limits);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err, "bmp2grey-prepare: out of memory\n");
    EXPECT_FALSE(fs::exists(path("out.bmp")));
    // A decoder that runs out says so in its own words ("Insufficient memory (case 4)" from
    // libjpeg, for a progressive JPEG's coefficients): out of memory, not a damaged file.
    // A grey 8000 x 8000 one holds 128 MB of them, more than the limit allows.
    JpegLayout layout;
    layout.width = 8000;
    layout.height = 8000;
    layout.components = 1;
    layout.space = JCS_GRAYSCALE;
    layout.progressive = true;
    ASSERT_TRUE(
        write_file(path("big.jpg"), write_jpeg(layout, std::vector<uint8_t>(8000 * 8000, 90))));
    limits.address_space_bytes = 100ull << 20;
    const ToolRun decoding = prepare({"--max-memory", "1000000", "big.jpg", "out.bmp"}, limits);
    EXPECT_EQ(decoding.status, 1);
    EXPECT_EQ(decoding.err, "bmp2grey-prepare: big.jpg: out of memory: the machine has not enough "
                            "free to prepare it; close other programs, or prepare it on a machine "
                            "with more\n");
    EXPECT_FALSE(fs::exists(path("out.bmp")));
}

// ---- the input is never replaced ----

TEST_F(Promises, TheOutputIsNeverTheInput) {
    const Bytes picture = png_rgba(std::vector<uint8_t>(16 * 8 * 4, 200), 16, 8);
    ASSERT_TRUE(write_file(path("same.png"), picture));
    fs::create_symlink("same.png", path("link.bmp"));
    fs::create_hard_link(path("same.png"), path("hard.bmp"));
    for (const char* output : {"same.png", "./same.png", "link.bmp", "hard.bmp"}) {
        const ToolRun run = prepare({"same.png", output});
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_EQ(run.err, std::string("bmp2grey-prepare: ") + output +
                               ": it is the input picture itself; give the BMP another name, so "
                               "the picture is kept\n");
        EXPECT_EQ(read_file(path("same.png")), picture) << output;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"hard.bmp", "link.bmp", "same.png"}));
}

// ---- transparency and colour as viewers show them ----

// The mean light of a prepared BMP (its greys 0, 128, 255), as CIE L*.
double mean_lightness(const Bytes& bmp) {
    const uint32_t width = bmp[18] | bmp[19] << 8, height = bmp[22] | bmp[23] << 8;
    const uint32_t stride = (3 * width + 3) & ~3u;
    double light = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double v = bmp[54 + y * stride + 3 * x] / 255.0;
            light += v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
    }
    const double y = light / (width * height);
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

TEST_F(Promises, HalfTransparentBlackOverWhiteIsTheGreyAViewerShows) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 64 * 64; ++i) {
        rgba.insert(rgba.end(), {0, 0, 0, 128});
    }
    ASSERT_TRUE(write_file(path("half.png"), png_rgba(rgba, 64, 64)));
    ASSERT_EQ(prepare({"--background", "white", "half.png", "out.bmp"}).status, 0);
    EXPECT_NEAR(mean_lightness(read_file(path("out.bmp"))), 53.4, 3.0);
}

// Adobe RGB (1998), and the transform from sRGB into it that makes the test's pictures.
Bytes adobe_rgb_and_transform(cmsHTRANSFORM* from_srgb) {
    const Bytes profile = adobe_rgb_profile();
    cmsHPROFILE adobe =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    *from_srgb = cmsCreateTransform(srgb, TYPE_RGB_8, adobe, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(adobe);
    cmsCloseProfile(srgb);
    return profile;
}

double to_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double to_lightness(double y) {
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

// Colour laid over the background as browsers lay it, on sRGB values channel by channel, and
// only then made grey: its L* worked out here from the sRGB curve, against the prepared panel's.
// Every decoder hands its rows to the same place (a palette with tRNS, grey with alpha, GIF
// and WebP as RGBA rows), so an RGBA PNG stands for them all.
TEST_F(Promises, HalfTransparentColourIsLaidOverTheBackgroundInColour) {
    struct Case {
        const char* name;
        uint8_t r, g, b, a;
        const char* background;
        uint8_t behind;
    };
    const Case cases[] = {
        {"33% red over white", 255, 0, 0, 84, "white", 255},
        {"50% blue over white", 0, 0, 255, 128, "white", 255},
        {"50% green over black", 0, 255, 0, 128, "black", 0},
        {"25% yellow over grey", 255, 255, 0, 64, "grey", 128},
        {"50% grey over white", 128, 128, 128, 128, "white", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What a browser shows: each channel blended on its sRGB value, then the luminance.
        double y = 0;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        const uint8_t colour[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            const double over = (c.a * colour[i] + (255.0 - c.a) * c.behind) / 255.0 / 255.0;
            y += weights[i] * to_linear(over);
        }
        const double expected = to_lightness(y);
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 64 * 64; ++i) {
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
        ASSERT_TRUE(write_file(path("over.png"), png_rgba(rgba, 64, 64)));
        const ToolRun run = prepare({"--background", c.background, "over.png", "out.bmp"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NEAR(mean_lightness(read_file(path("out.bmp"))), expected, 2.0);
    }
}

// How far a dithered panel looks from the sRGB picture it was made from, as the eye judges a
// pattern it cannot resolve: both blurred in linear light (a 5 x 5 box), turned into CIE L*,
// and the root-mean-square difference taken.
double perceived_error(const std::vector<uint8_t>& srgb, const Bytes& bmp, int w, int h) {
    const uint32_t stride = (3 * static_cast<uint32_t>(w) + 3) & ~3u;
    std::vector<double> want(static_cast<size_t>(w) * h), got(want.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &srgb[3 * (static_cast<size_t>(y) * w + x)];
            want[static_cast<size_t>(y) * w + x] = 0.2126 * to_linear(p[0] / 255.0) +
                                                   0.7152 * to_linear(p[1] / 255.0) +
                                                   0.0722 * to_linear(p[2] / 255.0);
            got[static_cast<size_t>(y) * w + x] =
                to_linear(bmp[54 + stride * static_cast<uint32_t>(h - 1 - y) + 3 * x] / 255.0);
        }
    }
    double sum = 0;
    int count = 0;
    for (int y = 2; y + 2 < h; ++y) {
        for (int x = 2; x + 2 < w; ++x) {
            double a = 0, b = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    a += want[static_cast<size_t>(y + dy) * w + x + dx];
                    b += got[static_cast<size_t>(y + dy) * w + x + dx];
                }
            }
            const double d = to_lightness(a / 25) - to_lightness(b / 25);
            sum += d * d;
            ++count;
        }
    }
    return std::sqrt(sum / count);
}

TEST_F(Promises, AnEmbeddedProfileIsHonoured) {
    const int w = 96, h = 64;
    const std::vector<uint8_t> srgb = gradient_rgb(w, h);
    cmsHTRANSFORM to_adobe = nullptr;
    const Bytes profile = adobe_rgb_and_transform(&to_adobe);
    std::vector<uint8_t> adobe(srgb.size());
    cmsDoTransform(to_adobe, srgb.data(), adobe.data(), static_cast<cmsUInt32Number>(w * h));
    cmsDeleteTransform(to_adobe);
    ASSERT_TRUE(write_file(path("srgb.jpg"), jpeg_of(srgb, w, h, false)));
    ASSERT_TRUE(write_file(path("adobe.jpg"), jpeg_of(adobe, w, h, false, profile)));
    ASSERT_TRUE(write_file(path("unmanaged.jpg"), jpeg_of(adobe, w, h, false)));
    for (const char* name : {"srgb.jpg", "adobe.jpg", "unmanaged.jpg"}) {
        const ToolRun run = prepare({name, std::string(name) + ".bmp"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // With its profile the Adobe RGB picture looks as its sRGB twin does; read as if it were
    // sRGB, it is visibly further from the picture.
    const double twin = perceived_error(srgb, read_file(path("srgb.jpg.bmp")), w, h);
    const double managed = perceived_error(srgb, read_file(path("adobe.jpg.bmp")), w, h);
    const double unmanaged = perceived_error(srgb, read_file(path("unmanaged.jpg.bmp")), w, h);
    EXPECT_LE(managed, 1.25 * twin) << "twin " << twin;
    EXPECT_GT(unmanaged, 1.25 * twin) << "twin " << twin << ", managed " << managed;

    // A profile that cannot be read is a reason, not silently dropped.
    Bytes broken = profile;
    std::fill(broken.begin() + 36, broken.begin() + 40, 0); // the "acsp" signature
    ASSERT_TRUE(write_file(path("broken.jpg"), jpeg_of(adobe, w, h, false, broken)));
    const ToolRun run = prepare({"broken.jpg", "out.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("bmp2grey-prepare: broken.jpg: its colour profile cannot be used (", 0),
              0u)
        << run.err;
}

// A flat grey PNG, with or without a gAMA chunk.
Bytes grey_png(uint8_t value, double gamma) {
    PngLayout layout;
    layout.width = 32;
    layout.height = 16;
    layout.color_type = PNG_COLOR_TYPE_GRAY;
    layout.gamma = gamma;
    return write_png(layout, Bytes(32 * 16, value));
}

// A PNG's cHRM names its primaries: with the red and green primaries of sRGB swapped (and
// gAMA 1.0, linear light), a stored full red is sRGB's green, whose light (0.7152) is the
// panel's white, and a stored full green is sRGB's red (0.2126), the panel's grey; read with
// sRGB's primaries, each is the other.
TEST_F(Promises, PngsPrimariesAreHonoured) {
    const std::vector<double> swapped = {0.3127, 0.3290, 0.30, 0.60, 0.64, 0.33, 0.15, 0.06};
    const struct {
        uint8_t red, green;
        bool chromaticities;
        uint8_t grey;
    } cases[] = {
        {255, 0, false, 128}, {255, 0, true, 255}, {0, 255, false, 255}, {0, 255, true, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.red) + " " + std::to_string(c.green) + " " +
                     std::to_string(c.chromaticities));
        PngLayout layout;
        layout.width = 32;
        layout.height = 16;
        layout.gamma = 1.0;
        if (c.chromaticities) {
            layout.chromaticities = swapped;
        }
        Bytes samples;
        for (int i = 0; i < 32 * 16; ++i) {
            samples.insert(samples.end(), {c.red, c.green, 0});
        }
        ASSERT_TRUE(write_file(path("in.png"), write_png(layout, samples)));
        ASSERT_EQ(prepare({"--dither", "none", "in.png", "out.bmp"}).status, 0);
        const Bytes bmp = read_file(path("out.bmp"));
        ASSERT_EQ(bmp.size(), 54u + 32 * 3 * 16);
        EXPECT_EQ(std::count(bmp.begin() + 54, bmp.end(), c.grey), 32 * 3 * 16);
    }
}

// A grey JPEG whose profile says its samples are linear light: 55 is then the light of sRGB
// grey 128 (0.2158), and comes out mid grey, where the same samples without the profile are
// dark.
// A grey PNG with a grey profile, as the PNG format asks of it, grey and grey with alpha: the
// same 55 in linear light is sRGB's 128, the panel's grey; without the profile, near black.
TEST_F(Promises, AGreyPngsProfileIsHonoured) {
    for (const int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA}) {
        PngLayout layout;
        layout.width = 40;
        layout.height = 24;
        layout.color_type = type;
        std::vector<uint8_t> samples;
        for (int i = 0; i < 40 * 24; ++i) {
            samples.push_back(55);
            if (type == PNG_COLOR_TYPE_GRAY_ALPHA) {
                samples.push_back(255);
            }
        }
        ASSERT_TRUE(write_file(path("plain.png"), write_png(layout, samples)));
        layout.icc = linear_grey_profile();
        ASSERT_TRUE(write_file(path("linear.png"), write_png(layout, samples)));
        for (const auto& [name, grey] : {std::pair<const char*, uint8_t>{"plain.png", 0},
                                         std::pair<const char*, uint8_t>{"linear.png", 128}}) {
            SCOPED_TRACE(std::string(name) + " of type " + std::to_string(type));
            const ToolRun run = prepare({"--dither", "none", name, "out.bmp"});
            ASSERT_EQ(run.status, 0) << run.err;
            const Bytes bmp = read_file(path("out.bmp"));
            ASSERT_EQ(bmp.size(), 54u + 40 * 3 * 24);
            EXPECT_EQ(std::count(bmp.begin() + 54, bmp.end(), grey), 40 * 3 * 24);
        }
    }
}

TEST_F(Promises, AGreyJpegsProfileIsHonoured) {
    JpegLayout layout;
    layout.width = 40;
    layout.height = 24;
    layout.components = 1;
    layout.space = JCS_GRAYSCALE;
    layout.quality = 100;
    const std::vector<uint8_t> samples(40 * 24, 55);
    ASSERT_TRUE(write_file(path("plain.jpg"), write_jpeg(layout, samples)));
    layout.icc = linear_grey_profile();
    ASSERT_TRUE(write_file(path("linear.jpg"), write_jpeg(layout, samples)));
    for (const auto& [name, grey] : {std::pair<const char*, uint8_t>{"plain.jpg", 0},
                                     std::pair<const char*, uint8_t>{"linear.jpg", 128}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(prepare({"--dither", "none", name, "out.bmp"}).status, 0);
        const Bytes bmp = read_file(path("out.bmp"));
        ASSERT_EQ(bmp.size(), 54u + 40 * 3 * 24);
        EXPECT_EQ(std::count(bmp.begin() + 54, bmp.end(), grey), 40 * 3 * 24);
    }
}

TEST_F(Promises, PngsGammaIsHonoured) {
    // Stored in linear light (gAMA 1.0), 55 is what sRGB calls 128, the panel's grey; read as
    // sRGB it would be near black. A gAMA of 1/2.2 is sRGB as PNG writers mean it.
    ASSERT_TRUE(write_file(path("linear.png"), grey_png(55, 1.0)));
    ASSERT_TRUE(write_file(path("srgb.png"), grey_png(128, 0)));
    ASSERT_TRUE(write_file(path("plain.png"), grey_png(55, 0)));
    ASSERT_TRUE(write_file(path("usual.png"), grey_png(55, 1 / 2.2)));
    for (const char* name : {"linear.png", "srgb.png", "plain.png", "usual.png"}) {
        const ToolRun run = prepare({"--dither", "none", name, std::string(name) + ".bmp"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(read_file(path("linear.png.bmp")), read_file(path("srgb.png.bmp")));
    EXPECT_NE(read_file(path("plain.png.bmp")), read_file(path("srgb.png.bmp")));
    EXPECT_EQ(read_file(path("usual.png.bmp")), read_file(path("plain.png.bmp")));
}

// ---- pipes, OS/2 BMPs, animations ----

TEST_F(Promises, APipeGivesTheBytesOfTheFile) {
    std::vector<uint8_t> rgba;
    const std::vector<uint8_t> rgb = gradient_rgb(40, 30);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], static_cast<uint8_t>(i % 256)});
    }
    ASSERT_TRUE(write_file(path("in.png"), png_rgba(rgba, 40, 30)));
    ASSERT_TRUE(write_file(path("in.jpg"), jpeg_of(rgb, 40, 30, true)));
    ASSERT_TRUE(write_file(path("in.bmp"), build_bmp(make_sample_picture())));
    // The converter too reads its BMP from a pipe, to the same bytes but the comment line.
    const std::string converter = std::string("'") + BMP2GREY_TOOL_PATH + "'";
    const ToolRun converted = run_program(
        {"sh", "-c",
         converter + " in.bmp file.c && cat in.bmp | " + converter + " /dev/stdin piped.c"},
        dir_);
    ASSERT_EQ(converted.status, 0) << converted.out;
    Bytes from_file = read_file(path("file.c")), from_pipe = read_file(path("piped.c"));
    from_file.erase(from_file.begin(), std::find(from_file.begin(), from_file.end(), '\n'));
    from_pipe.erase(from_pipe.begin(), std::find(from_pipe.begin(), from_pipe.end(), '\n'));
    EXPECT_EQ(from_pipe, from_file);
    for (const char* name : {"in.png", "in.jpg", "in.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(prepare({"--size", "32x20", name, "file.bmp"}).status, 0);
        const std::string command = std::string("cat ") + name + " | '" + BMP2GREY_PREPARE_PATH +
                                    "' --size 32x20 /dev/stdin piped.bmp && cat " + name + " | '" +
                                    BMP2GREY_PREPARE_PATH + "' --size 32x20 - - > dashes.bmp";
        const ToolRun run = run_program({"sh", "-c", command}, dir_);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(path("piped.bmp")), read_file(path("file.bmp")));
        EXPECT_EQ(read_file(path("dashes.bmp")), read_file(path("file.bmp")));
    }
    // An empty pipe is refused as an empty file is: no picture, one line, nothing written.
    ASSERT_TRUE(write_file(path("empty.png"), {}));
    const ToolRun empty_file = prepare({"empty.png", "none.bmp"});
    const ToolRun empty_pipe = run_program(
        {"sh", "-c", std::string("printf '' | '") + BMP2GREY_PREPARE_PATH + "' - none.bmp"}, dir_);
    EXPECT_EQ(empty_file.status, 1);
    EXPECT_EQ(empty_pipe.status, 1);
    EXPECT_EQ(empty_pipe.err,
              "bmp2grey-prepare: -: " + empty_file.err.substr(empty_file.err.find(": ", 18) + 2));
    EXPECT_FALSE(fs::exists(path("none.bmp")));
}

// The same picture with the OS/2 1.x header: 12 bytes, 16-bit sizes, 3-byte palette entries.
Bytes os2_bmp(const Picture& picture, int bits) {
    const int w = picture.width, h = picture.height;
    const uint32_t stride = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
    const int colours = bits == 8 ? 256 : 0;
    const uint32_t offset = 14 + 12 + 3 * colours;
    Bytes b(offset + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[2] = static_cast<uint8_t>(b.size());
    b[3] = static_cast<uint8_t>(b.size() >> 8);
    b[4] = static_cast<uint8_t>(b.size() >> 16);
    b[10] = static_cast<uint8_t>(offset);
    b[11] = static_cast<uint8_t>(offset >> 8);
    b[14] = 12;
    b[18] = static_cast<uint8_t>(w);
    b[19] = static_cast<uint8_t>(w >> 8);
    b[20] = static_cast<uint8_t>(h);
    b[21] = static_cast<uint8_t>(h >> 8);
    b[22] = 1;
    b[24] = static_cast<uint8_t>(bits);
    for (int i = 0; i < colours; ++i) { // a grey ramp
        b[26 + 3 * i] = b[27 + 3 * i] = b[28 + 3 * i] = static_cast<uint8_t>(i);
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = &b[offset + stride * static_cast<uint32_t>(h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            const Rgb c = picture.at(x, y);
            if (bits == 24) {
                row[3 * x] = c.blue;
                row[3 * x + 1] = c.green;
                row[3 * x + 2] = c.red;
            } else {
                row[x] = c.green;
            }
        }
    }
    return b;
}

TEST_F(Promises, Os2BitmapsAndAnAnimationsFirstFrameAreTheirPlainTwins) {
    const Picture colours = make_threshold_picture(37, 19, 5);
    Picture greys = colours;
    for (Rgb& c : greys.pixels) {
        c.red = c.blue = c.green;
    }
    ASSERT_TRUE(write_file(path("os2.bmp"), os2_bmp(colours, 24)));
    ASSERT_TRUE(write_file(path("plain.bmp"), build_bmp(colours)));
    ASSERT_TRUE(write_file(path("os2-8.bmp"), os2_bmp(greys, 8)));
    ASSERT_TRUE(write_file(path("plain-8.bmp"), build_bmp(greys)));
    for (const char* name : {"os2.bmp", "plain.bmp", "os2-8.bmp", "plain-8.bmp"}) {
        const ToolRun run = prepare({"--size", "30x20", name, std::string(name) + ".out"});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    }
    EXPECT_EQ(read_file(path("os2.bmp.out")), read_file(path("plain.bmp.out")));
    EXPECT_EQ(read_file(path("os2-8.bmp.out")), read_file(path("plain-8.bmp.out")));

    // An animated WebP of two frames gives its first, as the still of that frame does.
    const int w = 24, h = 16;
    std::vector<uint8_t> first, second(static_cast<size_t>(w) * h * 4, 255);
    const std::vector<uint8_t> rgb = gradient_rgb(w, h);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        first.insert(first.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    WebPAnimEncoderOptions settings;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&settings));
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &settings);
    ASSERT_NE(encoder, nullptr);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const std::vector<uint8_t>* frame : {&first, &second}) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = w;
        picture.height = h;
        WebPPictureImportRGBA(&picture, frame->data(), w * 4);
        ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData animation;
    WebPDataInit(&animation);
    ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &animation));
    ASSERT_TRUE(write_file(path("animated.webp"),
                           Bytes(animation.bytes, animation.bytes + animation.size)));
    WebPDataClear(&animation);
    WebPAnimEncoderDelete(encoder);
    uint8_t* still = nullptr;
    const size_t still_size = WebPEncodeLosslessRGBA(first.data(), w, h, w * 4, &still);
    ASSERT_TRUE(write_file(path("still.webp"), Bytes(still, still + still_size)));
    WebPFree(still);
    for (const char* name : {"animated.webp", "still.webp"}) {
        const ToolRun run = prepare({name, std::string(name) + ".out"});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    }
    EXPECT_EQ(read_file(path("animated.webp.out")), read_file(path("still.webp.out")));
}

// ---- GIFs' LZW data ----

// A minimum code size of 2: 4 clears the table, 5 ends the data, 6 is the first entry the
// table adds (one for each code after the first since a clear); codes start 3 bits wide and
// widen as the table reaches 8, 16, ... entries, up to 12 bits.
constexpr int kClear = 4, kEnd = 5;

// Each GIF's first frame names a code its table does not hold (giflib would draw it from
// whatever that entry's memory held), or its data stops short: refused, the old output kept.
TEST_F(Promises, GifsWhoseLzwDataNamesACodeItsTableLacksAreRefused) {
    const std::vector<LzwCode> sixteen_zeros(16, LzwCode{0, 4});
    auto then = [](std::vector<LzwCode> codes, const std::vector<LzwCode>& more) {
        codes.insert(codes.end(), more.begin(), more.end());
        return codes;
    };
    const char* const lacks = "its LZW data names a code its table does not hold yet";
    const char* const short_data = "its LZW data ends before the frame's pixels do";
    struct Case {
        const char* name;
        std::vector<LzwCode> codes;
        const char* words;
    };
    const Case cases[] = {
        // 0 and 1 add entry 6, 2 adds 7: the table holds up to 7, and 8 would be the next.
        {"9 when the table holds up to 7",
         then({{kClear, 3}, {0, 3}, {1, 3}, {2, 3}, {9, 4}}, sixteen_zeros), lacks},
        // After the first code no entry is added yet: 6 is the one being made, 7 beyond it.
        {"7 when 6 is the one being made", then({{kClear, 3}, {0, 3}, {7, 3}}, sixteen_zeros),
         lacks},
        // Right after a clear, only a colour's own code may come.
        {"6 right after a clear",
         then({{kClear, 3}, {0, 3}, {1, 3}, {2, 3}, {kClear, 4}, {6, 3}}, sixteen_zeros), lacks},
        {"the end code before 16 pixels", {{kClear, 3}, {0, 3}, {1, 3}, {kEnd, 3}}, short_data},
        {"no more data before 16 pixels", {{kClear, 3}, {0, 3}, {1, 3}}, short_data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(path("bad.gif"), gif_of_codes(4, 4, 2, c.codes)));
        ASSERT_TRUE(write_file(path("out.bmp"), {'o', 'l', 'd'}));
        const ToolRun run = prepare({"bad.gif", "out.bmp"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "bmp2grey-prepare: bad.gif: it cannot be decoded (GIF: " +
                               std::string(c.words) + "); it is damaged or cut short\n");
        EXPECT_EQ(read_file(path("out.bmp")), (Bytes{'o', 'l', 'd'}));
    }
}

// The codes a table may take, decoded as the format says: the code being made (its last
// entry's indices and their own first again), and a table that fills at 4096 and goes on
// with 12-bit codes and no more entries until a clear.
TEST_F(Promises, GifsLzwCodesAreDecodedUpToAFullTable) {
    // 0; 1 (adds 6 = 0,1); 6 (adds 7 = 1,0; 8 entries: 4 bits); 8, the code being made (adds
    // 8 = 0,1 and 0, its first): 0 | 1 | 0 1 | 0 1 0.
    ASSERT_TRUE(write_file(
        path("made.gif"),
        gif_of_codes(7, 1, 2, {{kClear, 3}, {0, 3}, {1, 3}, {6, 3}, {8, 4}, {kEnd, 4}})));
    ASSERT_EQ(prepare({"--dither", "none", "made.gif", "made.bmp"}).status, 0);
    EXPECT_EQ(levels_of_prepared(read_file(path("made.bmp"))), "7 1\nBGBGBGB\n");

    // 4200 colours' own codes after one clear: before the k-th the table holds 5 + k entries
    // (6 until the second), and a code is as wide as the count of entries needs, at most 12
    // bits; past 4096 entries the table adds none and the codes stay 12 bits wide.
    auto width_for = [](int entries) {
        int bits = 0;
        while ((1 << bits) <= entries) {
            ++bits;
        }
        return std::min(bits, 12);
    };
    const int w = 70, h = 60;
    std::vector<LzwCode> codes = {{kClear, 3}};
    std::string expected = "70 60\n";
    for (int k = 0; k < w * h; ++k) {
        codes.push_back({k % 4, width_for(std::max(6, 5 + k))});
        expected += "BGWW"[k % 4];
        if (k % w == w - 1) {
            expected += '\n';
        }
    }
    codes.push_back({kEnd, 12});
    ASSERT_TRUE(write_file(path("full.gif"), gif_of_codes(w, h, 2, codes)));
    const ToolRun run = prepare({"--dither", "none", "full.gif", "full.bmp"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(levels_of_prepared(read_file(path("full.bmp"))), expected);
}

// An animated WebP whose first frame covers the canvas's left half only: the right half is
// transparent, whatever the file's alpha flag says (unset here, as no frame holds alpha), and
// shows the background asked for, as a viewer shows it before the animation plays.
TEST_F(Promises, AnAnimatedWebpsUncoveredCanvasShowsTheBackground) {
    const int w = 24, h = 16;
    auto lossless = [](int width, int height, uint8_t grey) {
        const std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, grey);
        uint8_t* data = nullptr;
        const size_t size = WebPEncodeLosslessRGB(rgb.data(), width, height, width * 3, &data);
        Bytes file(data, data + size);
        WebPFree(data);
        return file;
    };
    const Bytes grey_half = lossless(w / 2, h, 128), white_whole = lossless(w, h, 255);
    WebPMux* mux = WebPMuxNew();
    ASSERT_NE(mux, nullptr);
    ASSERT_EQ(WebPMuxSetCanvasSize(mux, w, h), WEBP_MUX_OK);
    WebPMuxAnimParams params = {0xFFFFFFFF, 0}; // a white background colour, which viewers ignore
    ASSERT_EQ(WebPMuxSetAnimationParams(mux, &params), WEBP_MUX_OK);
    for (const Bytes* frame : {&grey_half, &white_whole}) {
        WebPMuxFrameInfo info{};
        info.bitstream = {frame->data(), frame->size()};
        info.id = WEBP_CHUNK_ANMF;
        info.duration = 100;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        ASSERT_EQ(WebPMuxPushFrame(mux, &info, 1), WEBP_MUX_OK);
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    ASSERT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
    Bytes file(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    // The VP8X chunk's flags (byte 20): animation (0x02) set, alpha (0x10) not.
    ASSERT_GT(file.size(), 20u);
    ASSERT_EQ(std::memcmp(file.data() + 12, "VP8X", 4), 0);
    EXPECT_EQ(file[20] & 0x12, 0x02);
    ASSERT_TRUE(write_file(path("animated.webp"), file));
    for (const auto& [background, letter] :
         {std::pair<std::string, char>{"black", 'B'}, {"white", 'W'}, {"grey", 'G'}}) {
        SCOPED_TRACE(background);
        const ToolRun run =
            prepare({"--dither", "none", "--background", background, "animated.webp", "out.bmp"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string expected = "24 16\n";
        for (int y = 0; y < h; ++y) {
            expected += std::string(12, 'G') + std::string(12, letter) + "\n";
        }
        EXPECT_EQ(levels_of_prepared(read_file(path("out.bmp"))), expected);
    }
}

// ---- a file-size limit ----

TEST_F(Promises, AFileSizeLimitLeavesNoTemporaryAndTheOldOutput) {
    ASSERT_TRUE(write_file(path("in.bmp"), build_bmp(make_sample_picture())));
    ASSERT_TRUE(write_file(path("out.bmp"), {'o', 'l', 'd'}));
    RunLimits limits;
    limits.file_size_bytes = 4096;
    limits.program_handles_file_size = true; // the program's own doing, not the runner's
    const ToolRun run = prepare({"in.bmp", "out.bmp"}, limits);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "bmp2grey-prepare: out.bmp: writing failed: " +
                           std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(read_file(path("out.bmp")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(names(), (std::vector<std::string>{"in.bmp", "out.bmp"}));

    // To standard output, redirected to a file by the shell: the same reason and status, not
    // an end by SIGXFSZ with no word.
    const ToolRun piped = run_program(
        {"sh", "-c", "'" + std::string(BMP2GREY_PREPARE_PATH) + "' in.bmp - > piped.bmp"}, dir_,
        limits);
    EXPECT_EQ(piped.signal, 0);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err,
              "bmp2grey-prepare: -: writing failed: " + std::string(std::strerror(EFBIG)) + "\n");
}

} // namespace
