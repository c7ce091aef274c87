// The last stage: linear light into the panel's three levels, by error diffusion
// (Floyd-Steinberg, Atkinson), an ordered 8x8 pattern (Bayer), or the nearest level alone,
// against what the panel's black, grey and white really look like. Done in linear light,
// where the eye averages a pattern.
//
// Edge rule, "drop": error that would flow past an edge of the panel is let go.
#pragma once

#include <cstdint>
#include <vector>

#include "panel_level.h"

namespace bmp2grey {

// In the order of their values in choices.txt. `automatic`, the default, is chosen before the
// dither: crisp for a drawing, Floyd-Steinberg for a photograph (drawn.h).
enum class Dither { floyd_steinberg, atkinson, bayer, none, search, crisp, automatic };

// Linear-light values in 0..1 (rows from the top) into levels; `levels` are the sRGB greys
// the panel shows for black, grey and white. A value is first held within what the panel can
// show (its black to its white). Error diffusion runs serpentine: even rows left to right,
// odd rows right to left. None takes the nearest level by lightness (CIE L*). Search starts
// from Floyd-Steinberg and looks for what the eye sees closest (dither_search.h); crisp does
// too, with a cost for each dot along the picture's edges that it does not have, so drawn
// edges stay clean.
void dither_panel(const std::vector<float>& linear, uint32_t width, uint32_t height, Dither dither,
                  const uint8_t levels[kPanelLevelCount], std::vector<PanelLevel>* out);

} // namespace bmp2grey
