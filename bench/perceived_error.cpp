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
// pixel (the default greys): a dot the drawing never had. With --de2000, in colour as --colour,
// the mean CIEDE2000 difference instead, which weighs a difference of chroma or hue in a strong
// colour less than one in a weak colour, as the eye does; --sigma S blurs by a Gaussian of sigma
// S px instead of 1.5.
//   perceived_error [--colour|--edges|--de2000] [--sigma S] FITTED.bmp DITHERED.bmp...
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// The blur's sigma in pixels.
double g_sigma = 1.5;

// Separable Gaussian, sigma g_sigma, to 3.5 sigma either side, edges clamped.
std::vector<double> blurred(const std::vector<double>& values, uint32_t width, uint32_t height) {
    const int radius = static_cast<int>(std::ceil(3.5 * g_sigma));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(i * i) / (2 * g_sigma * g_sigma));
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

// CIEDE2000 (Sharma, Wu and Dalal's formulation) between two CIELAB colours, kL = kC = kH = 1.
double de2000(const double* p, const double* q) {
    const double pi = 3.14159265358979323846, deg = pi / 180;
    const double c1 = std::hypot(p[1], p[2]), c2 = std::hypot(q[1], q[2]);
    const double cm7 = std::pow((c1 + c2) / 2, 7);
    const double g = 0.5 * (1 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p[1], a2 = (1 + g) * q[1];
    const double cp1 = std::hypot(a1, p[2]), cp2 = std::hypot(a2, q[2]);
    auto hue = [&](double a, double b) {
        if (a == 0 && b == 0) {
            return 0.0;
        }
        const double h = std::atan2(b, a) / deg;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(a1, p[2]), h2 = hue(a2, q[2]);
    const double dl = q[0] - p[0], dc = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        dh += dh > 180 ? -360 : (dh < -180 ? 360 : 0);
    }
    const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(dh / 2 * deg);
    const double lm = (p[0] + q[0]) / 2, cm = (cp1 + cp2) / 2;
    double hm = h1 + h2;
    if (cp1 * cp2 != 0) {
        hm = std::fabs(h1 - h2) <= 180 ? hm / 2 : (hm < 360 ? (hm + 360) / 2 : (hm - 360) / 2);
    }
    const double t = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                     0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
    const double dtheta = 30 * std::exp(-((hm - 275) / 25) * ((hm - 275) / 25));
    const double cm7p = std::pow(cm, 7);
    const double rc = 2 * std::sqrt(cm7p / (cm7p + std::pow(25.0, 7)));
    const double l50 = (lm - 50) * (lm - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sc = 1 + 0.045 * cm, sh = 1 + 0.015 * cm * t;
    const double rt = -std::sin(2 * dtheta * deg) * rc;
    const double x = dl / sl, y = dc / sc, z = dhh / sh;
    return std::sqrt(x * x + y * y + z * z + rt * y * z);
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
    bool colour = false, edges = false, ciede = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] == '-'; ++first) {
        const std::string flag = argv[first];
        if (flag == "--sigma" && first + 1 < argc) {
            g_sigma = std::atof(argv[++first]);
        } else {
            colour = colour || flag == "--colour" || flag == "--de2000";
            ciede = ciede || flag == "--de2000";
            edges = edges || flag == "--edges";
        }
    }
    if (argc < first + 2 || !(g_sigma > 0 && g_sigma <= 16)) {
        std::fprintf(stderr,
                     "Usage: %s [--colour|--edges|--de2000] [--sigma S] FITTED.bmp DITHERED.bmp...\n",
                     argv[0]);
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
        if (ciede) {
            double total = 0;
            for (size_t k = 0; k < seen.size(); k += 3) {
                total += de2000(&reference[k], &seen[k]);
            }
            std::printf("%.3f\n", total / static_cast<double>(seen.size() / 3));
            continue;
        }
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
