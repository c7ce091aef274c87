// How near bmp2grey-prepare's --dither search comes to the optimum of direct binary search, as
// a viewer sees it: each photograph prepared for a panel (296 x 128 unless --size; cover fit), the panel
// before the dither taken as the picture, and the panel of each dither compared with it by
// the eye's model at two viewing distances: both blurred in linear light by a Gaussian of
// sigma 1 and of sigma 2 pixels, turned into CIE L*, and the mean CIEDE2000 difference
// (lightness alone: the panel is grey) taken. The optimum for each sigma is direct binary
// search run here from Floyd-Steinberg's panel until a whole pass changes nothing, with that
// very sigma: every other level and every swap with the 8 neighbours tried at each pixel, the
// change the blurred error shows worked out over the pixels it reaches. It shares no code with
// the searching dither. It also gives each dither's bias in the shadows: the mean difference in L*
// between panel and picture, both blurred with sigma 2, over the pixels whose blurred picture is
// darker than L* 30 (negative: too dark).
//   search_quality [--size WxH] [--search-only|--drawn] PICTURE...
// Prints a line a picture (Floyd-Steinberg, search and the optimum at each sigma, then the
// shadow bias of the three) and the geometric means of search and of Floyd-Steinberg over the
// optimum. --search-only leaves the optimum out (its columns 0): for comparing one search with
// another quickly, the optimum taken from a full run.
// --drawn judges the default dither on drawings instead: each picture prepared with the default
// options (contain fit, auto) and with Floyd-Steinberg, each pixel of the panel before the
// dither taken to its nearest level by L*. Along the edges (pixels whose 5 x 5 neighbourhood
// holds more than one nearest level) it counts foreign levels (darker or lighter than every
// nearest level of that 5 x 5) and isolated pixels (unlike each of their 8 neighbours), and
// gives the blurred error at sigma 1 and 2: a line a picture, then one a class (the name up to
// its first '_' or '.').
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "decoders.h"
#include "platform.h"
#include "prepare.h"
#include "srgb.h"

using namespace bmp2grey;

namespace {

struct Grid {
    int w = 0, h = 0;
    std::vector<double> v;
};

std::vector<double> gaussian(double sigma) {
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(2 * r + 1);
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
        k[i + r] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += k[i + r];
    }
    for (double& x : k) {
        x /= sum;
    }
    return k;
}

// `values` blurred, out to the kernel's reach past each side (nothing lies outside).
Grid blur(const Grid& in, const std::vector<double>& k) {
    const int r = static_cast<int>(k.size() / 2);
    Grid across{in.w + 2 * r, in.h, std::vector<double>(static_cast<size_t>(in.w + 2 * r) * in.h)};
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < across.w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i) {
                const int u = x - r + i;
                if (u >= 0 && u < in.w) {
                    s += k[i + r] * in.v[static_cast<size_t>(y) * in.w + u];
                }
            }
            across.v[static_cast<size_t>(y) * across.w + x] = s;
        }
    }
    Grid out{across.w, in.h + 2 * r,
             std::vector<double>(static_cast<size_t>(across.w) * (in.h + 2 * r))};
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i) {
                const int v = y - r + i;
                if (v >= 0 && v < in.h) {
                    s += k[i + r] * across.v[static_cast<size_t>(v) * across.w + x];
                }
            }
            out.v[static_cast<size_t>(y) * out.w + x] = s;
        }
    }
    return out;
}

double lightness(double y) {
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

// Mean CIEDE2000 (lightness) between the two blurred, over the panel's own pixels.
double seen_difference(const Grid& picture, const Grid& panel, double sigma) {
    const std::vector<double> k = gaussian(sigma);
    const int r = static_cast<int>(k.size() / 2);
    const Grid a = blur(picture, k), b = blur(panel, k);
    double sum = 0;
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            const size_t i = static_cast<size_t>(y + r) * a.w + x + r;
            const double l1 = lightness(a.v[i]), l2 = lightness(b.v[i]);
            const double mean = (l1 + l2) / 2 - 50;
            const double s_l = 1 + 0.015 * mean * mean / std::sqrt(20 + mean * mean);
            sum += std::fabs(l1 - l2) / s_l;
        }
    }
    return sum / (static_cast<double>(picture.w) * picture.h);
}

// Direct binary search to its end, from `codes`, for the eye of `sigma`.
std::vector<int> optimum(const Grid& picture, std::vector<int> codes, const double level[3],
                         double sigma) {
    const std::vector<double> k = gaussian(sigma);
    const int r = static_cast<int>(k.size() / 2), w = picture.w, h = picture.h;
    Grid error{w, h, std::vector<double>(picture.v.size())};
    for (size_t i = 0; i < codes.size(); ++i) {
        error.v[i] = level[codes[i]] - picture.v[i];
    }
    Grid seen = blur(error, k); // (w + 2r) x (h + 2r): pixel (x, y) at (x + r, y + r)
    // What the squared blurred error would change by, were `by` added at each of `at`.
    auto change = [&](const int(*at)[2], const double* by, int count) {
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int c = 0; c < count; ++c) {
            x0 = std::min(x0, at[c][0]);
            x1 = std::max(x1, at[c][0]);
            y0 = std::min(y0, at[c][1]);
            y1 = std::max(y1, at[c][1]);
        }
        double total = 0;
        for (int v = y0 - r; v <= y1 + r; ++v) {
            for (int u = x0 - r; u <= x1 + r; ++u) {
                double d = 0;
                for (int c = 0; c < count; ++c) {
                    const int dx = u - at[c][0], dy = v - at[c][1];
                    if (std::abs(dx) <= r && std::abs(dy) <= r) {
                        d += by[c] * k[dx + r] * k[dy + r];
                    }
                }
                const double s = seen.v[static_cast<size_t>(v + r) * seen.w + u + r];
                total += 2 * s * d + d * d;
            }
        }
        return total;
    };
    auto apply = [&](const int(*at)[2], const double* by, int count) {
        for (int c = 0; c < count; ++c) {
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    seen.v[static_cast<size_t>(at[c][1] + dy + r) * seen.w + at[c][0] + dx + r] +=
                        by[c] * k[dx + r] * k[dy + r];
                }
            }
        }
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int m = y * w + x, here = codes[m];
                double best = -1e-12;
                int best_code = -1, best_n = -1;
                for (int other = 0; other < 3; ++other) {
                    if (other == here) {
                        continue;
                    }
                    const int at[1][2] = {{x, y}};
                    const double by[1] = {level[other] - level[here]};
                    const double c = change(at, by, 1);
                    if (c < best) {
                        best = c;
                        best_code = other;
                        best_n = -1;
                    }
                }
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h ||
                            codes[ny * w + nx] == here) {
                            continue;
                        }
                        const int there = codes[ny * w + nx];
                        const int at[2][2] = {{x, y}, {nx, ny}};
                        const double by[2] = {level[there] - level[here],
                                              level[here] - level[there]};
                        const double c = change(at, by, 2);
                        if (c < best) {
                            best = c;
                            best_code = there;
                            best_n = ny * w + nx;
                        }
                    }
                }
                if (best_code < 0) {
                    continue;
                }
                if (best_n >= 0) {
                    const int at[2][2] = {{x, y}, {best_n % w, best_n / w}};
                    const double by[2] = {level[best_code] - level[here],
                                          level[here] - level[best_code]};
                    apply(at, by, 2);
                    codes[best_n] = here;
                } else {
                    const int at[1][2] = {{x, y}};
                    const double by[1] = {level[best_code] - level[here]};
                    apply(at, by, 1);
                }
                codes[m] = best_code;
                changed = true;
            }
        }
    }
    return codes;
}

// Mean L* of the blurred panel minus that of the blurred picture, over the picture's shadows.
double shadow_bias(const Grid& picture, const Grid& panel) {
    const std::vector<double> k = gaussian(2.0);
    const int r = static_cast<int>(k.size() / 2);
    const Grid a = blur(picture, k), b = blur(panel, k);
    double sum = 0;
    uint64_t count = 0;
    for (int y = 0; y < picture.h; ++y) {
        for (int x = 0; x < picture.w; ++x) {
            const size_t i = static_cast<size_t>(y + r) * a.w + x + r;
            const double l1 = lightness(a.v[i]);
            if (l1 < 30) {
                sum += lightness(b.v[i]) - l1;
                ++count;
            }
        }
    }
    return count ? sum / static_cast<double>(count) : 0.0;
}

uint32_t panel_width = 296, panel_height = 128;
Fit fit = Fit::cover;

bool prepared(const char* path, Dither dither, PreparedPanel* panel, double* seconds) {
    FileHandle file = open_path(path, "rb");
    PrepareOptions options;
    options.width = panel_width;
    options.height = panel_height;
    options.fit = fit;
    options.dither = dither;
    options.keep_before = true;
    const auto start = std::chrono::steady_clock::now();
    const bool done = file && ok(prepare_picture_file(file.get(), options, panel));
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return done;
}

// Each pixel of the panel before the dither taken to its nearest level by L* (ties to the
// darker), as the drawing's own levels.
std::vector<int> nearest_levels(const std::vector<uint8_t>& before, const double level[3]) {
    double l[3];
    for (int k = 0; k < 3; ++k) {
        l[k] = lightness(level[k]);
    }
    std::vector<int> nearest;
    for (uint8_t b : before) {
        const double v = lightness(srgb_to_linear(b / 255.0f));
        int n = 0;
        for (int k = 1; k < 3; ++k) {
            n = std::fabs(v - l[k]) < std::fabs(v - l[n]) ? k : n;
        }
        nearest.push_back(n);
    }
    return nearest;
}

// Along a drawing's edges, the pixels whose 5 x 5 neighbourhood holds more than one nearest
// level: how many, how many of them hold a level darker or lighter than every nearest level of
// that 5 x 5 (a level the drawing does not have there), and how many a level unlike each of
// their 8 neighbours' (isolated).
struct EdgeFigures {
    uint64_t edges = 0, foreign = 0, isolated = 0;
};

EdgeFigures edge_figures(const std::vector<int>& nearest, const std::vector<int>& codes, int w,
                         int h) {
    EdgeFigures f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int low = 2, high = 0;
            for (int v = std::max(0, y - 2); v <= std::min(h - 1, y + 2); ++v) {
                for (int u = std::max(0, x - 2); u <= std::min(w - 1, x + 2); ++u) {
                    low = std::min(low, nearest[static_cast<size_t>(v) * w + u]);
                    high = std::max(high, nearest[static_cast<size_t>(v) * w + u]);
                }
            }
            if (low == high) {
                continue;
            }
            const int c = codes[static_cast<size_t>(y) * w + x];
            bool alone = true;
            for (int v = std::max(0, y - 1); v <= std::min(h - 1, y + 1); ++v) {
                for (int u = std::max(0, x - 1); u <= std::min(w - 1, x + 1); ++u) {
                    alone =
                        alone && ((u == x && v == y) || codes[static_cast<size_t>(v) * w + u] != c);
                }
            }
            ++f.edges;
            f.foreign += c < low || c > high;
            f.isolated += alone;
        }
    }
    return f;
}

// A class of pictures: the name up to its first '_' or '.'.
std::string class_of(const std::string& name) {
    return name.substr(0, std::min(name.find('_'), name.find('.')));
}

double share(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// What the default dither and Floyd-Steinberg make of a class, summed over its pictures.
struct ClassFigures {
    int pictures = 0, drawn = 0;
    EdgeFigures edges[2];
    double error[2][2] = {{0, 0}, {0, 0}}; // [default, fs][sigma 1, 2]
};

std::vector<int> codes_of(const PreparedPanel& panel) {
    std::vector<int> codes;
    for (PanelLevel l : panel.levels) {
        codes.push_back(level_index(l));
    }
    return codes;
}

// --drawn: the default dither (auto, contain fit) against Floyd-Steinberg on drawings.
int drawn_report(int first, int argc, char** argv, const double level[3]) {
    std::vector<std::pair<std::string, ClassFigures>> classes;
    std::printf("picture at %ux%u (default options): dither auto took; default, then fs: foreign "
                "%% and isolated %% of edge pixels, blurred error at sigma 1 and 2\n",
                panel_width, panel_height);
    for (int a = first; a < argc; ++a) {
        PreparedPanel panels[3];
        double seconds = 0;
        const Dither dithers[3] = {Dither::automatic, Dither::floyd_steinberg, Dither::crisp};
        for (int d = 0; d < 3; ++d) {
            if (!prepared(argv[a], dithers[d], &panels[d], &seconds)) {
                std::fprintf(stderr, "search_quality: cannot prepare %s\n", argv[a]);
                return 1;
            }
        }
        const int w = static_cast<int>(panels[0].width), h = static_cast<int>(panels[0].height);
        Grid picture{w, h, {}};
        for (uint8_t b : panels[0].before) {
            picture.v.push_back(srgb_to_linear(b / 255.0f));
        }
        const std::vector<int> nearest = nearest_levels(panels[0].before, level);
        std::string name = argv[a];
        name = name.substr(name.find_last_of('/') + 1);
        auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const auto& c) { return c.first == class_of(name); });
        if (it == classes.end()) {
            classes.push_back({class_of(name), ClassFigures{}});
            it = classes.end() - 1;
        }
        ClassFigures& c = it->second;
        const bool drawn = panels[0].levels == panels[2].levels;
        std::printf("%s: %s", name.c_str(), drawn ? "crisp" : "fs");
        for (int d = 0; d < 2; ++d) {
            const std::vector<int> codes = codes_of(panels[d]);
            const EdgeFigures f = edge_figures(nearest, codes, w, h);
            Grid panel{w, h, {}};
            for (int k : codes) {
                panel.v.push_back(level[k]);
            }
            const double e1 = seen_difference(picture, panel, 1.0);
            const double e2 = seen_difference(picture, panel, 2.0);
            std::printf("; %.2f%% %.2f%% %.3f %.3f", share(f.foreign, f.edges),
                        share(f.isolated, f.edges), e1, e2);
            c.edges[d].edges += f.edges;
            c.edges[d].foreign += f.foreign;
            c.edges[d].isolated += f.isolated;
            c.error[d][0] += e1;
            c.error[d][1] += e2;
        }
        std::printf("\n");
        ++c.pictures;
        c.drawn += drawn;
    }
    std::printf("class (pictures, of them crisp): default foreign %%, isolated %%; fs foreign %%, "
                "isolated %%; mean blurred error over fs's at sigma 1, sigma 2\n");
    for (const auto& [name, c] : classes) {
        std::printf("%s (%d, %d): %.2f%% %.2f%%; %.2f%% %.2f%%; %.3f %.3f\n", name.c_str(),
                    c.pictures, c.drawn, share(c.edges[0].foreign, c.edges[0].edges),
                    share(c.edges[0].isolated, c.edges[0].edges),
                    share(c.edges[1].foreign, c.edges[1].edges),
                    share(c.edges[1].isolated, c.edges[1].edges), c.error[0][0] / c.error[1][0],
                    c.error[0][1] / c.error[1][1]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool search_only = false, drawn = false;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        const std::string option = argv[first];
        if (option == "--search-only") {
            search_only = true;
        } else if (option == "--drawn") {
            drawn = true;
            fit = Fit::contain;
        } else if (option == "--size" && first + 1 < argc &&
                   std::sscanf(argv[first + 1], "%ux%u", &panel_width, &panel_height) == 2 &&
                   panel_width > 0 && panel_height > 0) {
            ++first;
        } else {
            first = argc + 1;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "Usage: %s [--size WxH] [--search-only|--drawn] PICTURE...\n",
                     argv[0]);
        return 2;
    }
    const double level[3] = {0.0, srgb_to_linear(128 / 255.0f), 1.0};
    if (drawn) {
        return drawn_report(first, argc, argv, level);
    }
    double log_ratio[2] = {0, 0}, log_fs[2] = {0, 0};
    int count = 0;
    std::printf("picture at %ux%u: sigma 1 (fs, search, optimum), sigma 2 (fs, search, optimum), "
                "shadow bias in L* (fs, search, optimum at sigma 2)\n",
                panel_width, panel_height);
    for (int a = first; a < argc; ++a) {
        PreparedPanel fs, search;
        double fs_seconds = 0, search_seconds = 0;
        if (!prepared(argv[a], Dither::floyd_steinberg, &fs, &fs_seconds) ||
            !prepared(argv[a], Dither::search, &search, &search_seconds)) {
            std::fprintf(stderr, "search_quality: cannot prepare %s\n", argv[a]);
            return 1;
        }
        Grid picture{static_cast<int>(fs.width), static_cast<int>(fs.height), {}};
        for (uint8_t b : fs.before) {
            picture.v.push_back(srgb_to_linear(b / 255.0f));
        }
        auto panel_of = [&](const std::vector<int>& codes) {
            Grid g{picture.w, picture.h, {}};
            for (int c : codes) {
                g.v.push_back(level[c]);
            }
            return g;
        };
        std::vector<int> fs_codes, search_codes;
        for (PanelLevel l : fs.levels) {
            fs_codes.push_back(level_index(l));
        }
        for (PanelLevel l : search.levels) {
            search_codes.push_back(level_index(l));
        }
        std::string name = argv[a];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%s:", name.c_str());
        std::vector<int> best;
        for (int s = 0; s < 2; ++s) {
            const double sigma = s + 1.0;
            best = search_only ? fs_codes : optimum(picture, fs_codes, level, sigma);
            const double e_fs = seen_difference(picture, panel_of(fs_codes), sigma);
            const double e_search = seen_difference(picture, panel_of(search_codes), sigma);
            const double e_best = search_only ? 0 : seen_difference(picture, panel_of(best), sigma);
            std::printf(" %.3f %.3f %.3f", e_fs, e_search, e_best);
            log_ratio[s] += search_only ? 0 : std::log(e_search / e_best);
            log_fs[s] += search_only ? 0 : std::log(e_fs / e_best);
        }
        std::printf(" %.2f %.2f %.2f\n", shadow_bias(picture, panel_of(fs_codes)),
                    shadow_bias(picture, panel_of(search_codes)),
                    search_only ? 0.0 : shadow_bias(picture, panel_of(best)));
        ++count;
    }
    std::printf("search over the optimum, geometric mean of %d: sigma 1 %.3f, sigma 2 %.3f\n",
                count, std::exp(log_ratio[0] / count), std::exp(log_ratio[1] / count));
    std::printf("Floyd-Steinberg over the optimum: sigma 1 %.3f, sigma 2 %.3f\n",
                std::exp(log_fs[0] / count), std::exp(log_fs[1] / count));
    return 0;
}
