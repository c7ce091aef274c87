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
    const size_t row_values = static_cast<size_t>(panel->width) * colours;
    for (uint32_t y = 0; y < panel->height; ++y) {
        const size_t row = static_cast<size_t>(y) * panel->width;
        float* light = &panel->light[row * colours];
        // The margins are the background; an opaque picture keeps its own light, so only a
        // picture with alpha has work inside its rectangle.
        const bool placed_row = y >= panel->place_y && y - panel->place_y < panel->placed_height;
        const uint32_t from = placed_row ? std::min(panel->place_x, panel->width) : panel->width;
        const uint32_t to =
            placed_row ? std::min<uint32_t>(panel->width, from + panel->placed_width) : from;
        std::fill(light, light + static_cast<size_t>(from) * colours, behind_linear);
        std::fill(light + static_cast<size_t>(to) * colours, light + row_values, behind_linear);
        if (!alpha) {
            continue;
        }
        for (uint32_t x = from; x < to; ++x) {
            float* value = &light[static_cast<size_t>(x) * colours];
            const float a = panel->alpha[row + x];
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
