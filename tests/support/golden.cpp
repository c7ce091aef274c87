#include "golden.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of a levels text, and its size.
std::vector<std::string> rows_of(const std::string& levels, int* width, int* height) {
    std::istringstream in(levels);
    in >> *width >> *height;
    std::vector<std::string> rows(static_cast<size_t>(*height));
    for (std::string& row : rows) {
        in >> row;
    }
    return rows;
}

std::string levels_text(const std::vector<std::string>& rows) {
    std::string text = std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                       std::to_string(rows.size()) + "\n";
    for (const std::string& row : rows) {
        text += row + "\n";
    }
    return text;
}

// Turned clockwise by 90 degrees, once: the left column, read from the bottom, is the top row.
std::string turned(const std::string& levels) {
    int w = 0, h = 0;
    const std::vector<std::string> rows = rows_of(levels, &w, &h);
    std::vector<std::string> out(static_cast<size_t>(w), std::string(static_cast<size_t>(h), '?'));
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < h; ++x) {
            out[y][x] = rows[h - 1 - x][y];
        }
    }
    return levels_text(out);
}

std::string mirrored(const std::string& levels) {
    int w = 0, h = 0;
    std::vector<std::string> rows = rows_of(levels, &w, &h);
    for (std::string& row : rows) {
        std::reverse(row.begin(), row.end());
    }
    return levels_text(rows);
}

std::string flipped(const std::string& levels) {
    int w = 0, h = 0;
    std::vector<std::string> rows = rows_of(levels, &w, &h);
    std::reverse(rows.begin(), rows.end());
    return levels_text(rows);
}

// Each level swapped for another, as `to` gives for B, G and W in turn.
std::string recoloured(const std::string& levels, const char* to) {
    int w = 0, h = 0;
    std::vector<std::string> rows = rows_of(levels, &w, &h);
    for (std::string& row : rows) {
        for (char& c : row) {
            c = c == 'B' ? to[0] : c == 'G' ? to[1] : to[2];
        }
    }
    return levels_text(rows);
}

// Margins of `left` and `right` columns of `margin` beside each row.
std::string widened(const std::string& levels, int left, int right, char margin) {
    int w = 0, h = 0;
    std::vector<std::string> rows = rows_of(levels, &w, &h);
    for (std::string& row : rows) {
        row = std::string(static_cast<size_t>(left), margin) + row +
              std::string(static_cast<size_t>(right), margin);
    }
    return levels_text(rows);
}

} // namespace

std::string golden_folder() {
    return std::string(BMP2GREY_SOURCE_DIR) + "/tests/golden";
}

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(golden_folder())) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".levels") == 0) {
            names.push_back(name.substr(0, name.size() - 7));
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        int w = 0, h = 0;
        const std::string levels = read_text(golden_folder() + "/" + name + ".levels");
        cases.push_back({name, {"--dither", "none"}, levels_text(rows_of(levels, &w, &h))});
    }
    const std::string drawing = read_text(golden_folder() + "/drawing-palette.png.levels");
    cases.push_back({"drawing-mirrored.png", {"--dither", "none", "--mirror"}, drawing});
    cases.push_back({"drawing-palette.png", {"--dither", "none", "--mirror"}, mirrored(drawing)});
    cases.push_back({"drawing-palette.png", {"--dither", "none", "--flip"}, flipped(drawing)});
    cases.push_back(
        {"drawing-palette.png", {"--dither", "none", "--rotate", "90"}, turned(drawing)});
    cases.push_back(
        {"drawing-palette.png", {"--dither", "none", "--rotate", "180"}, turned(turned(drawing))});
    cases.push_back({"drawing-24.bmp",
                     {"--dither", "none", "--rotate", "270"},
                     turned(turned(turned(drawing)))});
    // The panel's own greys leave no error to spread: every dither gives them as they are.
    for (const char* dither : {"fs", "atkinson", "bayer"}) {
        cases.push_back({"drawing-palette.png", {"--dither", dither}, drawing});
    }
    cases.push_back({"drawing-lossless.webp", {}, drawing});
    // Where a GIF's frame leaves its canvas, the canvas is clear: the background, exactly,
    // with no error to spread into the frame.
    const std::string offset = read_text(golden_folder() + "/drawing-offset.gif.levels");
    cases.push_back({"drawing-offset.gif", {}, offset});
    // The tone as documented, on the sRGB scale: brightness 100 lightens by half the scale
    // (black to mid grey, grey to white), -100 darkens by half; the negative swaps black and
    // white and keeps mid grey.
    cases.push_back({"drawing-palette.png",
                     {"--dither", "none", "--brightness", "100"},
                     recoloured(drawing, "GWW")});
    cases.push_back({"drawing-grey.png",
                     {"--dither", "none", "--brightness", "-100"},
                     recoloured(drawing, "BBG")});
    cases.push_back({"drawing.gif", {"--dither", "none", "--invert"}, recoloured(drawing, "WGB")});
    // On a wider panel, contained: centred, the margins in the background asked for.
    for (const auto& [background, margin] :
         {std::pair<const char*, char>{"white", 'W'}, std::pair<const char*, char>{"black", 'B'},
          std::pair<const char*, char>{"grey", 'G'}}) {
        cases.push_back({"drawing-palette.png",
                         {"--dither", "none", "--size", "60x24", "--background", background},
                         widened(drawing, 10, 10, margin)});
    }
    return cases;
}

std::string golden_case_name(const GoldenCase& c) {
    std::string name = c.picture;
    for (const std::string& arg : c.args) {
        name += " " + arg;
    }
    return name;
}

std::string levels_of_prepared(const std::vector<uint8_t>& bmp) {
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
                                     static_cast<uint32_t>(bmp[at + 3]) << 24);
    };
    // The BMP format's own fields, as its documentation gives them for a plain 24-bit
    // bottom-up picture: bfSize the whole file, bfOffBits past the two headers, a 40-byte
    // info header, one plane, no compression, biSizeImage the padded rows.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
        return "not a prepared BMP";
    }
    const uint32_t offset = le32(10), w = le32(18), h = le32(22);
    const size_t stride = (3 * size_t{w} + 3) / 4 * 4;
    if (w == 0 || h == 0 || w > 65536 || h > 65536 || le32(2) != bmp.size() || offset != 54 ||
        le32(14) != 40 || (bmp[26] | bmp[27] << 8) != 1 || (bmp[28] | bmp[29] << 8) != 24 ||
        le32(30) != 0 || le32(34) != stride * h || bmp.size() != offset + stride * h) {
        return "not a prepared BMP";
    }
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = &bmp[offset + stride * (h - 1 - y)]; // bottom-up
        std::string line;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            line += r != g || g != b ? '?' : r == 0 ? 'B' : r == 128 ? 'G' : r == 255 ? 'W' : '?';
        }
        rows.push_back(line);
    }
    return levels_text(rows);
}

std::string golden_converter_picture() {
    return golden_folder() + "/thresholds.bmp";
}

std::vector<uint8_t> golden_converter_values() {
    std::istringstream in(read_text(golden_folder() + "/thresholds.grey"));
    std::string size_line;
    std::getline(in, size_line);
    std::vector<uint8_t> values;
    std::string token;
    while (std::getline(in, token, ',')) {
        std::istringstream each(token);
        std::string word;
        while (each >> word) {
            values.push_back(static_cast<uint8_t>(std::strtoul(word.c_str(), nullptr, 16)));
        }
    }
    return values;
}
