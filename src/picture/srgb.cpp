#include "srgb.h"

#include <cmath>

namespace bmp2grey {

float srgb_to_linear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float v) {
    if (v <= 0.0f) {
        return 0.0f;
    }
    if (v >= 1.0f) {
        return 1.0f;
    }
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

namespace {

// Where CIE's cube root gives way to its straight foot.
constexpr float kCieFoot = 216.0f / 24389.0f;

} // namespace

float cie_f(float t) {
    return t > kCieFoot ? std::cbrt(t) : (t * 24389.0f / 27.0f + 16.0f) / 116.0f;
}

float lstar(float y) {
    return y > kCieFoot ? 116.0f * std::cbrt(y) - 16.0f : y * 24389.0f / 27.0f;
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

} // namespace bmp2grey
