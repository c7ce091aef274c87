#include "composite.h"

#include "srgb.h"

namespace bmp2grey {

void composite_over_background(PanelPlane* panel, uint8_t background) {
    const float behind_linear = srgb_byte_to_linear()[background];
    const float behind = background / 255.0f;
    const bool alpha = !panel->alpha.empty();
    for (uint32_t y = 0; y < panel->height; ++y) {
        const size_t row = static_cast<size_t>(y) * panel->width;
        for (uint32_t x = 0; x < panel->width; ++x) {
            float& value = panel->luminance[row + x];
            if (!in_placed_rectangle(*panel, x, y)) {
                value = behind_linear;
                continue;
            }
            const float a = alpha ? panel->alpha[row + x] : 1.0f;
            if (a >= 1.0f) {
                continue; // opaque: the picture's own light, untouched
            }
            if (a <= 0.0f) {
                value = behind_linear;
                continue;
            }
            value = srgb_to_linear(a * linear_to_srgb(value) + (1.0f - a) * behind);
        }
    }
    panel->alpha.clear();
}

} // namespace bmp2grey
