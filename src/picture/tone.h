// The tone the user asks for: contrast and brightness on the sRGB scale, where equal steps
// look equal, then the negative. On straight light in linear light, each of red, green and blue
// alike where the panel has colour, the placed picture only (the margins keep the background as
// it is).
#pragma once

#include "place.h"

namespace bmp2grey {

struct ToneOptions {
    int brightness = 0; // -100..100: -100 darkens by half the scale, 100 lightens by half
    int contrast = 0;   // -100 flattens to mid grey, 0 leaves it, 100 is a hard threshold
    bool invert = false;
};

bool tone_changes_anything(const ToneOptions& tone);

// One linear value in 0..1, toned; the result is in 0..1.
float tone_value(float linear, const ToneOptions& tone);

void apply_tone(PanelPlane* panel, const ToneOptions& tone);

} // namespace bmp2grey
