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

// A picture made grey, half-transparent pixels of it as a viewer shows them over `background`:
// laid over it in colour, on sRGB values, before they are made grey. Each such pixel of the
// decoded RGBA row becomes the grey that, laid over the background by its alpha as
// composite_over_background lays it, gives the luminance of the colour laid over it (33% red
// over white is (255, 170, 170), L* 78, not the 85 of red's grey laid over white). Opaque and
// fully transparent pixels are left as they are; so is the tone's work, which still comes
// between, on the picture alone.
void grey_matte_in_colour(uint8_t* rgba, uint32_t width, uint8_t background);

} // namespace bmp2grey
