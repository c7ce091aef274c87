#include "tone.h"

#include <algorithm>
#include <array>

#include "exact_maths.h"
#include "srgb.h"

namespace bmp2grey {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The slope of a line through mid grey, from 0 (at -100) through 1 to vertical: the tangent of
// an angle from 0 to 90 degrees, by the project's own tangent, worked out once for each value
// the option takes.
double contrast_factor(int contrast) {
    if (contrast >= 100) {
        return 1e6;
    }
    const auto factor = [](int c) { return exact_tan((c / 100.0 + 1.0) * kPi / 4.0); };
    static const std::array<double, 200> kFactors = [&] {
        std::array<double, 200> f{};
        for (int c = -100; c < 100; ++c) {
            f[static_cast<size_t>(c + 100)] = factor(c);
        }
        return f;
    }();
    return contrast >= -100 ? kFactors[static_cast<size_t>(contrast + 100)] : factor(contrast);
}

} // namespace

bool tone_changes_anything(const ToneOptions& tone) {
    return tone.brightness != 0 || tone.contrast != 0 || tone.invert;
}

float tone_value(float linear, const ToneOptions& tone) {
    float v = linear_to_srgb(linear);
    if (tone.contrast != 0) {
        v = static_cast<float>((v - 0.5) * contrast_factor(tone.contrast) + 0.5);
    }
    v += static_cast<float>(tone.brightness / 200.0);
    v = std::min(1.0f, std::max(0.0f, v));
    if (tone.invert) {
        v = 1.0f - v;
    }
    return srgb_to_linear(v);
}

void apply_tone(PanelPlane* panel, const ToneOptions& tone) {
    // Without this, neutral settings would still send each value through the sRGB curve and back,
    // clamping and rounding it.
    if (!tone_changes_anything(tone)) {
        return;
    }
    const size_t values = static_cast<size_t>(panel->placed_width) * panel->colours;
    for (uint32_t v = 0; v < panel->placed_height; ++v) {
        float* row =
            &panel
                 ->light[(static_cast<size_t>(panel->place_y + v) * panel->width + panel->place_x) *
                         panel->colours];
        for (size_t i = 0; i < values; ++i) {
            row[i] = tone_value(row[i], tone);
        }
    }
}

} // namespace bmp2grey
