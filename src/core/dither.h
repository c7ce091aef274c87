// Into the panel's three levels: error diffusion (Floyd-Steinberg, Atkinson) and ordered
// dithering done in linear light, where the eye averages a pattern, against what the panel's
// black, grey and white really look like.
#pragma once

#include <cstdint>
#include <vector>

namespace bmp2grey {

enum class Dither { floyd_steinberg, atkinson, bayer, none };

// sRGB <-> linear light, both in 0..1.
float srgb_to_linear(float value);
float linear_to_srgb(float value);

// Linear-light values in 0..1 (rows from the top) into codes 0, 1, 2; `levels` are the sRGB
// greys the panel shows for them. Error diffusion runs serpentine; none takes the nearest
// level by lightness (CIE L*).
void dither_panel(const std::vector<float>& linear, uint32_t width, uint32_t height, Dither dither,
                  const uint8_t levels[3], std::vector<uint8_t>* codes);

} // namespace bmp2grey
