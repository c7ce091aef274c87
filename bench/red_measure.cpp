// What a panel with a red layer makes of a flat patch or a drawing, from the original and the
// prepared BMP (black, grey 128, white and pure red, as bmp2grey-prepare --palette grey-red
// writes them):
//   red_measure patch ORIGINAL.bmp PREPARED.bmp
//     the share of red pixels, the L* of the original's mean luminance and of the panel's
//     (each pixel the colour it is written in, averaged in linear light: what the eye sees of
//     the patch from afar), and their difference;
//   red_measure drawing ORIGINAL.bmp PREPARED.bmp
//     the share of the band along the drawing's edges (every pixel within 2 of a pixel whose
//     colour differs from a side neighbour's by more than 10 delta E*ab) holding isolated
//     pixels (a colour unlike each of its four side neighbours' and unlike the panel colour
//     nearest the original's pixel in CIELAB), and the red pixels with no pixel of the original
//     within 2 px whose nearest panel colour is red: red where the drawing has none.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp_picture.h"
#include "platform.h"
#include "prepare.h"
#include "srgb.h"

using namespace bmp2grey;

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel
};

bool read_picture(const char* path, Picture* p) {
    FileHandle file = open_path(path, "rb");
    BmpPicture bmp;
    PrepareOptions options;
    options.max_memory = UINT64_MAX;
    if (!file || !ok(read_bmp_picture(file.get(), options, &bmp))) {
        std::fprintf(stderr, "red_measure: cannot read %s\n", path);
        return false;
    }
    p->w = static_cast<int>(bmp.width);
    p->h = static_cast<int>(bmp.height);
    std::vector<uint8_t> row(static_cast<size_t>(bmp.width) * 4);
    for (uint32_t y = 0; y < bmp.height; ++y) {
        bmp_picture_row(bmp, y, row.data());
        for (uint32_t x = 0; x < bmp.width; ++x) {
            p->rgb.insert(p->rgb.end(), {row[4 * x], row[4 * x + 1], row[4 * x + 2]});
        }
    }
    return true;
}

double linear(uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(const uint8_t* c) {
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

double lightness(double y) {
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

void lab(const uint8_t* c, double out[3]) {
    const double r = linear(c[0]), g = linear(c[1]), b = linear(c[2]);
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (t * 24389 / 27 + 16) / 116; };
    const double fx = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const double fy = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const double fz = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    out[0] = 116 * fy - 16;
    out[1] = 500 * (fx - fy);
    out[2] = 200 * (fy - fz);
}

double distance(const double* u, const double* v) {
    return std::sqrt((u[0] - v[0]) * (u[0] - v[0]) + (u[1] - v[1]) * (u[1] - v[1]) +
                     (u[2] - v[2]) * (u[2] - v[2]));
}

// The panel's colours as written: 0 black, 1 grey, 2 white, 3 red.
const uint8_t kPanel[4][3] = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {255, 0, 0}};

bool is_red(const uint8_t* c) {
    return c[0] == 255 && c[1] == 0 && c[2] == 0;
}

int panel_colour(const uint8_t* c) {
    return is_red(c) ? 3 : (c[0] < 64 ? 0 : (c[0] < 192 ? 1 : 2));
}

int nearest_panel_colour(const uint8_t* c) {
    double want[3], best_d = 1e30;
    lab(c, want);
    int best = 0;
    for (int k = 0; k < 4; ++k) {
        double l[3];
        lab(kPanel[k], l);
        if (distance(want, l) < best_d) {
            best_d = distance(want, l);
            best = k;
        }
    }
    return best;
}

void patch(const Picture& original, const Picture& prepared) {
    const size_t n = static_cast<size_t>(prepared.w) * prepared.h;
    double y_original = 0, y_panel = 0;
    size_t red = 0;
    for (size_t i = 0; i < n; ++i) {
        y_original += luminance(&original.rgb[3 * i]) / n;
        y_panel += luminance(&prepared.rgb[3 * i]) / n;
        red += is_red(&prepared.rgb[3 * i]) ? 1 : 0;
    }
    const double lo = lightness(y_original), lp = lightness(y_panel);
    std::printf("red %.1f%%  L* %.1f -> %.1f (%+.1f)\n", 100.0 * red / n, lo, lp, lp - lo);
}

void drawing(const Picture& original, const Picture& prepared) {
    const int w = original.w, h = original.h;
    auto at = [w](int x, int y) { return static_cast<size_t>(y) * w + x; };
    std::vector<double> labs(static_cast<size_t>(w) * h * 3);
    std::vector<int> nearest(static_cast<size_t>(w) * h), shown(nearest.size());
    for (size_t i = 0; i < nearest.size(); ++i) {
        lab(&original.rgb[3 * i], &labs[3 * i]);
        nearest[i] = nearest_panel_colour(&original.rgb[3 * i]);
        shown[i] = panel_colour(&prepared.rgb[3 * i]);
    }
    std::vector<uint8_t> edge(nearest.size(), 0);
    const int side[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (const auto& d : side) {
                const int u = x + d[0], v = y + d[1];
                if (u >= 0 && v >= 0 && u < w && v < h &&
                    distance(&labs[3 * at(x, y)], &labs[3 * at(u, v)]) > 10) {
                    edge[at(x, y)] = 1;
                }
            }
        }
    }
    uint64_t band = 0, isolated = 0, stray_red = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool near_edge = false, near_red = false;
            for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v) {
                for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u) {
                    near_edge = near_edge || edge[at(u, v)];
                    near_red = near_red || nearest[at(u, v)] == 3;
                }
            }
            const int c = shown[at(x, y)];
            bool alone = c != nearest[at(x, y)];
            for (const auto& d : side) {
                const int u = x + d[0], v = y + d[1];
                alone = alone && !(u >= 0 && v >= 0 && u < w && v < h && shown[at(u, v)] == c);
            }
            band += near_edge ? 1 : 0;
            isolated += near_edge && alone ? 1 : 0;
            stray_red += c == 3 && !near_red ? 1 : 0;
        }
    }
    std::printf("isolated along edges %.1f%%  red away from red %llu px\n",
                band ? 100.0 * isolated / band : 0.0,
                static_cast<unsigned long long>(stray_red));
}

} // namespace

int main(int argc, char** argv) {
    const bool is_patch = argc == 4 && std::strcmp(argv[1], "patch") == 0;
    const bool is_drawing = argc == 4 && std::strcmp(argv[1], "drawing") == 0;
    if (!is_patch && !is_drawing) {
        std::fprintf(stderr, "Usage: %s patch|drawing ORIGINAL.bmp PREPARED.bmp\n", argv[0]);
        return 2;
    }
    Picture original, prepared;
    if (!read_picture(argv[2], &original) || !read_picture(argv[3], &prepared)) {
        return 1;
    }
    if (original.w != prepared.w || original.h != prepared.h) {
        std::fprintf(stderr, "red_measure: the pictures differ in size\n");
        return 1;
    }
    if (is_patch) {
        patch(original, prepared);
    } else {
        drawing(original, prepared);
    }
    return 0;
}
