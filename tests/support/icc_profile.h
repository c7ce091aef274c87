// An ICC profile made by Little CMS for the tests: a picture that carries it must be turned
// into sRGB before it is prepared.
#pragma once

#include <cstdint>
#include <vector>

// Adobe RGB (1998): its primaries and its gamma of 563/256.
std::vector<uint8_t> adobe_rgb_profile();

// A grey profile whose tone curve is straight (gamma 1): its samples are linear light.
std::vector<uint8_t> linear_grey_profile();
