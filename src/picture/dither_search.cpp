#include "dither_search.h"

#include <algorithm>
#include <cstdlib>

namespace bmp2grey {

namespace {

// The eye, as the sum of two blurs of the error: a Gaussian of sigma 0.9 pixels, and one of
// sigma 2.5 weighed 16 times as much (4 times in the blur, squared in the error). The narrow one
// sees how a pattern is laid out, the wide one whether a patch keeps its light; together they
// come out nearest the best arrangements for the eyes of sigma 1 and 2 alike, and keep every
// patch's light, the darkest a dot in a hundred (bench/search_quality).
//
// The search needs each blur's autocorrelation, a(dx) a(dy): its 1-D factor a(d) = sum over i of
// g(i) g(i + d), g the Gaussian normalised over -3..3 (sigma 0.9) or -8..8 (sigma 2.5), worked
// out once in double precision and written down to where it falls under 1e-5 of a(0), so every
// build makes the very same choices whatever its maths library. The wide one's is times 4.
constexpr int kNarrowReach = 5;
constexpr float kNarrow[kNarrowReach + 1] = {3.136786711e-01f, 2.300685704e-01f,
                                             9.126638107e-02f, 1.946625328e-02f,
                                             2.227897894e-03f, 1.286250162e-04f};
constexpr int kWideReach = 15;
constexpr float kWide[kWideReach + 1] = {
    4.519115342e-01f, 4.341903344e-01f, 3.850873997e-01f, 3.152693313e-01f, 2.382433472e-01f,
    1.661521450e-01f, 1.068973544e-01f, 6.339129621e-02f, 3.458964685e-02f, 1.731229159e-02f,
    7.906447522e-03f, 3.268113279e-03f, 1.207981645e-03f, 3.921432773e-04f, 1.085733155e-04f,
    2.418504191e-05f};
constexpr int kReach = kWideReach;
constexpr int kSide = 2 * kReach + 1;

// The two autocorrelations summed, at (dx, dy) for |dx|, |dy| <= kReach, as one table: a change
// of the light at a pixel reaches each pixel of the table about it by its entry.
struct EyeTable {
    float k[kSide * kSide];
};

const EyeTable& eye_table() {
    static const EyeTable table = [] {
        EyeTable t{};
        for (int dy = -kReach; dy <= kReach; ++dy) {
            for (int dx = -kReach; dx <= kReach; ++dx) {
                const int ax = std::abs(dx), ay = std::abs(dy);
                const float narrow =
                    ax <= kNarrowReach && ay <= kNarrowReach ? kNarrow[ax] * kNarrow[ay] : 0.0f;
                t.k[(dy + kReach) * kSide + dx + kReach] = narrow + kWide[ax] * kWide[ay];
            }
        }
        return t;
    }();
    return table;
}

// Everything one search works with: the picture, the levels as they stand, the error as the eye
// sees it at each pixel, and, for the crisp search, the rules about dots.
struct Search {
    const std::vector<float>& linear;
    int w, h;
    const float* level;
    PanelLevel* out;
    const uint8_t* own;
    float dot_cost;
    const uint8_t* allowed;
    const float* eye;          // eye_table() at (0, 0)
    std::vector<float> seen;   // the error blurred by the eye and by itself, at each pixel
    std::vector<uint8_t> near; // for the crisp search: whether a change here can make a dot

    float eye_at(int dx, int dy) const { return eye[dy * kSide + dx]; }
    size_t at(int x, int y) const { return static_cast<size_t>(y) * w + x; }
};

// `field` blurred by the separable autocorrelation `a` (reach `reach`), added into `out`.
void add_blurred(const std::vector<float>& field, int w, int h, const float* a, int reach,
                 std::vector<float>* out) {
    std::vector<float> across(field.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
        const float* row = &field[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int d = std::max(-reach, -x); d <= std::min(reach, w - 1 - x); ++d) {
                s += a[std::abs(d)] * row[x + d];
            }
            across[static_cast<size_t>(y) * w + x] = s;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int d = std::max(-reach, -y); d <= std::min(reach, h - 1 - y); ++d) {
                s += a[std::abs(d)] * across[static_cast<size_t>(y + d) * w + x];
            }
            (*out)[static_cast<size_t>(y) * w + x] += s;
        }
    }
}

// The eye's error at every pixel from the starting levels. The picture as the panel can show it:
// within its black and white, as the other dithers.
void start_seen(Search* s) {
    const size_t pixels = static_cast<size_t>(s->w) * s->h;
    std::vector<float> error(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        error[i] = s->level[level_index(s->out[i])] -
                   std::min(s->level[2], std::max(s->level[0], s->linear[i]));
    }
    s->seen.assign(pixels, 0.0f);
    add_blurred(error, s->w, s->h, kNarrow, kNarrowReach, &s->seen);
    add_blurred(error, s->w, s->h, kWide, kWideReach, &s->seen);
}

// A change of `by` in the light at (x, y), into `seen`.
void spread(Search* s, int x, int y, float by) {
    const int y0 = std::max(0, y - kReach), y1 = std::min(s->h - 1, y + kReach);
    const int x0 = std::max(0, x - kReach), x1 = std::min(s->w - 1, x + kReach);
    for (int v = y0; v <= y1; ++v) {
        const float* k = s->eye + (v - y) * kSide - x;
        float* row = &s->seen[static_cast<size_t>(v) * s->w];
        for (int u = x0; u <= x1; ++u) {
            row[u] += by * k[u];
        }
    }
}

// Whether (x, y) is a dot the picture does not have: a level unlike each of its side
// neighbours', and not the level nearest the picture's own light there.
int dot_at(const Search& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.w || y >= s.h) {
        return 0;
    }
    const size_t i = s.at(x, y);
    const PanelLevel l = s.out[i];
    if (s.own[i] == kAnyLevel || level_index(l) == s.own[i]) {
        return 0;
    }
    return (x == 0 || s.out[i - 1] != l) && (x + 1 == s.w || s.out[i + 1] != l) &&
                   (y == 0 || s.out[i - s.w] != l) && (y + 1 == s.h || s.out[i + s.w] != l)
               ? 1
               : 0;
}

constexpr int kPlus[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// The dots among the pixels whose being a dot a change at `at` (one or two pixels) decides:
// each pixel changed and its side neighbours, each counted once.
int dots_around(const Search& s, const int (*at)[2], int count) {
    int dots = 0;
    for (int c = 0; c < count; ++c) {
        for (const auto& d : kPlus) {
            const int x = at[c][0] + d[0], y = at[c][1] + d[1];
            // Counted already about the first pixel: the second's own place, or a side
            // neighbour of both.
            const bool again = c == 1 && std::abs(x - at[0][0]) + std::abs(y - at[0][1]) <= 1;
            dots += again ? 0 : dot_at(s, x, y);
        }
    }
    return dots;
}

// What a change costs in dots: `levels` put at `at`, then taken back.
float dot_change(Search* s, const int (*at)[2], const PanelLevel* levels, int count) {
    PanelLevel was[2];
    const int before = dots_around(*s, at, count);
    for (int c = 0; c < count; ++c) {
        const size_t i = s->at(at[c][0], at[c][1]);
        was[c] = s->out[i];
        s->out[i] = levels[c];
    }
    const int after = dots_around(*s, at, count);
    for (int c = 0; c < count; ++c) {
        s->out[s->at(at[c][0], at[c][1])] = was[c];
    }
    return static_cast<float>(after - before) * s->dot_cost;
}

// Whether a change at each pixel can make or take away a dot: some pixel of it and its side
// neighbours lies along an edge. Elsewhere (most of a drawing) dots cost nothing.
void mark_near_edges(Search* s) {
    s->near.assign(static_cast<size_t>(s->w) * s->h, 0);
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            bool near = false;
            for (const auto& d : kPlus) {
                const int u = x + d[0], v = y + d[1];
                near = near || (u >= 0 && v >= 0 && u < s->w && v < s->h &&
                                s->own[s->at(u, v)] != kAnyLevel);
            }
            s->near[s->at(x, y)] = near ? 1 : 0;
        }
    }
}

bool allows(const Search& s, size_t i, int level) {
    return s.allowed == nullptr || (s.allowed[i] >> level & 1) != 0;
}

// The best change at a pixel: a new level there (dx = dy = 0), or a swap with neighbour
// (x + dx, y + dy); `level` is -1 where nothing lowers the error.
struct Move {
    float change = 0;
    int level = -1, dx = 0, dy = 0;
};

// A change of one pixel can take away or add at most 5 dots, a swap 10: past that, its error
// alone decides.
constexpr int kMostDots = 10;

void try_levels(Search* s, int x, int y, Move* best) {
    const size_t m = s->at(x, y);
    const int k = level_index(s->out[m]);
    const float centre = s->eye_at(0, 0);
    for (int other = 0; other < 3; ++other) {
        if (other == k || !allows(*s, m, other)) {
            continue;
        }
        const float a0 = s->level[other] - s->level[k];
        float change = a0 * a0 * centre + 2 * a0 * s->seen[m];
        if (s->own && s->near[m] && change - kMostDots * s->dot_cost / 2 < best->change) {
            const int at[1][2] = {{x, y}};
            const PanelLevel to[1] = {level_at(other)};
            change += dot_change(s, at, to, 1);
        }
        if (change < best->change) {
            *best = Move{change, other, 0, 0};
        }
    }
}

void try_swaps(Search* s, int x, int y, Move* best) {
    const size_t m = s->at(x, y);
    const int k = level_index(s->out[m]);
    const float centre = s->eye_at(0, 0);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= s->w || ny >= s->h) {
                continue;
            }
            const size_t n = s->at(nx, ny);
            const int kn = level_index(s->out[n]);
            if (kn == k || !allows(*s, m, kn) || !allows(*s, n, k)) {
                continue;
            }
            const float a0 = s->level[kn] - s->level[k];
            float change =
                2 * a0 * a0 * (centre - s->eye_at(dx, dy)) + 2 * a0 * (s->seen[m] - s->seen[n]);
            if (s->own && (s->near[m] || s->near[n]) &&
                change - kMostDots * s->dot_cost < best->change) {
                const int at[2][2] = {{x, y}, {nx, ny}};
                const PanelLevel to[2] = {level_at(kn), level_at(k)};
                change += dot_change(s, at, to, 2);
            }
            if (change < best->change) {
                *best = Move{change, kn, dx, dy};
            }
        }
    }
}

void make_move(Search* s, int x, int y, const Move& move) {
    const size_t m = s->at(x, y);
    const int k = level_index(s->out[m]);
    const float a0 = s->level[move.level] - s->level[k];
    if (move.dx != 0 || move.dy != 0) {
        s->out[s->at(x + move.dx, y + move.dy)] = level_at(k);
        spread(s, x + move.dx, y + move.dy, -a0);
    }
    s->out[m] = level_at(move.level);
    spread(s, x, y, a0);
}

} // namespace

void search_levels(const std::vector<float>& linear, uint32_t width, uint32_t height,
                   const float level[3], PanelLevel* out, const uint8_t* own, float dot_cost,
                   const uint8_t* allowed) {
    const EyeTable& eye = eye_table();
    Search s{linear,
             static_cast<int>(width),
             static_cast<int>(height),
             level,
             out,
             own,
             dot_cost,
             allowed,
             &eye.k[kReach * kSide + kReach],
             {},
             {}};
    start_seen(&s);
    if (own) {
        mark_near_edges(&s);
    }
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        uint64_t changed = 0;
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                Move best;
                try_levels(&s, x, y, &best);
                try_swaps(&s, x, y, &best);
                if (best.level >= 0) {
                    make_move(&s, x, y, best);
                    ++changed;
                }
            }
        }
        if (changed == 0) {
            break;
        }
    }
}

} // namespace bmp2grey
