/*
 * Changes the placed rectangle of a panel in place, value by value. apply_tone finds the rows, and
 * tone_value takes each value to the sRGB scale, applies contrast, brightness and negative in that
 * order, and returns it to linear light.
 */
#include "tone.h"

#include <algorithm>
#include <cmath>

#include "srgb.h"

namespace bmp2grey {

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

bool tone_changes_anything(const ToneOptions& tone) {
    return tone.brightness != 0 || tone.contrast != 0 || tone.invert;
}

float tone_value(float linear, const ToneOptions& tone) {
    float v = linear_to_srgb(linear);
    if (tone.contrast != 0) {
        // A line through mid grey whose slope runs from 0 (at -100) through 1 to vertical.
        const double angle = (tone.contrast / 100.0 + 1.0) * kPi / 4.0;
        const double factor = tone.contrast >= 100 ? 1e6 : std::tan(angle);
        // At contrast 50 the factor is tan(67.5 degrees), about 2.414, so 0.6 becomes 0.741. The
        // result may leave 0..1 until brightness is added; clamping sooner would lose what
        // brightness could bring back.
        v = static_cast<float>((v - 0.5) * factor + 0.5);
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
