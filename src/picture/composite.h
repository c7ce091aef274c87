// Compositing: the placed picture laid over the background by its alpha, in linear light;
// the margins become the background. What is left is the panel's linear light, ready for
// the dither.
#pragma once

#include "place.h"

namespace bmp2grey {

// `background_linear` is the background grey in linear light. Leaves the result in
// panel->luminance; panel->alpha is spent.
void composite_over_background(PanelPlane* panel, float background_linear);

} // namespace bmp2grey
