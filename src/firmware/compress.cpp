#include "compress.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "bmp2grey_rows.h"
#include "exact_maths.h"

namespace bmp2grey {

namespace {

// The level the model speaks of: 0 light, 1 mid, 2 dark; light outside the picture.
uint8_t level_of(const GreyPlane& plane, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= plane.width) {
        return 0;
    }
    const GreyCode code = plane_code(plane, static_cast<int32_t>(x), static_cast<int32_t>(y));
    return code == GreyCode::light ? 0 : code == GreyCode::mid ? 1 : 2;
}

// A probability in 256ths, 1 to 255, from how often the answer was yes.
uint8_t probability(uint64_t yes, uint64_t all) {
    const double p = (yes + 0.4) / (all + 0.8);
    return static_cast<uint8_t>(std::min(255.0, std::max(1.0, std::floor(p * 256 + 0.5))));
}

// The binary arithmetic encoder of 16 bits the decoder mirrors. `low` is the interval's low
// end below the bits already out; a carry out of it is added into those bits.
struct BitEncoder {
    uint32_t low = 0;
    // The decoder starts from a range of 1 and reads 15 bits: as if the range were 32768 and
    // the code's first bit, always 0, not sent.
    uint32_t range = 0x8000;
    bool first_bit = true;
    std::vector<uint8_t> bits; // one a byte, while encoding
};

void carry(BitEncoder* e) {
    for (size_t i = e->bits.size(); i-- > 0;) {
        if (e->bits[i] == 0) {
            e->bits[i] = 1;
            return;
        }
        e->bits[i] = 0;
    }
}

void normalize(BitEncoder* e) {
    while (e->range < 0x8000) {
        if (!e->first_bit) {
            e->bits.push_back(static_cast<uint8_t>(e->low >> 15));
        }
        e->first_bit = false;
        e->low = (e->low << 1) & 0xFFFF;
        e->range <<= 1;
    }
}

// A decision whose yes takes `bound` of the range.
void encode_bound(BitEncoder* e, bool yes, uint32_t bound) {
    if (yes) {
        e->range = bound;
    } else {
        e->low += bound;
        e->range -= bound;
    }
    if (e->low >= 0x10000) {
        carry(e);
        e->low -= 0x10000;
    }
    normalize(e);
}

void encode(BitEncoder* e, bool yes, uint8_t p) {
    encode_bound(e, yes, (e->range >> 8) * p);
}

// The last 16 bits of low, then the bits packed eight a byte, the first in the highest bit;
// trailing zero bytes are left out, as the decoder reads zeros past the end.
void finish(BitEncoder* e, std::vector<uint8_t>* out) {
    for (int i = 15; i >= 0; --i) {
        e->bits.push_back(static_cast<uint8_t>((e->low >> i) & 1));
    }
    const size_t start = out->size();
    for (size_t i = 0; i < e->bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8; ++k) {
            byte = static_cast<uint8_t>(byte << 1 | (i + k < e->bits.size() ? e->bits[i + k] : 0));
        }
        out->push_back(byte);
    }
    while (out->size() > start && out->back() == 0) {
        out->pop_back();
    }
}

} // namespace

namespace {

// Each order's neighbours, the likeliest to tell first, as offsets (x, y) from the pixel: the
// decoders' own table.
#define BMP2GREY_NEIGHBOUR_AT(x, y) {x, y},
constexpr int kNeighbourAt[kOrders][kMostNeighbours][2] = {
    {BMP2GREY_ORDER_0(BMP2GREY_NEIGHBOUR_AT)}, {BMP2GREY_ORDER_1(BMP2GREY_NEIGHBOUR_AT)}};
#undef BMP2GREY_NEIGHBOUR_AT

// The odds a static model's nibbles name (the decoders' own), in 256ths; nibble 0 an eighth
// of a 256th, coded as range >> 11, which an ordered dither's flat areas want.
constexpr uint8_t kOdds[16] = {BMP2GREY_ODDS};

// The probability of yes a nibble names.
double nibble_odds(uint8_t n) {
    return n == 0 ? 1.0 / 2048 : kOdds[n] / 256.0;
}

// The plane's levels, a byte a pixel, read once.
struct Levels {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> at;
};

Levels levels_of(const GreyPlane& plane) {
    Levels l;
    l.width = plane.width;
    l.height = plane.height;
    l.at.resize(static_cast<size_t>(l.width * l.height));
    for (int64_t y = 0; y < l.height; ++y) {
        for (int64_t x = 0; x < l.width; ++x) {
            l.at[static_cast<size_t>(y * l.width + x)] = level_of(plane, x, y);
        }
    }
    return l;
}

// The decisions a template makes of the plane, in the decoder's order, each handed to
// `visit`: visit.restart() at each segment's start, visit.row(yes) for "the row above?",
// visit.run(level, yes) for "these four pixels of that level?" where the template has `runs`
// and they are amid it, and visit.pixel(index, yes) for the others (index: a first decision's
// context, or 2^k plus a second decision's).
template <typename Visit>
void walk(const Levels& l, int order, int neighbours, bool runs, uint32_t restart_every,
          Visit& visit) {
    const unsigned contexts = 1u << neighbours;
    int64_t top = 0; // the segment's first row: the rows above it count as light
    const auto level = [&](int64_t x, int64_t y) -> uint8_t {
        if (x < 0 || x >= l.width || y < top) {
            return 0;
        }
        return l.at[static_cast<size_t>(y * l.width + x)];
    };
    for (int64_t y = 0; y < l.height; ++y) {
        if (y == 0 || (restart_every != 0 && y % restart_every == 0)) {
            top = y;
            visit.restart();
        }
        bool same = true;
        for (int64_t x = 0; x < l.width && same; ++x) {
            same = level(x, y) == level(x, y - 1);
        }
        visit.row(same);
        if (same) {
            continue;
        }
        // Whether pixels `from` to `to` of row `r` are all of level `v`.
        const auto all = [&](uint8_t v, int64_t from, int64_t to, int64_t r) {
            for (int64_t i = from; i <= to; ++i) {
                if (level(i, r) != v) {
                    return false;
                }
            }
            return true;
        };
        for (int64_t x = 0; x < l.width; ++x) {
            // Four pixels amid one level: the eight before them, and both rows above from six
            // before to two past.
            const uint8_t before = level(x - 1, y);
            if (runs && x % 4 == 0 && all(before, x - 8, x - 1, y) &&
                all(before, x - 6, x + 5, y - 1) && all(before, x - 6, x + 5, y - 2)) {
                const bool yes = all(before, x, std::min(x + 3, l.width - 1), y);
                visit.run(before, yes);
                if (yes) {
                    x += 3;
                    continue;
                }
            }
            // Neighbour i in bit i.
            unsigned light = 0, dark = 0;
            for (int i = 0; i < neighbours; ++i) {
                const uint8_t v =
                    level(x + kNeighbourAt[order][i][0], y + kNeighbourAt[order][i][1]);
                light |= unsigned{v == 0} << i;
                dark |= unsigned{v == 2} << i;
            }
            const uint8_t v = level(x, y);
            visit.pixel(light, v == 0);
            if (v != 0) {
                visit.pixel(contexts + dark, v == 1);
            }
        }
    }
}

// The bits a decision of probability p of yes costs: -log2 of p or of 1 - p, by the project's
// own logarithm (exact_maths.h), so that every build weighs the templates alike. Each p here is
// a float's value: a 256th, or 1/2048.
double bits_of(bool yes, double p) {
    return -exact_log2(static_cast<float>(yes ? p : 1 - p));
}

// The bits a decision of probability p / 256 costs, from a table made once (1 - p / 256 is
// (256 - p) / 256 exactly).
double bits_for(bool yes, unsigned p) {
    static const std::array<double, 257> kBits = [] {
        std::array<double, 257> bits{};
        for (unsigned k = 1; k < 256; ++k) {
            bits[k] = bits_of(true, k / 256.0);
        }
        return bits;
    }();
    return kBits[yes ? p : 256 - p];
}

// How often each decision was yes and no: a static model's counts.
struct Counts {
    std::vector<std::array<uint64_t, 2>> pixel_counts;
    std::array<uint64_t, 2> row_counts{};
    std::array<std::array<uint64_t, 2>, kLevels> run_counts{};
    void restart() {}
    void row(bool yes) { ++row_counts[yes]; }
    void run(uint8_t v, bool yes) { ++run_counts[v][yes]; }
    void pixel(unsigned i, bool yes) { ++pixel_counts[i][yes]; }
};

// The nibble whose odds cost `count` least, and the bits they cost.
uint8_t best_nibble(const std::array<uint64_t, 2>& count, double* bits) {
    // Each nibble's bits for a no and for a yes, worked out once.
    static const std::array<std::array<double, 2>, 16> kNibbleBits = [] {
        std::array<std::array<double, 2>, 16> bits{};
        for (uint8_t n = 0; n < 16; ++n) {
            bits[n] = {bits_of(false, nibble_odds(n)), bits_of(true, nibble_odds(n))};
        }
        return bits;
    }();
    uint8_t best = 0;
    double least = 0;
    for (uint8_t n = 0; n < 16; ++n) {
        const double b = static_cast<double>(count[1]) * kNibbleBits[n][1] +
                         static_cast<double>(count[0]) * kNibbleBits[n][0];
        if (n == 0 || b < least) {
            best = n;
            least = b;
        }
    }
    *bits = least;
    return best;
}

// A static plane's model from its counts: the nibbles, the row odds, and with `runs` the run
// odds of each level.
std::vector<uint8_t> model_of(const Counts& counts, bool runs, double* bits) {
    const size_t decisions = counts.pixel_counts.size();
    std::vector<uint8_t> model(decisions / 2 + 1, 0);
    *bits = 0;
    for (size_t i = 0; i < decisions; ++i) {
        double b = 0;
        const uint8_t n = best_nibble(counts.pixel_counts[i], &b);
        *bits += b;
        // Each context's byte: its first decision's nibble high, its second's low.
        const size_t c = i % (decisions / 2);
        model[c] = static_cast<uint8_t>(model[c] | (i < decisions / 2 ? n << 4 : n));
    }
    const uint8_t row =
        probability(counts.row_counts[1], counts.row_counts[0] + counts.row_counts[1]);
    model.back() = row;
    *bits += static_cast<double>(counts.row_counts[1]) * bits_for(true, row) +
             static_cast<double>(counts.row_counts[0]) * bits_for(false, row);
    for (uint8_t v = 0; runs && v < kLevels; ++v) {
        const std::array<uint64_t, 2>& n = counts.run_counts[v];
        const uint8_t p = probability(n[1], n[0] + n[1]);
        model.push_back(p);
        *bits += static_cast<double>(n[1]) * bits_for(true, p) +
                 static_cast<double>(n[0]) * bits_for(false, p);
    }
    return model;
}

// Odds that learn from each answer: 2^-shift of the way towards it (an eighth or, for a slow
// plane, a sixteenth), a step at least, within 1 to 255 (the decoder's learnt()).
void adapt(uint8_t* p, bool yes, int shift) {
    unsigned q = *p;
    if (yes) {
        q = std::min(255u, q + std::max(1u, (256u - q) >> shift));
    } else {
        q = std::max(1u, q - std::max(1u, q >> shift));
    }
    *p = static_cast<uint8_t>(q);
}

// How far an adapting plane's odds move: an eighth of the way, or a sixteenth where the
// template byte has kSlowMark.
int shift_of(bool slow) {
    return slow ? 4 : 3;
}

// What an adapting plane's decisions cost, learning as the decoder learns.
struct AdaptingCost {
    int shift = 3;
    std::vector<uint8_t> odds;
    uint8_t same = 128;
    std::array<uint8_t, kLevels> run_odds{};
    double bits = 0;
    void restart() {
        std::fill(odds.begin(), odds.end(), 128);
        same = 128;
        run_odds.fill(128);
    }
    void row(bool yes) {
        bits += bits_for(yes, same);
        adapt(&same, yes, shift);
    }
    void run(uint8_t v, bool yes) {
        bits += bits_for(yes, run_odds[v]);
        adapt(&run_odds[v], yes, shift);
    }
    void pixel(unsigned i, bool yes) {
        bits += bits_for(yes, odds[i]);
        adapt(&odds[i], yes, shift);
    }
};

// The code itself, a segment at a time; each decision's odds from the static model, or
// learnt.
struct Coder {
    const std::vector<uint8_t>* model = nullptr; // null: adapting
    size_t model_row = 0;                        // where a static model's row odds are
    int shift = 3;                               // an adapting plane's
    std::vector<uint8_t> odds;
    uint8_t same = 128;
    std::array<uint8_t, kLevels> run_odds{};
    BitEncoder e;
    bool started = false;
    std::vector<std::vector<uint8_t>> segments;
    void restart() {
        if (started) {
            segments.emplace_back();
            finish(&e, &segments.back());
        }
        started = true;
        e = BitEncoder{};
        std::fill(odds.begin(), odds.end(), 128);
        same = 128;
        run_odds.fill(128);
    }
    void row(bool yes) {
        if (model) {
            encode(&e, yes, (*model)[model_row]);
        } else {
            encode(&e, yes, same);
            adapt(&same, yes, shift);
        }
    }
    void run(uint8_t v, bool yes) {
        if (model) {
            encode(&e, yes, (*model)[model_row + 1 + v]);
        } else {
            encode(&e, yes, run_odds[v]);
            adapt(&run_odds[v], yes, shift);
        }
    }
    void pixel(unsigned i, bool yes) {
        if (model) {
            const size_t contexts = model_row; // the first byte past the nibbles
            const uint8_t nibbles = (*model)[i % contexts];
            const uint8_t n = i < contexts ? nibbles >> 4 : nibbles & 15;
            if (n == 0) {
                encode_bound(&e, yes, e.range >> 11);
            } else {
                encode(&e, yes, kOdds[n]);
            }
        } else {
            encode(&e, yes, odds[i]);
            adapt(&odds[i], yes, shift);
        }
    }
};

// The array: the template, the model (a static plane's), K, the restart points, the codes.
// `slow`: an adapting plane's odds learn a sixteenth of the way.
std::vector<uint8_t> code_plane(const Levels& l, int order, int neighbours, bool runs,
                                uint32_t restart_every, const std::vector<uint8_t>* model,
                                bool slow) {
    Coder coder;
    coder.model = model;
    coder.shift = shift_of(slow);
    coder.model_row = size_t{1} << neighbours;
    if (!model) {
        coder.odds.assign(size_t{2} << neighbours, 128);
    }
    walk(l, order, neighbours, runs, restart_every, coder);
    coder.segments.emplace_back();
    finish(&coder.e, &coder.segments.back());
    uint64_t total = 0;
    for (const std::vector<uint8_t>& segment : coder.segments) {
        total += segment.size();
    }
    if (restart_every != 0 && total - coder.segments.back().size() > 0xFFFF) {
        // Past what a restart point's two bytes can say: one segment, no restarts.
        return code_plane(l, order, neighbours, runs, 0, model, slow);
    }
    std::vector<uint8_t> out;
    out.reserve(1 + (model ? model->size() : 0) + 2 + 2 * coder.segments.size() + total);
    out.push_back(static_cast<uint8_t>(kFormatMark | (slow ? kSlowMark : 0) | unsigned{runs} << 5 |
                                       unsigned(order) << 4 | unsigned(neighbours)));
    if (model) {
        out.insert(out.end(), model->begin(), model->end());
    }
    out.push_back(static_cast<uint8_t>(restart_every >> 8));
    out.push_back(static_cast<uint8_t>(restart_every));
    uint64_t at = 0;
    for (size_t i = 0; i + 1 < coder.segments.size(); ++i) {
        at += coder.segments[i].size();
        out.push_back(static_cast<uint8_t>(at >> 8));
        out.push_back(static_cast<uint8_t>(at));
    }
    for (const std::vector<uint8_t>& segment : coder.segments) {
        out.insert(out.end(), segment.begin(), segment.end());
    }
    return out;
}

std::vector<uint8_t> static_model(const Levels& l, int order, int neighbours, bool runs,
                                  uint32_t restart_every, double* bits) {
    Counts counts;
    counts.pixel_counts.assign(size_t{2} << neighbours, {0, 0});
    walk(l, order, neighbours, runs, restart_every, counts);
    return model_of(counts, runs, bits);
}

// Restarts more than 65535 rows apart, or no nearer than the plane is high, are none.
uint32_t usable_restarts(const Levels& l, uint32_t restart_every) {
    return restart_every > 65535 || restart_every >= l.height ? 0 : restart_every;
}

} // namespace

uint32_t restart_every_of(const std::vector<uint8_t>& z, bool adapting) {
    if (z.empty()) {
        return 0;
    }
    // The template, then a static plane's model: a byte a context, the row odds, the runs'.
    const size_t at = 1 + (adapting ? 0 : (size_t{1} << (z[0] & 15)) + 1 + 3 * (z[0] >> 5 & 1));
    return at + 1 < z.size() ? uint32_t{z[at]} << 8 | z[at + 1] : 0;
}

uint32_t adapting_state_bytes(int neighbours) {
    return uint32_t{2} << neighbours;
}

std::vector<uint8_t> compress_plane_with(const GreyPlane& plane, int order, int neighbours,
                                         uint32_t restart_every, bool runs) {
    const Levels l = levels_of(plane);
    restart_every = usable_restarts(l, restart_every);
    double bits = 0;
    const std::vector<uint8_t> model =
        static_model(l, order, neighbours, runs, restart_every, &bits);
    return code_plane(l, order, neighbours, runs, restart_every, &model, false);
}

std::vector<uint8_t> compress_plane(const GreyPlane& plane, uint32_t restart_every) {
    const Levels l = levels_of(plane);
    restart_every = usable_restarts(l, restart_every);
    // Each template's size worked out from its counts, the model counted in; only the
    // smallest is coded, runs taken unless they cost more than their allowance.
    double least = 0;
    int best_order = 0, best_neighbours = kFewestNeighbours;
    bool best_runs = false;
    std::vector<uint8_t> best_model;
    for (const bool runs : {false, true}) {
        for (int order = 0; order < kOrders; ++order) {
            for (int n = kFewestNeighbours; n <= kMostNeighbours; ++n) {
                double bits = 0;
                std::vector<uint8_t> model = static_model(l, order, n, runs, restart_every, &bits);
                bits += 8.0 * static_cast<double>(model.size());
                bits /= runs ? 1 + kRunsAllowance : 1;
                if (best_model.empty() || bits < least) {
                    least = bits;
                    best_order = order;
                    best_neighbours = n;
                    best_runs = runs;
                    best_model = std::move(model);
                }
            }
        }
    }
    return code_plane(l, best_order, best_neighbours, best_runs, restart_every, &best_model, false);
}

std::vector<uint8_t> compress_plane_adapting_with(const GreyPlane& plane, int order, int neighbours,
                                                  uint32_t restart_every, bool runs, bool slow) {
    const Levels l = levels_of(plane);
    return code_plane(l, order, neighbours, runs, usable_restarts(l, restart_every), nullptr, slow);
}

std::vector<uint8_t> compress_plane_adapting(const GreyPlane& plane, uint32_t state_bytes,
                                             uint32_t restart_every) {
    const Levels l = levels_of(plane);
    restart_every = usable_restarts(l, restart_every);
    double least = 0;
    int best_order = -1, best_neighbours = 0;
    bool best_runs = false, best_slow = false;
    for (const bool slow : {false, true}) {
        for (const bool runs : {false, true}) {
            for (int order = 0; order < kOrders; ++order) {
                for (int n = kFewestNeighbours;
                     n <= kMostNeighbours && adapting_state_bytes(n) <= state_bytes; ++n) {
                    AdaptingCost cost;
                    cost.shift = shift_of(slow);
                    cost.odds.assign(size_t{2} << n, 128);
                    walk(l, order, n, runs, restart_every, cost);
                    const double bits = cost.bits / (runs ? 1 + kRunsAllowance : 1);
                    if (best_order < 0 || bits < least) {
                        least = bits;
                        best_order = order;
                        best_neighbours = n;
                        best_runs = runs;
                        best_slow = slow;
                    }
                }
            }
        }
    }
    if (best_order < 0) {
        return {};
    }
    return code_plane(l, best_order, best_neighbours, best_runs, restart_every, nullptr, best_slow);
}
namespace {

bool red_at(const RedPlane& red, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= red.width) {
        return false;
    }
    return (red.bytes[static_cast<size_t>(y) * red.row_bytes + static_cast<size_t>(x / 8)] >>
            (7 - x % 8)) &
           1;
}

unsigned red_context_of(const RedPlane& red, int64_t x, int64_t y) {
    return unsigned{red_at(red, x - 1, y)} | unsigned{red_at(red, x - 1, y - 1)} << 1 |
           unsigned{red_at(red, x, y - 1)} << 2 | unsigned{red_at(red, x + 1, y - 1)} << 3;
}

} // namespace

std::vector<uint8_t> compress_red_plane(const GreyPlane& grey, const RedPlane& red) {
    // Only light pixels take a decision; the counts and the code walk the same pixels.
    uint64_t seen[kRedContexts][2] = {};
    for (int64_t y = 0; y < grey.height; ++y) {
        for (int64_t x = 0; x < grey.width; ++x) {
            if (level_of(grey, x, y) == 0) {
                ++seen[red_context_of(red, x, y)][red_at(red, x, y)];
            }
        }
    }
    std::vector<uint8_t> out;
    for (unsigned c = 0; c < kRedContexts; ++c) {
        out.push_back(probability(seen[c][1], seen[c][0] + seen[c][1]));
    }
    BitEncoder e;
    for (int64_t y = 0; y < grey.height; ++y) {
        for (int64_t x = 0; x < grey.width; ++x) {
            if (level_of(grey, x, y) == 0) {
                encode(&e, red_at(red, x, y), out[red_context_of(red, x, y)]);
            }
        }
    }
    finish(&e, &out);
    return out;
}

} // namespace bmp2grey
