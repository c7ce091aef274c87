// How far a dithered panel picture looks from the picture it was made from, the way the eye
// judges a pattern it cannot resolve: both blurred in linear light with a Gaussian of sigma
// 1.5 px, the blurred luminance turned into CIE L*, and the root-mean-square difference taken
// (an S-CIELAB-style measure). With --colour, red, green and blue are blurred each in linear
// light and the difference is CIELAB's distance (delta E*ab, D65), for pictures dithered in
// colour. Every picture a BMP of the same size (24 bits or any the preparing reader takes).
// With --edges, each line also gives how much of the band along the picture's edges holds
// isolated pixels: the band is every pixel within 2 of an edge of FITTED (a pixel whose L*
// differs from a side neighbour's by more than 10), an isolated pixel one of DITHERED whose
// level is unlike each of its four side neighbours and unlike the level nearest FITTED's
// pixel (the default greys): a dot the drawing never had.
//   perceived_error [--colour|--edges] FITTED.bmp DITHERED.bmp...
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_picture.h"
#include "platform.h"
#include "prepare.h"
#include "srgb.h"

using namespace bmp2grey;

namespace {

struct Plane {
    uint32_t width = 0, height = 0;
    std::vector<double> light;  // linear luminance
    std::vector<double> rgb[3]; // linear red, green and blue
};

bool read_plane(const char* path, Plane* plane) {
    FileHandle file = open_path(path, "rb");
    BmpPicture bmp;
    PrepareOptions options;
    options.max_memory = UINT64_MAX; // a measuring tool: any picture the reader takes
    if (!file || !ok(read_bmp_picture(file.get(), options, &bmp))) {
        std::fprintf(stderr, "perceived_error: cannot read %s\n", path);
        return false;
    }
    plane->width = bmp.width;
    plane->height = bmp.height;
    std::vector<uint8_t> row(bmp.width * 4);
    for (uint32_t y = 0; y < bmp.height; ++y) {
        bmp_picture_row(bmp, y, row.data());
        for (uint32_t x = 0; x < bmp.width; ++x) {
            const uint8_t* p = &row[4 * x];
            plane->light.push_back(0.2126 * srgb_to_linear(p[0] / 255.0f) +
                                   0.7152 * srgb_to_linear(p[1] / 255.0f) +
                                   0.0722 * srgb_to_linear(p[2] / 255.0f));
            for (int c = 0; c < 3; ++c) {
                plane->rgb[c].push_back(srgb_to_linear(p[c] / 255.0f));
            }
        }
    }
    return true;
}

// Separable Gaussian, sigma 1.5, edges clamped.
std::vector<double> blurred(const std::vector<double>& values, uint32_t width, uint32_t height) {
    const int radius = 5;
    double kernel[2 * radius + 1], sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(i * i) / (2 * 1.5 * 1.5));
        sum += kernel[i + radius];
    }
    for (double& k : kernel) {
        k /= sum;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    std::vector<double> across(values.size()), down(values.size());
    auto clamp = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i) {
                s += kernel[i + radius] * values[static_cast<size_t>(y) * w + clamp(x + i, w)];
            }
            across[static_cast<size_t>(y) * w + x] = s;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i) {
                s += kernel[i + radius] * across[static_cast<size_t>(clamp(y + i, h)) * w + x];
            }
            down[static_cast<size_t>(y) * w + x] = s;
        }
    }
    return down;
}

double cie_f(double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (t * 24389.0 / 27.0 + 16) / 116;
}

// What the eye sees of each pixel: L* alone, or L*, a* and b* with --colour.
std::vector<double> seen_of(const Plane& p, bool colour) {
    if (!colour) {
        std::vector<double> l = blurred(p.light, p.width, p.height);
        for (double& v : l) {
            v = 116 * cie_f(v) - 16;
        }
        return l;
    }
    std::vector<double> rgb[3];
    for (int c = 0; c < 3; ++c) {
        rgb[c] = blurred(p.rgb[c], p.width, p.height);
    }
    std::vector<double> lab;
    for (size_t i = 0; i < rgb[0].size(); ++i) {
        const double r = rgb[0][i], g = rgb[1][i], b = rgb[2][i];
        const double fx = cie_f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
        const double fy = cie_f(0.2126 * r + 0.7152 * g + 0.0722 * b);
        const double fz = cie_f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
        lab.insert(lab.end(), {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)});
    }
    return lab;
}

// The panel's level (0, 1, 2: the default greys 0, 128 and 255) nearest a lightness.
int level_of_lightness(double l) {
    const double levels[3] = {0.0, 116 * cie_f(0.2158605) - 16, 100.0};
    int best = 0;
    for (int k = 1; k < 3; ++k) {
        best = std::fabs(l - levels[k]) < std::fabs(l - levels[best]) ? k : best;
    }
    return best;
}

// The share of the band along FITTED's edges that DITHERED fills with isolated pixels.
double isolated_along_edges(const Plane& fitted, const Plane& dithered) {
    const int w = static_cast<int>(fitted.width), h = static_cast<int>(fitted.height);
    auto at = [w](int x, int y) { return static_cast<size_t>(y) * w + x; };
    std::vector<double> lightness(fitted.light.size());
    for (size_t i = 0; i < lightness.size(); ++i) {
        lightness[i] = 116 * cie_f(fitted.light[i]) - 16;
    }
    std::vector<uint8_t> edge(lightness.size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double l = lightness[at(x, y)];
            edge[at(x, y)] = (x + 1 < w && std::fabs(lightness[at(x + 1, y)] - l) > 10) ||
                             (x > 0 && std::fabs(lightness[at(x - 1, y)] - l) > 10) ||
                             (y + 1 < h && std::fabs(lightness[at(x, y + 1)] - l) > 10) ||
                             (y > 0 && std::fabs(lightness[at(x, y - 1)] - l) > 10);
        }
    }
    uint64_t band = 0, isolated = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool near = false, alone = true;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= w || v >= h) {
                        continue;
                    }
                    near = near || edge[at(u, v)];
                    if ((dx == 0) != (dy == 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
                        alone = alone && dithered.light[at(u, v)] != dithered.light[at(x, y)];
                    }
                }
            }
            // A dot the drawing had (a 1-pixel stroke, the dot of an i) is not the dither's.
            const bool drawn = level_of_lightness(lightness[at(x, y)]) ==
                               level_of_lightness(116 * cie_f(dithered.light[at(x, y)]) - 16);
            band += near ? 1 : 0;
            isolated += near && alone && !drawn ? 1 : 0;
        }
    }
    return band ? static_cast<double>(isolated) / static_cast<double>(band) : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    const bool colour = argc > 1 && std::string(argv[1]) == "--colour";
    const bool edges = argc > 1 && std::string(argv[1]) == "--edges";
    const int first = colour || edges ? 2 : 1;
    if (argc < first + 2) {
        std::fprintf(stderr, "Usage: %s [--colour|--edges] FITTED.bmp DITHERED.bmp...\n", argv[0]);
        return 2;
    }
    Plane fitted;
    if (!read_plane(argv[first], &fitted)) {
        return 1;
    }
    const std::vector<double> reference = seen_of(fitted, colour);
    const size_t values = colour ? 3 : 1;
    for (int i = first + 1; i < argc; ++i) {
        Plane dithered;
        if (!read_plane(argv[i], &dithered)) {
            return 1;
        }
        if (dithered.width != fitted.width || dithered.height != fitted.height) {
            std::fprintf(stderr, "perceived_error: %s is not the size of %s\n", argv[i],
                         argv[first]);
            return 1;
        }
        const std::vector<double> seen = seen_of(dithered, colour);
        double sum = 0;
        for (size_t k = 0; k < seen.size(); ++k) {
            sum += (seen[k] - reference[k]) * (seen[k] - reference[k]);
        }
        if (edges) {
            std::printf("%.3f %.4f\n", std::sqrt(sum / (seen.size() / values)),
                        isolated_along_edges(fitted, dithered));
        } else {
            std::printf("%.3f\n", std::sqrt(sum / (seen.size() / values)));
        }
    }
    return 0;
}
