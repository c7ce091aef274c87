// The panel's three levels as preparing counts them, darkest first, and the red of a panel that
// has a red layer: the dither chooses among them, the prepared BMP holds their colours. A type
// apart from the converter's codes (grey_code.h), with the one mapping between the two below.
#pragma once

#include <cstdint>

#include "grey_code.h"

namespace bmp2grey {

enum class PanelLevel : uint8_t { black = 0, grey = 1, white = 2, red = 3 };

// The greys; red is apart from them.
constexpr int kPanelLevelCount = 3;

// The level's place in a darkest-first table such as PrepareOptions::levels.
constexpr int level_index(PanelLevel level) {
    return static_cast<int>(level);
}

constexpr PanelLevel level_at(int index) {
    return static_cast<PanelLevel>(index);
}

// The converter's code for each level: black is dark, grey mid, white light, and red light too,
// as the converter codes strong red in the grey plane.
constexpr GreyCode grey_code_of(PanelLevel level) {
    return level == PanelLevel::black  ? GreyCode::dark
           : level == PanelLevel::grey ? GreyCode::mid
                                       : GreyCode::light;
}

// The sRGB grey the prepared BMP holds for a grey level: the very grey the preview draws for its
// code, which the converter sorts back into that code.
constexpr uint8_t panel_grey(PanelLevel level) {
    return preview_grey(grey_code_of(level));
}

// The prepared BMP's red: pure red, which the converter codes light and marks in the red plane.
constexpr uint8_t kPanelRed[3] = {255, 0, 0};

} // namespace bmp2grey
