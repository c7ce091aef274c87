// Placing and orienting: the resampled picture, still as stored, turned as the plan says and
// set at its place on the panel. What follows works on the panel alone.
//
// Edge rule, "empty margins": the panel outside the placed rectangle holds no picture; the
// tone leaves it alone and compositing gives it the background.
#pragma once

#include <cstdint>
#include <vector>

#include "plan.h"

namespace bmp2grey {

// The panel in linear light, rows from the top, before tone and background.
struct PanelPlane {
    uint32_t width = 0;
    uint32_t height = 0;
    // Where the picture lies; outside it, the margins.
    uint32_t place_x = 0;
    uint32_t place_y = 0;
    uint32_t placed_width = 0;
    uint32_t placed_height = 0;
    // Light values a pixel: 1, luminance; 3, linear red, green and blue.
    uint32_t colours = 1;
    // Straight (not multiplied by alpha) light in 0..1, `colours` values a panel pixel.
    std::vector<float> light;
    // Alpha in 0..1 beside it; empty for an opaque picture.
    std::vector<float> alpha;
};

bool in_placed_rectangle(const PanelPlane& panel, uint32_t x, uint32_t y);

// `resampled` is out_width x out_height pixels as stored, each `colours` light values (times
// alpha, then alpha, when `has_alpha`); out_width x out_height is the plan's placed size,
// swapped when the plan's orientation swaps. Values are held to 0..1 here: Lanczos lobes
// overshoot at sharp edges. A picture that fills the panel as it is stored (unturned, opaque)
// is held to 0..1 in place and becomes the panel's light: `*resampled` is then left empty.
PanelPlane place_on_panel(const PreparePlan& plan, std::vector<float>* resampled,
                          uint32_t out_width, uint32_t out_height, uint32_t colours,
                          bool has_alpha);

} // namespace bmp2grey
