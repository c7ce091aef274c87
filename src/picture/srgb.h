// sRGB values and linear light, both in 0..1: resampling, compositing and dithering add light,
// which only linear values do faithfully.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp2grey {

// The powers and the cube root are the project's own (exact_maths.h), so every build gives
// the same values.
float srgb_to_linear(float value);
float linear_to_srgb(float value); // clamps to 0..1 first

// CIE's f, by which L*, a* and b* follow the eye: a cube root with a straight foot near black.
float cie_f(float t);

// CIE L* (0..100) of a linear luminance, for "nearest as the eye sees it".
float lstar(float y);

// srgb_to_linear of each 8-bit value, v / 255, from a table made once.
const float* srgb_byte_to_linear();

// linear_to_srgb(value) as an 8-bit value, rounded: found among the 255 values of light where
// the byte steps up (worked out once), not by a power a pixel.
uint8_t linear_to_srgb_byte(float value);

// linear_to_srgb_byte of `count` values into `out`: a whole panel at a table's cost, with no
// call a pixel.
void linear_to_srgb_bytes(const float* values, size_t count, uint8_t* out);

} // namespace bmp2grey
