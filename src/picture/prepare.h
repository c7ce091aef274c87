// Making any picture panel-ready, in stages, each in a file of its own:
//
//   decode (decode/)  rows of RGBA from the top, never the whole picture where the format
//                     allows
//   fit (plan.h)      the panel's size, the turn, where the picture goes, what part is used
//   reduce            linear luminance, averaged in blocks for large reductions
//   resample          Lanczos-3 across each row, then down
//   place (place.h)   turned as planned and set at its place on the panel
//   tone              contrast, brightness, negative
//   composite         over the background, margins included
//   dither            into the panel's three levels
//
// and the result written as the 24-bit BMP the converter takes (panel_bmp.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "panel_level.h"
#include "plan.h"
#include "shown.h"
#include "status.h"

namespace bmp2grey {

// The next row of the decoded picture, top first: width * 4 bytes of red, green, blue, alpha.
using RowReader = std::function<Status(uint8_t* rgba)>;

// Reads the rows of a picture decoded at `decoded_width` x `decoded_height` (its stored size,
// or that divided by decode_scale_denominator, rounded up) and makes the panel: one level a
// pixel, rows from the top. Reads no row past the last one it needs.
// With `before`, also the panel as it is before the dither: its light as sRGB greys, one byte a
// pixel (what a before/after view compares the levels with). With `shown`, the picture as a
// viewer shows it, small (plan.options.keep_shown pixels a side at most), from every row.
Status prepare_panel(const PreparePlan& plan, uint32_t decoded_width, uint32_t decoded_height,
                     const RowReader& read_row, std::vector<PanelLevel>* levels,
                     std::vector<uint8_t>* before = nullptr, ShownPicture* shown = nullptr);

// A prepared panel: one level a pixel, rows from the top.
struct PreparedPanel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<PanelLevel> levels;
    std::vector<uint8_t> before; // the panel before the dither, where it was asked for
    ShownPicture shown;          // the picture as a viewer shows it, where it was asked for
};

// A picture held whole as RGBA (info.width * info.height * 4 bytes, rows from the top),
// prepared.
Status prepare_whole_rgba(const uint8_t* rgba, const PictureInfo& info,
                          const PrepareOptions& options, PreparedPanel* panel);

// A BMP of any layout bmp_picture.h reads, from the start of `file`, prepared.
Status prepare_bmp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel);

// Where prepare_panel puts the panel before the dither: panel->before if the options ask.
inline std::vector<uint8_t>* before_of(const PrepareOptions& options, PreparedPanel* panel) {
    return options.keep_before ? &panel->before : nullptr;
}

// Where prepare_panel puts the picture as a viewer shows it: panel->shown if the options ask.
inline ShownPicture* shown_of(const PrepareOptions& options, PreparedPanel* panel) {
    return options.keep_shown > 0 ? &panel->shown : nullptr;
}

} // namespace bmp2grey
