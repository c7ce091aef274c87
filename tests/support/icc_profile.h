// An ICC profile made by Little CMS for the tests: a picture that carries it must be turned
// into sRGB before it is prepared.
#pragma once

#include <cstdint>
#include <vector>

// Adobe RGB (1998): its primaries and its gamma of 563/256.
std::vector<uint8_t> adobe_rgb_profile();

// sRGB as Little CMS makes it.
std::vector<uint8_t> srgb_profile();

// A matrix-and-curves RGB profile with sRGB's white and primaries, red's x moved by
// `red_x_shift`, and sRGB's own curve (`gamma` 0) or a plain power curve.
std::vector<uint8_t> rgb_profile(double red_x_shift, double gamma);

// Little CMS's sRGB with a lookup table (an identity A2B0) beside its matrix and curves.
std::vector<uint8_t> srgb_profile_with_table();

// A grey profile whose tone curve is straight (gamma 1): its samples are linear light.
std::vector<uint8_t> linear_grey_profile();
