// The last stage for a panel with a red layer: linear red, green and blue into its black, grey,
// white and red. What a pixel should look like is chosen as the eye sees it (distance in
// CIELAB): Bayer and none take the mixture or colour nearest it there, and error diffusion
// first aims each pixel at the panel's mixture nearest it, then diffuses in linear light,
// where the eye averages a pattern, as the grey dither does.
//
// Edge rule, "drop": error that would flow past an edge of the panel is let go.
#pragma once

#include <cstdint>
#include <vector>

#include "dither.h"
#include "panel_level.h"

namespace bmp2grey {

// `rgb` is three linear values in 0..1 a pixel, rows from the top; `levels` are the sRGB greys
// the panel shows for black, grey and white, `red` the sRGB colour its red looks like.
// Error diffusion runs serpentine; Bayer takes, of the two colours whose mixture comes nearest
// the pixel, the second as often as the mixture holds it; none the nearest colour alone.
void dither_grey_red(const std::vector<float>& rgb, uint32_t width, uint32_t height, Dither dither,
                     const uint8_t levels[kPanelLevelCount], const uint8_t red[3],
                     std::vector<PanelLevel>* out);

} // namespace bmp2grey
