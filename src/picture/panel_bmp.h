// A prepared panel written as the 24-bit BMP the converter takes: BITMAPINFOHEADER,
// bottom-up rows, no compression, every pixel the grey of its level (panel_grey), or pure red
// (kPanelRed) for the red of a panel with a red layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "panel_level.h"
#include "status.h"

namespace bmp2grey {

// Returns the first write failure (output_write_failed).
Status write_panel_bmp(std::FILE* out, uint32_t width, uint32_t height,
                       const std::vector<PanelLevel>& levels);

} // namespace bmp2grey
