// Compositing: the placed picture laid over the background by its alpha, the margins become
// the background. The blend is made on sRGB values, as browsers and viewers lay a picture over
// a page (50% black over white is sRGB 128, L* 53); what is left is the panel's linear light,
// ready for the dither.
#pragma once

#include <cstdint>

#include "place.h"

namespace bmp2grey {

// `background` is the sRGB grey behind the picture; each of red, green and blue is laid over it
// alike where the panel has colour. Leaves the result in panel->light; panel->alpha is spent.
void composite_over_background(PanelPlane* panel, uint8_t background);

} // namespace bmp2grey
