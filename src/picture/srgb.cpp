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
