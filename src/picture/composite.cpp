#include "composite.h"

#include <algorithm>

#include "reduce.h"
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

void grey_matte_in_colour(uint8_t* rgba, uint32_t width, uint8_t background) {
    const float behind = background / 255.0f;
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t* px = rgba + static_cast<size_t>(x) * 4;
        if (px[3] == 0 || px[3] == 255) {
            continue;
        }
        const float a = px[3] / 255.0f;
        // The colour over the background, channel by channel, on sRGB values; its luminance.
        float y = 0;
        const float weights[3] = {kRedWeight, kGreenWeight, kBlueWeight};
        for (int c = 0; c < 3; ++c) {
            const float over = a * (px[c] / 255.0f) + (1.0f - a) * behind;
            y += weights[c] * srgb_to_linear(over);
        }
        // The grey whose blend with the background by the same alpha has that luminance.
        const float grey =
            std::min(1.0f, std::max(0.0f, (linear_to_srgb(y) - (1.0f - a) * behind) / a));
        px[0] = px[1] = px[2] = static_cast<uint8_t>(grey * 255.0f + 0.5f);
    }
}

} // namespace bmp2grey
