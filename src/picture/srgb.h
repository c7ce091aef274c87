// sRGB values and linear light, both in 0..1: resampling, compositing and dithering add light,
// which only linear values do faithfully.
#pragma once

namespace bmp2grey {

float srgb_to_linear(float value);
float linear_to_srgb(float value); // clamps to 0..1 first

// srgb_to_linear of each 8-bit value, v / 255, from a table made once.
const float* srgb_byte_to_linear();

} // namespace bmp2grey
