#include "srgb.h"

#include <algorithm>
#include <cstring>

#include "exact_maths.h"

namespace bmp2grey {

float srgb_to_linear(float v) {
    return v <= 0.04045f ? v / 12.92f : exact_powf((v + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float v) {
    if (v <= 0.0f) {
        return 0.0f;
    }
    if (v >= 1.0f) {
        return 1.0f;
    }
    return v <= 0.0031308f ? v * 12.92f : 1.055f * exact_powf(v, 1.0f / 2.4f) - 0.055f;
}

namespace {

// Where CIE's cube root gives way to its straight foot.
constexpr float kCieFoot = 216.0f / 24389.0f;

} // namespace

float cie_f(float t) {
    return t > kCieFoot ? exact_cbrt(t) : (t * 24389.0f / 27.0f + 16.0f) / 116.0f;
}

float lstar(float y) {
    return y > kCieFoot ? 116.0f * exact_cbrt(y) - 16.0f : y * 24389.0f / 27.0f;
}

namespace {

struct ByteTable {
    float linear[256];
};

ByteTable make_byte_table() {
    ByteTable table;
    for (int i = 0; i < 256; ++i) {
        table.linear[i] = srgb_to_linear(i / 255.0f);
    }
    return table;
}

} // namespace

const float* srgb_byte_to_linear() {
    static const ByteTable table = make_byte_table();
    return table.linear;
}

namespace {

uint8_t rounded_byte(float v) {
    return static_cast<uint8_t>(linear_to_srgb(v) * 255.0f + 0.5f);
}

// steps[k]: the least light whose byte is k + 1 or more. Light values from 0 to 1 are
// positive floats, whose bits order as they do, so each is found by halving the bits between.
// first[i]: the byte of light i / kBuckets, the low end of bucket i. A bucket is narrower than
// the space between two steps (1 / (255 * 12.92) at the darkest), so past its low end a value is
// at most one step up.
constexpr uint32_t kBuckets = 16384;

struct ByteSteps {
    float steps[255];
    uint8_t first[kBuckets];
};

ByteSteps make_byte_steps() {
    ByteSteps table{};
    uint32_t one = 0;
    const float top = 1.0f;
    std::memcpy(&one, &top, sizeof one);
    for (int k = 1; k < 256; ++k) {
        uint32_t low = 0, high = one; // byte(low) < k <= byte(high)
        while (high - low > 1) {
            const uint32_t middle = low + (high - low) / 2;
            float v = 0;
            std::memcpy(&v, &middle, sizeof v);
            (rounded_byte(v) >= k ? high : low) = middle;
        }
        std::memcpy(&table.steps[k - 1], &high, sizeof high);
    }
    for (uint32_t i = 0; i < kBuckets; ++i) {
        table.first[i] = rounded_byte(static_cast<float>(i) / kBuckets);
    }
    return table;
}

const ByteSteps& byte_steps() {
    static const ByteSteps table = make_byte_steps();
    return table;
}

inline uint8_t byte_of(const ByteSteps& table, float value) {
    if (!(value > 0.0f)) {
        return 0; // none, or no number
    }
    if (value >= 1.0f) {
        return 255;
    }
    uint8_t byte = table.first[static_cast<uint32_t>(value * kBuckets)];
    if (byte < 255 && value >= table.steps[byte]) {
        ++byte;
    }
    return byte;
}

} // namespace

uint8_t linear_to_srgb_byte(float value) {
    return byte_of(byte_steps(), value);
}

void linear_to_srgb_bytes(const float* values, size_t count, uint8_t* out) {
    const ByteSteps& table = byte_steps();
    for (size_t i = 0; i < count; ++i) {
        out[i] = byte_of(table, values[i]);
    }
}

} // namespace bmp2grey
