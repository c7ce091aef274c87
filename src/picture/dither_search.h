// The searching dither: the arrangement of the panel's three levels that the eye sees closest
// to the picture, found by direct binary search. It starts from Floyd-Steinberg's levels and,
// pixel by pixel, tries each other level and each swap with a neighbour, keeping whichever
// change lowers the error the eye sees most: panel minus picture in linear light, blurred by the
// eye's model and squared. Passes go on until one changes nothing, or kSearchPasses have run.
//
// The eye's model is two Gaussians (dither_search.cpp): a narrow one, the fine detail seen from
// a reading distance, and a wide one, weighed heavily, the mean light of a patch. With the
// narrow one alone a lone dot costs the search more than the light it stands for, so a dark
// patch with a little light came out solid black, and a light one solid white; the wide one
// makes every patch keep its light, as error diffusion does.
//
// Edge rule, "drop", as the other dithers: outside the panel there is no error to see.
#pragma once

#include <cstdint>
#include <vector>

#include "panel_level.h"

namespace bmp2grey {

// Passes over the panel at most: the error falls by less than a percent a pass after the
// sixth on photographs, and every pass costs as much as the first's checks.
constexpr int kSearchPasses = 8;

// An `own` level that makes no pixel a dot (search_levels).
constexpr uint8_t kAnyLevel = 3;

// An `allowed` mask that allows every level (search_levels).
constexpr uint8_t kEveryLevel = 7;

// `linear` the panel in linear light, held within the panel's black and white; `level` the
// levels' linear light, darkest first; `out` holds the starting levels and is improved in
// place. Needs 4 bytes a pixel beside the panel. With `own` (each pixel's level nearest the
// picture's light, as an index, or kAnyLevel where no dot is counted), every dot the picture does
// not have (a level unlike each of its side neighbours', and not its own) costs `dot_cost` of the
// eye's error as well: the crisp search, for drawings, whose edges then stay clean lines. With
// `allowed` (a bit a level a pixel, 1 << level index), no pixel is given a level outside its
// mask: the starting levels must lie within it.
void search_levels(const std::vector<float>& linear, uint32_t width, uint32_t height,
                   const float level[3], PanelLevel* out, const uint8_t* own = nullptr,
                   float dot_cost = 0, const uint8_t* allowed = nullptr);

} // namespace bmp2grey
