#include "composite.h"

namespace bmp2grey {

void composite_over_background(PanelPlane* panel, float background) {
    const bool alpha = !panel->alpha.empty();
    for (uint32_t y = 0; y < panel->height; ++y) {
        const size_t row = static_cast<size_t>(y) * panel->width;
        for (uint32_t x = 0; x < panel->width; ++x) {
            float& value = panel->luminance[row + x];
            if (!in_placed_rectangle(*panel, x, y)) {
                value = background;
                continue;
            }
            const float a = alpha ? panel->alpha[row + x] : 1.0f;
            value = value * a + background * (1.0f - a);
        }
    }
    panel->alpha.clear();
}

} // namespace bmp2grey
