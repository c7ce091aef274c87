#include "grey_pack.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// SSSE3 kernels, chosen at run time; other compilers and processors use the plain code.
#define BMP2GREY_SSSE3_KERNELS 1
#define BMP2GREY_SSSE3 __attribute__((target("ssse3")))
#include <immintrin.h>
static bool processor_runs_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#elif defined(__EMSCRIPTEN__) && defined(__SSSE3__) && defined(__wasm_simd128__)
// WebAssembly SIMD: emscripten maps the same SSSE3 intrinsics onto it, and every engine that
// loads the module runs them.
#define BMP2GREY_SSSE3_KERNELS 1
#define BMP2GREY_SSSE3
#include <tmmintrin.h>
static bool processor_runs_ssse3() {
    return true;
}
#endif

namespace bmp2grey {

bool is_strong_red(uint8_t red, uint8_t green, uint8_t blue) {
    return red > 171 && green < 85 && blue < 85;
}

GreyCode classify_pixel(uint8_t red, uint8_t green, uint8_t blue) {
    // Low means 84 or less, high 172 or more, mid 86 to 170: 85 and 171 are in no band.
    if (is_strong_red(red, green, blue) || (red > 171 && green > 171 && blue > 171)) {
        return GreyCode::light;
    }
    if (red >= 86 && red <= 170 && green >= 86 && green <= 170 && blue >= 86 && blue <= 170) {
        return GreyCode::mid;
    }
    return GreyCode::dark;
}

namespace {

uint8_t pixel_bits(const uint8_t* bgr) {
    return code_bits(classify_pixel(bgr[2], bgr[1], bgr[0]));
}

} // namespace

void pack_grey_portable(const uint8_t* bgr, uint32_t count, uint8_t* out) {
    uint32_t x = 0;
    for (; x + 4 <= count; x += 4, bgr += 12) {
        *out++ = static_cast<uint8_t>(pixel_bits(bgr) << 6 | pixel_bits(bgr + 3) << 4 |
                                      pixel_bits(bgr + 6) << 2 | pixel_bits(bgr + 9));
    }
    if (x < count) {
        uint8_t byte = 0;
        for (int shift = 6; x < count; ++x, bgr += 3, shift -= 2) {
            byte = static_cast<uint8_t>(byte | pixel_bits(bgr) << shift);
        }
        *out = byte;
    }
}

namespace {

// Each byte as "0xHH," padded to 8 characters, so one 8-byte copy writes it and the next
// byte starts 5 characters on.
struct HexTable {
    char text[256][8];
};

constexpr HexTable make_hex_table() {
    HexTable table{};
    const char digits[] = "0123456789ABCDEF";
    for (int byte = 0; byte < 256; ++byte) {
        const char entry[8] = {'0', 'x', digits[byte >> 4], digits[byte & 15], ',', 0, 0, 0};
        for (int i = 0; i < 8; ++i) {
            table.text[byte][i] = entry[i];
        }
    }
    return table;
}

constexpr HexTable kHexTable = make_hex_table();

} // namespace

char* format_hex_portable(const uint8_t* bytes, uint32_t count, char* text) {
    for (uint32_t i = 0; i < count; ++i, text += kHexChars) {
        std::memcpy(text, kHexTable.text[bytes[i]], 8);
    }
    return text;
}

#ifdef BMP2GREY_SSSE3_KERNELS
namespace {

// pshufb masks that gather one channel of 16 pixels (48 bytes in three registers) into the
// 16 lanes of one register; 0x80 leaves a lane 0 so the three parts can be ORed together.
struct ChannelMasks {
    alignas(16) uint8_t lane[3][3][16]; // [channel][source register][lane]
};

constexpr ChannelMasks make_channel_masks() {
    ChannelMasks masks{};
    for (int channel = 0; channel < 3; ++channel) {
        for (int reg = 0; reg < 3; ++reg) {
            for (int lane = 0; lane < 16; ++lane) {
                const int source = 3 * lane + channel;
                masks.lane[channel][reg][lane] =
                    source / 16 == reg ? static_cast<uint8_t>(source % 16) : uint8_t{0x80};
            }
        }
    }
    return masks;
}

constexpr ChannelMasks kChannelMasks = make_channel_masks();

BMP2GREY_SSSE3 __m128i gather_channel(__m128i a0, __m128i a1, __m128i a2, int channel) {
    const auto* m = kChannelMasks.lane[channel];
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a0, _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
                     _mm_shuffle_epi8(a1, _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
        _mm_shuffle_epi8(a2, _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
}

BMP2GREY_SSSE3 void pack_grey_ssse3(const uint8_t* bgr, uint32_t count, uint8_t* out) {
    // SSE compares bytes only as signed values, but unsigned min and max are exact:
    // v <= t exactly when min(v, t) == v, and v >= t exactly when max(v, t) == v.
    const __m128i v84 = _mm_set1_epi8(84);
    const __m128i v86 = _mm_set1_epi8(86);
    const __m128i v170 = _mm_set1_epi8(static_cast<char>(170));
    const __m128i v172 = _mm_set1_epi8(static_cast<char>(172));
    const __m128i two = _mm_set1_epi8(2);
    const __m128i three = _mm_set1_epi8(3);
    // Weights that place the four codes of a byte at bits 7-6, 5-4, 3-2 and 1-0.
    const __m128i weights = _mm_set1_epi32(0x01041040);
    const __m128i ones = _mm_set1_epi16(1);

    uint32_t x = 0;
    for (; x + 16 <= count; x += 16, bgr += 48, out += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16));
        const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 32));
        const __m128i b = gather_channel(a0, a1, a2, 0);
        const __m128i g = gather_channel(a0, a1, a2, 1);
        const __m128i r = gather_channel(a0, a1, a2, 2);

        // Light: red high, and green and blue both low (max <= 84) or both high (min >= 172).
        const __m128i gb_max = _mm_max_epu8(g, b);
        const __m128i gb_min = _mm_min_epu8(g, b);
        const __m128i gb_low = _mm_cmpeq_epi8(_mm_min_epu8(gb_max, v84), gb_max);
        const __m128i gb_high = _mm_cmpeq_epi8(_mm_max_epu8(gb_min, v172), gb_min);
        const __m128i r_high = _mm_cmpeq_epi8(_mm_max_epu8(r, v172), r);
        const __m128i light = _mm_and_si128(r_high, _mm_or_si128(gb_low, gb_high));
        // Mid grey: all three channels within 86..170.
        const __m128i all_max = _mm_max_epu8(gb_max, r);
        const __m128i all_min = _mm_min_epu8(gb_min, r);
        const __m128i mid = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(all_max, v170), all_max),
                                          _mm_cmpeq_epi8(_mm_max_epu8(all_min, v86), all_min));

        // Codes 0, 1 or 3 per lane, then four lanes summed into each output byte.
        const __m128i code = _mm_andnot_si128(light, _mm_sub_epi8(three, _mm_and_si128(mid, two)));
        const __m128i sums = _mm_madd_epi16(_mm_maddubs_epi16(code, weights), ones);
        const __m128i words = _mm_packs_epi32(sums, sums);
        const __m128i bytes = _mm_packus_epi16(words, words);
        const int32_t packed = _mm_cvtsi128_si32(bytes);
        std::memcpy(out, &packed, 4);
    }
    pack_grey_portable(bgr, count - x, out);
}

// Where each character of the text for 16 bytes (80 characters, five registers) comes from:
// the digit pairs of bytes 0-7 (first register), of bytes 8-15 (second), or a fixed "0x,".
struct HexLayout {
    alignas(16) uint8_t from_low[5][16];
    alignas(16) uint8_t from_high[5][16];
    alignas(16) uint8_t fixed[5][16];
};

constexpr HexLayout make_hex_layout() {
    HexLayout layout{};
    for (int chunk = 0; chunk < 5; ++chunk) {
        for (int lane = 0; lane < 16; ++lane) {
            const int c = 16 * chunk + lane;
            const int byte = c / 5;
            const int pos = c % 5;
            const bool digit = pos == 2 || pos == 3;
            const int pair_lane = 2 * (byte % 8) + pos - 2;
            layout.from_low[chunk][lane] = digit && byte < 8 ? uint8_t(pair_lane) : uint8_t{0x80};
            layout.from_high[chunk][lane] = digit && byte >= 8 ? uint8_t(pair_lane) : uint8_t{0x80};
            layout.fixed[chunk][lane] = pos == 0 ? '0' : pos == 1 ? 'x' : pos == 4 ? ',' : 0;
        }
    }
    return layout;
}

constexpr HexLayout kHexLayout = make_hex_layout();

BMP2GREY_SSSE3 __m128i load16(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

BMP2GREY_SSSE3 char* format_hex_ssse3(const uint8_t* bytes, uint32_t count, char* text) {
    const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                         'C', 'D', 'E', 'F');
    const __m128i nibble = _mm_set1_epi8(0x0F);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16, text += 16 * kHexChars) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
        const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
        const __m128i pairs_low = _mm_unpacklo_epi8(high, low);  // digits of bytes 0-7
        const __m128i pairs_high = _mm_unpackhi_epi8(high, low); // digits of bytes 8-15
        for (int chunk = 0; chunk < 5; ++chunk) {
            // Chunks 0 and 1 hold only bytes 0-6, chunks 3 and 4 only bytes 9-15.
            __m128i part = load16(kHexLayout.fixed[chunk]);
            if (chunk <= 2) {
                part = _mm_or_si128(
                    part, _mm_shuffle_epi8(pairs_low, load16(kHexLayout.from_low[chunk])));
            }
            if (chunk >= 2) {
                part = _mm_or_si128(
                    part, _mm_shuffle_epi8(pairs_high, load16(kHexLayout.from_high[chunk])));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16 * chunk), part);
        }
    }
    return format_hex_portable(bytes + i, count - i, text);
}

} // namespace
#endif

namespace {

struct KernelTables {
    GreyKernel packers[2];
    size_t packer_count;
    HexKernel formatters[2];
    size_t formatter_count;
};

KernelTables find_kernels() {
    KernelTables t{};
    t.packers[t.packer_count++] = {"portable", pack_grey_portable};
    t.formatters[t.formatter_count++] = {"portable", format_hex_portable};
#ifdef BMP2GREY_SSSE3_KERNELS
    if (processor_runs_ssse3()) {
        t.packers[t.packer_count++] = {"ssse3", pack_grey_ssse3};
        t.formatters[t.formatter_count++] = {"ssse3", format_hex_ssse3};
    }
#endif
    return t;
}

const KernelTables& kernels() {
    static const KernelTables tables = find_kernels();
    return tables;
}

} // namespace

const GreyKernel* grey_kernels(size_t* count) {
    *count = kernels().packer_count;
    return kernels().packers;
}

const HexKernel* hex_kernels(size_t* count) {
    *count = kernels().formatter_count;
    return kernels().formatters;
}

GreyPacker grey_packer() {
    return kernels().packers[kernels().packer_count - 1].pack;
}

HexFormatter hex_formatter() {
    return kernels().formatters[kernels().formatter_count - 1].format;
}

} // namespace bmp2grey
