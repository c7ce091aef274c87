/*
 * Turns the resampled picture into the panel's light and alpha, undoing the alpha multiplication
 * and clamping every value to 0..1. A picture that already matches the panel is rewritten inside
 * its own buffer, which then moves into the result; any other is copied row by row into a fresh
 * panel, following the plan's orientation. The rectangle test tells picture from margin afterwards
 * by the bounds stored in the panel.
 */
#include "place.h"

#include <algorithm>

namespace bmp2grey {

bool in_placed_rectangle(const PanelPlane& p, uint32_t x, uint32_t y) {
    // Each lower bound is tested before its subtraction, so the unsigned difference cannot wrap.
    // With place_x 10 and placed_width 5, x = 14 gives 4 and is inside, while 15 gives 5 and is
    // outside.
    return x >= p.place_x && x - p.place_x < p.placed_width && y >= p.place_y &&
           y - p.place_y < p.placed_height;
}

PanelPlane place_on_panel(const PreparePlan& plan, std::vector<float>* taken, uint32_t out_width,
                          uint32_t out_height, uint32_t colours, bool has_alpha) {
    const std::vector<float>& resampled = *taken;
    PanelPlane panel;
    panel.width = plan.panel_width;
    panel.height = plan.panel_height;
    panel.place_x = plan.place_x;
    panel.place_y = plan.place_y;
    panel.placed_width = plan.placed_width;
    panel.placed_height = plan.placed_height;
    panel.colours = colours;
    const size_t pixels = static_cast<size_t>(panel.width) * panel.height;
    const Orientation& o = plan.orientation;
    const uint32_t channels = colours + (has_alpha ? 1 : 0);
    if (!o.swap && !o.flip_x && !o.flip_y && plan.placed_width == panel.width &&
        plan.placed_height == panel.height && resampled.size() == pixels * channels) {
        // Already the panel, pixel for pixel: only held to 0..1 (and alpha taken out of it), in
        // place, without a second panel-sized buffer. Pixel i's light lands at or before where
        // its own values were read, and before any later pixel's.
        std::vector<float>& values = *taken;
        if (!has_alpha) {
            for (float& v : values) {
                v = std::min(1.0f, std::max(0.0f, v));
            }
            panel.light = std::move(values);
            return panel;
        }
        panel.alpha.resize(pixels);
        // Must run upwards: with three colours and alpha, pixel 1 reads values 4 to 7 and writes 3
        // to 5, leaving pixel 2's, from 8 on, untouched.
        for (size_t i = 0; i < pixels; ++i) {
            const float* r = &values[i * channels];
            float light[3] = {r[0], colours > 1 ? r[1] : 0.0f, colours > 1 ? r[2] : 0.0f};
            if (has_alpha) {
                const float a = std::min(1.0f, std::max(0.0f, r[colours]));
                panel.alpha[i] = a;
                for (uint32_t c = 0; c < colours; ++c) {
                    // Light 0.2 at alpha 0.5 becomes 0.4; an alpha near zero gives black instead
                    // of a division by zero or a huge value.
                    light[c] = a > 1e-6f ? light[c] / a : 0.0f;
                }
            }
            for (uint32_t c = 0; c < colours; ++c) {
                values[i * colours + c] = std::min(1.0f, std::max(0.0f, light[c]));
            }
        }
        // Drops the stale tail left once alpha has been squeezed out.
        values.resize(pixels * colours);
        panel.light = std::move(values);
        return panel;
    }
    // Margins keep these zeros, which in an opaque panel look the same as black picture pixels. On
    // this path `*taken` is only read, so the caller still has to release it.
    panel.light.assign(pixels * colours, 0.0f);
    if (has_alpha) {
        panel.alpha.assign(pixels, 0.0f);
    }
    for (uint32_t v = 0; v < plan.placed_height; ++v) {
        const size_t row = static_cast<size_t>(plan.place_y + v) * panel.width + plan.place_x;
        // Along a shown row the stored pixel moves by one step, a column or a row either way:
        // worked out from the row's first two pixels, then added.
        uint32_t x = 0, y = 0;
        stored_position(plan.orientation, out_width, out_height, 0, v, &x, &y);
        // Signed, because the step is negative when a row is read backwards: -1 for a half turn.
        const int64_t first = static_cast<int64_t>(y) * out_width + x;
        int64_t step = 0;
        // A single-column picture has no second pixel to measure from, and its step is never used.
        if (plan.placed_width > 1) {
            stored_position(plan.orientation, out_width, out_height, 1, v, &x, &y);
            step = static_cast<int64_t>(y) * out_width + x - first;
        }
        for (uint32_t u = 0; u < plan.placed_width; ++u) {
            const float* r = &resampled[static_cast<size_t>(first + step * u) * channels];
            float* out = &panel.light[(row + u) * colours];
            if (has_alpha) {
                // Alpha is clamped before it divides, so an overshoot to 1.1 does not darken the
                // light.
                const float a = std::min(1.0f, std::max(0.0f, r[colours]));
                panel.alpha[row + u] = a;
                for (uint32_t c = 0; c < colours; ++c) {
                    const float straight = a > 1e-6f ? r[c] / a : 0.0f;
                    out[c] = std::min(1.0f, std::max(0.0f, straight));
                }
            } else {
                for (uint32_t c = 0; c < colours; ++c) {
                    out[c] = std::min(1.0f, std::max(0.0f, r[c]));
                }
            }
        }
    }
    return panel;
}

} // namespace bmp2grey
