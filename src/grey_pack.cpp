#include "grey_pack.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BMP2GREY_HAVE_SSSE3 1
#include <immintrin.h>
#endif

uint8_t classify_pixel(uint8_t red, uint8_t green, uint8_t blue) {
    // Low means 84 or less, high 172 or more, mid 86 to 170: 85 and 171 are in no band.
    if (red > 171 && ((green < 85 && blue < 85) || (green > 171 && blue > 171))) {
        return 0;
    }
    if (red >= 86 && red <= 170 && green >= 86 && green <= 170 && blue >= 86 && blue <= 170) {
        return 1;
    }
    return 3;
}

void pack_grey_portable(const uint8_t* bgr, uint32_t count, uint8_t* out) {
    uint32_t x = 0;
    for (; x + 4 <= count; x += 4, bgr += 12) {
        *out++ = static_cast<uint8_t>(
            (classify_pixel(bgr[2], bgr[1], bgr[0]) << 6) |
            (classify_pixel(bgr[5], bgr[4], bgr[3]) << 4) |
            (classify_pixel(bgr[8], bgr[7], bgr[6]) << 2) | classify_pixel(bgr[11], bgr[10], bgr[9]));
    }
    if (x < count) {
        uint8_t byte = 0;
        for (int shift = 6; x < count; ++x, bgr += 3, shift -= 2) {
            byte = static_cast<uint8_t>(byte | (classify_pixel(bgr[2], bgr[1], bgr[0]) << shift));
        }
        *out = byte;
    }
}

#ifdef BMP2GREY_HAVE_SSSE3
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

// Index: four "light" flags in the low nibble and four "mid grey" flags in the high nibble,
// pixel 0 in bit 0 of each. Value: the packed byte for those four pixels.
struct NibbleTable {
    uint8_t byte[256];
};

constexpr NibbleTable make_nibble_table() {
    NibbleTable table{};
    for (int index = 0; index < 256; ++index) {
        int byte = 0;
        for (int pixel = 0; pixel < 4; ++pixel) {
            const bool light = (index >> pixel) & 1;
            const bool mid = (index >> (pixel + 4)) & 1;
            const int code = light ? 0 : mid ? 1 : 3;
            byte |= code << (6 - 2 * pixel);
        }
        table.byte[index] = static_cast<uint8_t>(byte);
    }
    return table;
}

constexpr NibbleTable kNibbleTable = make_nibble_table();

__attribute__((target("ssse3"))) __m128i gather_channel(__m128i a0, __m128i a1, __m128i a2,
                                                        int channel) {
    const auto* m = kChannelMasks.lane[channel];
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a0, _mm_load_si128(reinterpret_cast<const __m128i*>(m[0]))),
                     _mm_shuffle_epi8(a1, _mm_load_si128(reinterpret_cast<const __m128i*>(m[1])))),
        _mm_shuffle_epi8(a2, _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
}

__attribute__((target("ssse3"))) void pack_grey_ssse3(const uint8_t* bgr, uint32_t count,
                                                      uint8_t* out) {
    // SSE has only signed byte compares: flipping the top bit maps 0..255 onto -128..127
    // in order, so each unsigned threshold becomes a signed one. Low is below 85, high above
    // 171, mid strictly between the two.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i t85 = _mm_set1_epi8(static_cast<char>(85 ^ 0x80));
    const __m128i t171 = _mm_set1_epi8(static_cast<char>(171 ^ 0x80));

    uint32_t x = 0;
    for (; x + 16 <= count; x += 16, bgr += 48, out += 4) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16));
        const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 32));
        const __m128i b = _mm_xor_si128(gather_channel(a0, a1, a2, 0), flip);
        const __m128i g = _mm_xor_si128(gather_channel(a0, a1, a2, 1), flip);
        const __m128i r = _mm_xor_si128(gather_channel(a0, a1, a2, 2), flip);

        const __m128i gb_low = _mm_and_si128(_mm_cmplt_epi8(g, t85), _mm_cmplt_epi8(b, t85));
        const __m128i gb_high = _mm_and_si128(_mm_cmpgt_epi8(g, t171), _mm_cmpgt_epi8(b, t171));
        const __m128i light = _mm_and_si128(_mm_cmpgt_epi8(r, t171), _mm_or_si128(gb_low, gb_high));
        const __m128i r_mid = _mm_and_si128(_mm_cmpgt_epi8(r, t85), _mm_cmplt_epi8(r, t171));
        const __m128i g_mid = _mm_and_si128(_mm_cmpgt_epi8(g, t85), _mm_cmplt_epi8(g, t171));
        const __m128i b_mid = _mm_and_si128(_mm_cmpgt_epi8(b, t85), _mm_cmplt_epi8(b, t171));
        const __m128i mid = _mm_and_si128(r_mid, _mm_and_si128(g_mid, b_mid));

        const unsigned light_bits = static_cast<unsigned>(_mm_movemask_epi8(light));
        const unsigned mid_bits = static_cast<unsigned>(_mm_movemask_epi8(mid));
        for (int j = 0; j < 4; ++j) {
            const unsigned shift = 4u * static_cast<unsigned>(j);
            out[j] = kNibbleTable.byte[((light_bits >> shift) & 15u) | (((mid_bits >> shift) & 15u) << 4)];
        }
    }
    pack_grey_portable(bgr, count - x, out);
}

} // namespace
#endif

GreyPacker grey_packer() {
#ifdef BMP2GREY_HAVE_SSSE3
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) {
        return pack_grey_ssse3;
    }
#endif
    return pack_grey_portable;
}
