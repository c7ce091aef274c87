#include "composite.h"

#include "srgb.h"

namespace bmp2grey {

void composite_over_background(PanelPlane* panel, uint8_t background) {
    const float behind_linear = srgb_byte_to_linear()[background];
    const float behind = background / 255.0f;
    const bool alpha = !panel->alpha.empty();
    const uint32_t colours = panel->colours;
    for (uint32_t y = 0; y < panel->height; ++y) {
        const size_t row = static_cast<size_t>(y) * panel->width;
        for (uint32_t x = 0; x < panel->width; ++x) {
            float* value = &panel->light[(row + x) * colours];
            const float a = !in_placed_rectangle(*panel, x, y) ? 0.0f
                            : alpha                            ? panel->alpha[row + x]
                                                               : 1.0f;
            if (a >= 1.0f) {
                continue; // opaque: the picture's own light, untouched
            }
            for (uint32_t c = 0; c < colours; ++c) {
                value[c] = a <= 0.0f
                               ? behind_linear
                               : srgb_to_linear(a * linear_to_srgb(value[c]) + (1.0f - a) * behind);
            }
        }
    }
    panel->alpha.clear();
}

} // namespace bmp2grey
