#include "compress.h"

#include <algorithm>
#include <cmath>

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

// The context of pixel (x, y), made as the decoder makes it.
unsigned context_of(const GreyPlane& p, int kind, int64_t x, int64_t y) {
    unsigned c = level_of(p, x + 1, y - 1);
    if (kind != 0) {
        c += 3u * level_of(p, x + 2, y - 1);
    }
    c = level_of(p, x, y - 1) + 3u * c;
    c = level_of(p, x - 1, y - 1) + 3u * c;
    if (kind != 0) {
        c = level_of(p, x - 2, y) + 3u * c;
    }
    return level_of(p, x - 1, y) + 3u * c;
}

unsigned context_count(int kind) {
    return kind == 0 ? 81 : 729;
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

void encode(BitEncoder* e, bool yes, uint8_t p) {
    const uint32_t bound = (e->range >> 8) * p;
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

std::vector<uint8_t> compress_plane_with(const GreyPlane& plane, int kind) {
    const unsigned contexts = context_count(kind);
    // How often each context saw each level.
    std::vector<uint64_t> seen(static_cast<size_t>(contexts) * 3, 0);
    std::vector<unsigned> context(static_cast<size_t>(plane.width) * plane.height);
    for (int64_t y = 0; y < plane.height; ++y) {
        for (int64_t x = 0; x < plane.width; ++x) {
            const unsigned c = context_of(plane, kind, x, y);
            context[static_cast<size_t>(y * plane.width + x)] = c;
            ++seen[c * 3 + level_of(plane, x, y)];
        }
    }
    std::vector<uint8_t> out = {static_cast<uint8_t>(kind)};
    for (unsigned c = 0; c < contexts; ++c) {
        const uint64_t light = seen[c * 3], mid = seen[c * 3 + 1], dark = seen[c * 3 + 2];
        out.push_back(probability(light, light + mid + dark));
        out.push_back(probability(mid, mid + dark));
    }
    BitEncoder e;
    for (int64_t y = 0; y < plane.height; ++y) {
        for (int64_t x = 0; x < plane.width; ++x) {
            const unsigned c = context[static_cast<size_t>(y * plane.width + x)];
            const uint8_t level = level_of(plane, x, y);
            encode(&e, level == 0, out[1 + 2 * c]);
            if (level != 0) {
                encode(&e, level == 1, out[2 + 2 * c]);
            }
        }
    }
    finish(&e, &out);
    return out;
}

namespace {

// The adapting plane's neighbours, the likeliest to tell first (the decoder's order): W, N,
// NW, NE, WW, W4, NN, NNW, NEE, NNE.
constexpr int kAdaptingAt[kMostAdaptingNeighbours][2] = {
    {-1, 0}, {0, -1}, {-1, -1}, {1, -1}, {-2, 0}, {-4, 0}, {0, -2}, {-1, -2}, {2, -1}, {1, -2}};

// A probability in 256ths that learns from each answer: an eighth of the way towards it, a
// step at least, within 1 to 255 (the decoder's adapting_decision).
void adapt(uint8_t* p, bool yes) {
    unsigned q = *p;
    if (yes) {
        q = std::min(255u, q + std::max(1u, (256u - q) >> 3));
    } else {
        q = std::max(1u, q - std::max(1u, q >> 3));
    }
    *p = static_cast<uint8_t>(q);
}

void encode_adapting(BitEncoder* e, bool yes, uint8_t* p) {
    encode(e, yes, *p);
    adapt(p, yes);
}

bool row_is_above(const GreyPlane& plane, int64_t y) {
    for (int64_t x = 0; x < plane.width; ++x) {
        if (level_of(plane, x, y) != (y == 0 ? 0 : level_of(plane, x, y - 1))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<uint8_t> compress_plane_adapting_with(const GreyPlane& plane, int neighbours) {
    const size_t contexts = size_t{1} << neighbours;
    std::vector<uint8_t> state(2 * contexts, 128);
    uint8_t same = 128;
    BitEncoder e;
    for (int64_t y = 0; y < plane.height; ++y) {
        const bool copied = row_is_above(plane, y);
        encode_adapting(&e, copied, &same);
        if (copied) {
            continue;
        }
        for (int64_t x = 0; x < plane.width; ++x) {
            unsigned light = 0, dark = 0;
            for (int i = 0; i < neighbours; ++i) {
                const uint8_t l = level_of(plane, x + kAdaptingAt[i][0], y + kAdaptingAt[i][1]);
                light = light << 1 | unsigned{l == 0};
                dark = dark << 1 | unsigned{l == 2};
            }
            const uint8_t level = level_of(plane, x, y);
            encode_adapting(&e, level == 0, &state[light]);
            if (level != 0) {
                encode_adapting(&e, level == 1, &state[contexts + dark]);
            }
        }
    }
    std::vector<uint8_t> out = {static_cast<uint8_t>(neighbours)};
    finish(&e, &out);
    return out;
}

std::vector<uint8_t> compress_plane_adapting(const GreyPlane& plane, uint32_t state_bytes) {
    std::vector<uint8_t> best;
    for (int n = kFewestAdaptingNeighbours;
         n <= kMostAdaptingNeighbours && adapting_state_bytes(n) <= state_bytes; ++n) {
        std::vector<uint8_t> made = compress_plane_adapting_with(plane, n);
        if (best.empty() || made.size() < best.size()) {
            best = std::move(made);
        }
    }
    return best;
}

uint32_t adapting_state_bytes(int neighbours) {
    return uint32_t{2} << neighbours;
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

std::vector<uint8_t> compress_plane(const GreyPlane& plane) {
    std::vector<uint8_t> best;
    for (int kind = 0; kind < kTemplateCount; ++kind) {
        std::vector<uint8_t> made = compress_plane_with(plane, kind);
        if (best.empty() || made.size() < best.size()) {
            best = std::move(made);
        }
    }
    return best;
}

} // namespace bmp2grey
