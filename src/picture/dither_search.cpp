#include "dither_search.h"

#include <algorithm>
#include <cstdlib>

namespace bmp2grey {

namespace {

// The eye, as a Gaussian of sigma 1.3 pixels: a panel of 100 to 150 pixels an inch seen from a
// reading distance, and the sigma whose search comes out nearest the best arrangements for the
// eyes of sigma 1 and 2 alike (bench/search_quality). The search needs the blur's
// autocorrelation, a(dx) a(dy): its 1-D factor a(d) = sum over i of g(i) g(i + d), g the
// Gaussian normalised over -4..4, worked out once in double precision and written down, so
// every build makes the very same choices whatever its maths library.
constexpr int kReach = 7; // a(8) is under 1e-5 of a(0)
constexpr float kEye[kReach + 1] = {2.171658869e-01f, 1.873029162e-01f, 1.201665166e-01f,
                                    5.732161052e-02f, 2.027720773e-02f, 5.259667992e-03f,
                                    9.662207065e-04f, 1.156288252e-04f};

float eye_at(int dx, int dy) {
    return kEye[std::abs(dx)] * kEye[std::abs(dy)];
}

} // namespace

void search_levels(const std::vector<float>& linear, uint32_t width, uint32_t height,
                   const float level[3], PanelLevel* out, const uint8_t* own, float dot_cost) {
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const size_t pixels = static_cast<size_t>(width) * height;
    const float centre = eye_at(0, 0);
    // The picture as the panel can show it: within its black and white, as the other dithers.
    auto error_at = [&](size_t i) {
        return level[level_index(out[i])] - std::min(level[2], std::max(level[0], linear[i]));
    };
    // seen[i]: the error blurred by the eye and by itself, at pixel i (c_pp * e).
    std::vector<float> seen(pixels, 0.0f);
    {
        std::vector<float> across(pixels, 0.0f);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int d = -kReach; d <= kReach; ++d) {
                    if (x + d >= 0 && x + d < w) {
                        s += kEye[std::abs(d)] * error_at(static_cast<size_t>(y) * w + x + d);
                    }
                }
                across[static_cast<size_t>(y) * w + x] = s;
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int d = -kReach; d <= kReach; ++d) {
                    if (y + d >= 0 && y + d < h) {
                        s += kEye[std::abs(d)] * across[static_cast<size_t>(y + d) * w + x];
                    }
                }
                seen[static_cast<size_t>(y) * w + x] = s;
            }
        }
    }
    // A change of `by` in the light at (x, y), into `seen`.
    auto spread = [&](int x, int y, float by) {
        const int y0 = std::max(0, y - kReach), y1 = std::min(h - 1, y + kReach);
        const int x0 = std::max(0, x - kReach), x1 = std::min(w - 1, x + kReach);
        for (int v = y0; v <= y1; ++v) {
            const float row = by * kEye[std::abs(v - y)];
            float* s = &seen[static_cast<size_t>(v) * w];
            for (int u = x0; u <= x1; ++u) {
                s[u] += row * kEye[std::abs(u - x)];
            }
        }
    };
    // Whether (x, y) is a dot the picture does not have: a level unlike each of its side
    // neighbours', and not the level nearest the picture's own light there.
    auto dot_at = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return 0;
        }
        const size_t i = static_cast<size_t>(y) * w + x;
        const PanelLevel l = out[i];
        if (own[i] == kAnyLevel || level_index(l) == own[i]) {
            return 0;
        }
        return (x == 0 || out[i - 1] != l) && (x + 1 == w || out[i + 1] != l) &&
                       (y == 0 || out[i - w] != l) && (y + 1 == h || out[i + w] != l)
                   ? 1
                   : 0;
    };
    // The dots among the pixels whose being a dot a change at `at` (one or two pixels) decides:
    // each pixel changed and its side neighbours, each counted once.
    static const int kPlus[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    auto dots_around = [&](const int(*at)[2], int count) {
        int dots = 0;
        for (int c = 0; c < count; ++c) {
            for (const auto& d : kPlus) {
                const int x = at[c][0] + d[0], y = at[c][1] + d[1];
                // Counted already about the first pixel: the second's own place, or a side
                // neighbour of both.
                const bool again = c == 1 && std::abs(x - at[0][0]) + std::abs(y - at[0][1]) <= 1;
                dots += again ? 0 : dot_at(x, y);
            }
        }
        return dots;
    };
    // What a change costs in dots: `levels` put at `at`, then taken back.
    auto dot_change = [&](const int(*at)[2], const PanelLevel* levels, int count) {
        PanelLevel was[2];
        const int before = dots_around(at, count);
        for (int c = 0; c < count; ++c) {
            const size_t i = static_cast<size_t>(at[c][1]) * w + at[c][0];
            was[c] = out[i];
            out[i] = levels[c];
        }
        const int after = dots_around(at, count);
        for (int c = 0; c < count; ++c) {
            out[static_cast<size_t>(at[c][1]) * w + at[c][0]] = was[c];
        }
        return static_cast<float>(after - before) * dot_cost;
    };
    // A change of one pixel can take away or add at most 5 dots, a swap 10: past that, its error
    // alone decides.
    const float most_dots = 10 * dot_cost;
    // Whether a change at a pixel can make or take away a dot: some pixel of it and its side
    // neighbours lies along an edge. Elsewhere (most of a drawing) dots cost nothing.
    std::vector<uint8_t> near_edge(own ? pixels : 0, 0);
    for (int y = 0; own && y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool near = false;
            for (const auto& d : kPlus) {
                const int u = x + d[0], v = y + d[1];
                near = near || (u >= 0 && v >= 0 && u < w && v < h &&
                                own[static_cast<size_t>(v) * w + u] != kAnyLevel);
            }
            near_edge[static_cast<size_t>(y) * w + x] = near ? 1 : 0;
        }
    }
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        uint64_t changed = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t m = static_cast<size_t>(y) * w + x;
                const int k = level_index(out[m]);
                // The best change: a new level here, or a swap with neighbour (nx, ny).
                float best = 0;
                int best_level = -1, best_dx = 0, best_dy = 0;
                for (int other = 0; other < 3; ++other) {
                    if (other == k) {
                        continue;
                    }
                    const float a0 = level[other] - level[k];
                    float change = a0 * a0 * centre + 2 * a0 * seen[m];
                    if (own && near_edge[m] && change - most_dots / 2 < best) {
                        const int at[1][2] = {{x, y}};
                        const PanelLevel to[1] = {level_at(other)};
                        change += dot_change(at, to, 1);
                    }
                    if (change < best) {
                        best = change;
                        best_level = other;
                        best_dx = best_dy = 0;
                    }
                }
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) {
                            continue;
                        }
                        const size_t n = static_cast<size_t>(ny) * w + nx;
                        const int kn = level_index(out[n]);
                        if (kn == k) {
                            continue;
                        }
                        const float a0 = level[kn] - level[k];
                        float change =
                            2 * a0 * a0 * (centre - eye_at(dx, dy)) + 2 * a0 * (seen[m] - seen[n]);
                        if (own && (near_edge[m] || near_edge[n]) && change - most_dots < best) {
                            const int at[2][2] = {{x, y}, {nx, ny}};
                            const PanelLevel to[2] = {level_at(kn), level_at(k)};
                            change += dot_change(at, to, 2);
                        }
                        if (change < best) {
                            best = change;
                            best_level = kn;
                            best_dx = dx;
                            best_dy = dy;
                        }
                    }
                }
                if (best_level < 0) {
                    continue;
                }
                const float a0 = level[best_level] - level[k];
                if (best_dx != 0 || best_dy != 0) {
                    const size_t n = static_cast<size_t>(y + best_dy) * w + x + best_dx;
                    out[n] = level_at(k);
                    spread(x + best_dx, y + best_dy, -a0);
                }
                out[m] = level_at(best_level);
                spread(x, y, a0);
                ++changed;
            }
        }
        if (changed == 0) {
            break;
        }
    }
}

} // namespace bmp2grey
