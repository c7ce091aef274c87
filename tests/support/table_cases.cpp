/*
 * Paints colour pictures by arithmetic, encodes them as files in memory, and turns an option table
 * into command lines to prepare them with. Whole-number sums and a private random generator make
 * the pixels depend on size and seed alone, so separate builds can be given the same input. The
 * table goes from read_option_table into table_option_sets. The position of a set in that result
 * and of a path in the sorted laid_pictures are the two numbers that laid_picture_takes_set pairs
 * up.
 */
#include "table_cases.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "format_writers.h"
#include "jpeg_writer.h"
#include "png_files.h"

namespace {

uint8_t clamped(int v) {
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

// a + (b - a) * t / 256, a channel at a time.
Rgb mix(Rgb a, Rgb b, int t) {
    // t runs from 0 (all a) to 256 (all b), and the division drops the fraction: 38 to 250 at t =
    // 128 gives 38 + 212 * 128 / 256 = 144.
    auto one = [t](int p, int q) { return clamped(p + (q - p) * t / 256); };
    return {one(a.red, b.red), one(a.green, b.green), one(a.blue, b.blue)};
}

// A small generator of its own, so the pictures are the same on every machine.
uint32_t next_random(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    // The lowest bits of a multiply-and-add generator repeat after a few steps, so they are
    // dropped and 24 bits are left.
    return *state >> 8;
}

std::vector<uint8_t> le(uint32_t v, int bytes) {
    std::vector<uint8_t> out;
    // Lowest byte first; bits above the asked bytes are lost. le(26, 4) gives 26, 0, 0, 0.
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return out;
}

} // namespace

Picture colour_photo(int32_t width, int32_t height, uint32_t seed) {
    constexpr Rgb kSkyTop{38, 86, 168}, kSunset{250, 152, 64}, kGrass{58, 128, 44},
        kEarth{184, 104, 40}, kSkin{226, 174, 138}, kShadow{150, 98, 76}, kRed{206, 28, 34};
    Picture p = make_picture(width, height, {});
    // The factor is odd, so different seeds give different start states even where the product
    // wraps.
    uint32_t state = seed * 2654435761u + 1;
    // w is a divisor below, so a picture one pixel wide must not make it 0.
    const int64_t w = std::max(1, width - 1), h = std::max(1, height - 1);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // A horizon that rises to the right; the sky reddens towards it, the ground browns.
            const int64_t horizon = std::max<int64_t>(1, h * 11 / 20 - h * x / (5 * w));
            // At 97 x 61 (w = 96, h = 60) the horizon goes from y = 33 at the left edge to 33 - 12
            // = 21 at the right.
            Rgb c = y < horizon ? mix(kSkyTop, kSunset, static_cast<int>(256 * y / horizon))
                                : mix(kGrass, kEarth, static_cast<int>(256 * x / w));
            // A face: skin shaded towards its rim; and a red ball, lit from the top left.
            const int64_t fx = x - w * 3 / 10, fy = y - h * 11 / 20, fr = std::min(w, h) / 4 + 1;
            const int64_t face = fx * fx + fy * fy;
            // Squared distances need no root: 0 at the centre is plain skin, and the rim comes
            // near full shadow. At 97 x 61 the centre is (28, 33) and the radius 60 / 4 + 1 = 16.
            if (face < fr * fr) {
                c = mix(kSkin, kShadow, static_cast<int>(256 * face / (fr * fr)));
            }
            const int64_t bx = x - w * 3 / 4, by = y - h * 7 / 10, br = std::min(w, h) / 5 + 1;
            if (bx * bx + by * by < br * br) {
                // Measured from the top left corner of the square around the ball, so it is 2 * br
                // * br at the centre; from there to the lower right the cap of 256 holds the
                // colour at full red.
                const int64_t lit = (bx + br) * (bx + br) + (by + br) * (by + br);
                c = mix(Rgb{252, 120, 110}, kRed,
                        static_cast<int>(std::min<int64_t>(256, 256 * lit / (2 * br * br))));
            }
            // Grain, as a sensor gives it.
            const int grain = static_cast<int>(next_random(&state) % 25) - 12;
            // One draw a pixel, from -12 to 12, goes to the three channels alike; the clamp keeps
            // 250 + 12 at 255.
            p.pixels[static_cast<size_t>(y) * width + x] = {
                clamped(c.red + grain), clamped(c.green + grain), clamped(c.blue + grain)};
        }
    }
    return p;
}

Picture colour_drawing(int32_t width, int32_t height) {
    Picture p = make_picture(width, height, {});
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            Rgb c = kWhite;
            // The branches are tried in order, so the bar wins in its rows. It keeps at least one
            // row in a picture under 6 pixels high; at 296 x 128 it has rows 0 to 20.
            if (y < std::max(1, height / 6)) {
                // A title bar, black with white marks for its letters.
                c = (x / 2) % 3 == 1 && y > 0 && x > 1 ? kWhite : kBlack;
            } else if (x >= width / 12 && x < width / 2 && y >= height / 3 && y < height * 4 / 5) {
                // A grey box with a black frame.
                const bool frame = x == width / 12 || x == width / 2 - 1 || y == height / 3 ||
                                   y == height * 4 / 5 - 1;
                // At 296 x 128 the box covers x 24 to 147 and y 42 to 101, and its outermost
                // pixels are the frame.
                c = frame ? kBlack : kGrey;
            } else if (x >= width * 3 / 5 && x < width * 9 / 10 && y >= height / 3 &&
                       y < height * 11 / 20) {
                c = Rgb{220, 0, 0}; // a red mark
            } else if (x >= width * 3 / 5 && (y == height * 7 / 10 || y == height * 17 / 20)) {
                // One pixel high and running to the right edge; at 296 x 128 these are rows 89 and
                // 108.
                c = kBlack; // lines of text
            }
            p.pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    return p;
}

std::vector<uint8_t> os2_bmp(const Picture& picture) {
    // Rows are padded to a multiple of 4 bytes: 30 pixels take 90 bytes, and (90 + 3) / 4 * 4
    // makes 92.
    const uint32_t stride = (static_cast<uint32_t>(picture.width) * 3 + 3) / 4 * 4;
    const uint32_t offset = 14 + 12;
    std::vector<uint8_t> file = {'B', 'M'};
    auto put = [&](const std::vector<uint8_t>& b) { file.insert(file.end(), b.begin(), b.end()); };
    // The file size counts the padding: 26 + 92 * 20 = 1866 for 30 x 20.
    put(le(offset + stride * static_cast<uint32_t>(picture.height), 4));
    put(le(0, 4));
    put(le(offset, 4));
    put(le(12, 4));
    // Two bytes a side, so a width or height over 65535 does not fit this header.
    put(le(static_cast<uint32_t>(picture.width), 2));
    put(le(static_cast<uint32_t>(picture.height), 2));
    put(le(1, 2));
    put(le(24, 2));
    for (int32_t y = picture.height - 1; y >= 0; --y) { // bottom-up
        // Zeros from the start, so the padding after the last pixel needs no step of its own.
        std::vector<uint8_t> row(stride, 0);
        for (int32_t x = 0; x < picture.width; ++x) {
            const Rgb c = picture.at(x, y);
            row[3 * x] = c.blue;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.red;
        }
        put(row);
    }
    return file;
}

std::vector<NamedFile> colour_pictures() {
    auto png = [](const Picture& p) {
        PngLayout layout;
        layout.width = p.width;
        layout.height = p.height;
        return write_png(layout, rgb_samples(p));
    };
    auto jpeg = [](const Picture& p) {
        JpegLayout layout;
        layout.width = p.width;
        layout.height = p.height;
        layout.quality = 90;
        return write_jpeg(layout, rgb_samples(p));
    };
    return {
        {"photo-97x61.png", png(colour_photo(97, 61, 1))},
        {"photo-640x427.jpg", jpeg(colour_photo(640, 427, 2))},
        {"photo-37x23.bmp", build_bmp(colour_photo(37, 23, 3))},
        {"photo-30x20-os2.bmp", os2_bmp(colour_photo(30, 20, 4))},
        {"drawing-296x128.png", png(colour_drawing(296, 128))},
        {"drawing-150x100.jpg", jpeg(colour_drawing(150, 100))},
        {"drawing-30x20-os2.bmp", os2_bmp(colour_drawing(30, 20))},
    };
}

std::vector<TableOption> read_option_table(const std::string& path) {
    std::vector<TableOption> table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The first two words of a line are the option and one of its words; whatever follows is
        // ignored, and a line with fewer than two is skipped.
        std::istringstream fields(line);
        std::string option, word;
        if (line.empty() || line[0] == '#' || !(fields >> option >> word)) {
            continue;
        }
        auto known = std::find_if(table.begin(), table.end(),
                                  [&](const TableOption& o) { return o.name == option; });
        if (known == table.end()) {
            table.push_back({option, {}});
            // push_back may move the vector's storage and make the iterator invalid, so it is
            // taken again.
            known = table.end() - 1;
        }
        known->words.push_back(word);
    }
    return table;
}

std::vector<std::vector<std::string>> table_option_sets(const std::vector<TableOption>& table) {
    auto words_of = [&](const std::string& name) -> size_t {
        for (const TableOption& o : table) {
            if (o.name == name) {
                return o.words.size();
            }
        }
        // An option missing from the table counts as one word, which keeps a missing dither from
        // making k / dithers a division by 0.
        return 1;
    };
    const size_t dithers = words_of("dither");
    size_t count = words_of("palette") * dithers;
    for (const TableOption& o : table) {
        // A list longer than the palette and dither pairs raises the count, or its last words
        // would never be taken: 3 palettes, 4 dithers and an option of 15 words give 15 sets, not
        // 12.
        count = std::max(count, o.words.size());
    }
    const char* sizes[] = {"296x128", "128x296", "", "200x200", "64x40"};
    std::vector<std::vector<std::string>> sets;
    // k alone decides what joins a set. The divisors differ, so the extras meet in changing
    // company: set 5 has the measured red, the brightness pair and --invert.
    for (size_t k = 0; k < count; ++k) {
        std::vector<std::string> set;
        if (*sizes[k % 5] != '\0') {
            set.insert(set.end(), {"--size", sizes[k % 5]});
        }
        for (const TableOption& o : table) {
            // Each palette meets each dither; every other option takes its words in turn.
            const size_t at = o.name == "palette" ? k / dithers : k;
            // With 4 dithers, set 5 takes palette 5 / 4 = 1 and dither 5 % 4 = 1. The remainder
            // needs a list that is not empty, which read_option_table gives each option.
            set.insert(set.end(), {"--" + o.name, o.words[at % o.words.size()]});
        }
        // What a panel measured with a camera looks like: its greys and its red.
        if (k % 3 == 1) {
            set.insert(set.end(), {"--levels", "24,118,232"});
        }
        if (k % 2 == 1) {
            set.insert(set.end(), {"--red-colour", "196,44,40"});
        }
        if (k % 3 == 2) {
            set.insert(set.end(), {"--brightness", "12", "--contrast", "-18"});
        }
        if (k % 6 == 4) {
            // Such a k is even and leaves 1 when divided by 3, so a crop comes with --levels and
            // never with --red-colour.
            set.insert(set.end(), {"--crop", "3,2,24,16"});
        }
        if (k % 4 == 2) {
            set.push_back("--mirror");
        }
        if (k % 5 == 3) {
            set.push_back("--flip");
        }
        if (k % 7 == 5) {
            set.push_back("--invert");
        }
        sets.push_back(set);
    }
    return sets;
}

bool laid_picture_takes_set(size_t picture, size_t index) {
    // Picture 0 takes sets 0, 3, 6, picture 1 takes 2, 5, 8 and picture 2 takes 1, 4, 7, so three
    // neighbours cover every set.
    return (picture + index) % 3 == 0;
}

std::vector<std::string> laid_pictures(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    // An empty name joined with a part would be a relative path, and the current folder would be
    // searched.
    if (folder.empty()) {
        return found;
    }
    for (const char* part : {"photos", "drawn"}) {
        std::error_code error;
        // With an error code a missing part does not throw; its loop ends and the next part is
        // tried.
        for (fs::directory_iterator it(fs::path(folder) / part, error), end; !error && it != end;
             it.increment(error)) {
            const std::string ext = it->path().extension().string();
            // Compared exactly, so .PNG and .jpeg are passed over.
            if (it->is_regular_file(error) && (ext == ".png" || ext == ".jpg")) {
                found.push_back(it->path().string());
            }
        }
    }
    // A directory is listed in no fixed order, and a picture's position decides which sets it
    // takes.
    std::sort(found.begin(), found.end());
    return found;
}
