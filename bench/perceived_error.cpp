// How far a dithered panel picture looks from the picture it was made from, the way the eye
// judges a pattern it cannot resolve: both blurred in linear light with a Gaussian of sigma
// 1.5 px, the blurred luminance turned into CIE L*, and the root-mean-square difference taken
// (an S-CIELAB-style measure). Every picture a BMP of the same size (24 bits or any the
// preparing reader takes).
//   perceived_error FITTED.bmp DITHERED.bmp...
#include <cmath>
#include <cstdio>
#include <vector>

#include "bmp_picture.h"
#include "platform.h"
#include "prepare.h"
#include "srgb.h"

using namespace bmp2grey;

namespace {

struct Plane {
    uint32_t width = 0, height = 0;
    std::vector<double> light; // linear luminance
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
        }
    }
    return true;
}

// Separable Gaussian, sigma 1.5, edges clamped; then L*.
std::vector<double> blurred_lightness(const Plane& p) {
    const int radius = 5;
    double kernel[2 * radius + 1], sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(i * i) / (2 * 1.5 * 1.5));
        sum += kernel[i + radius];
    }
    for (double& k : kernel) {
        k /= sum;
    }
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    std::vector<double> across(p.light.size()), down(p.light.size());
    auto clamp = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i) {
                s += kernel[i + radius] * p.light[static_cast<size_t>(y) * w + clamp(x + i, w)];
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
            const double t = s > 216.0 / 24389.0 ? std::cbrt(s) : (s * 24389.0 / 27.0 + 16) / 116;
            down[static_cast<size_t>(y) * w + x] = 116 * t - 16;
        }
    }
    return down;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s FITTED.bmp DITHERED.bmp...\n", argv[0]);
        return 2;
    }
    Plane fitted;
    if (!read_plane(argv[1], &fitted)) {
        return 1;
    }
    const std::vector<double> reference = blurred_lightness(fitted);
    for (int i = 2; i < argc; ++i) {
        Plane dithered;
        if (!read_plane(argv[i], &dithered)) {
            return 1;
        }
        if (dithered.width != fitted.width || dithered.height != fitted.height) {
            std::fprintf(stderr, "perceived_error: %s is not the size of %s\n", argv[i], argv[1]);
            return 1;
        }
        const std::vector<double> seen = blurred_lightness(dithered);
        double sum = 0;
        for (size_t k = 0; k < seen.size(); ++k) {
            sum += (seen[k] - reference[k]) * (seen[k] - reference[k]);
        }
        std::printf("%.3f\n", std::sqrt(sum / seen.size()));
    }
    return 0;
}
