// Making any picture panel-ready: turned upright and as asked, fitted to the panel's size,
// resampled and dithered in linear light into the panel's three levels, written as the 24-bit
// BMP the converter takes. The decoders (PNG, JPEG, ...) live with the program; they hand
// this code rows of RGBA from the top down, so no whole picture is ever held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "dither.h"
#include "grey_source_reader.h"
#include "orientation.h"
#include "status.h"

namespace bmp2grey {

// The sRGB greys the prepared BMP holds, black, grey and white: the very greys the preview
// draws for the converter's dark (3), mid grey (1) and light (0), which the converter sorts
// them back into. They are also what the panel is taken to show unless --levels says else.
constexpr uint8_t kPanelGreys[3] = {kPreviewGrey[3], kPreviewGrey[1], kPreviewGrey[0]};

enum class Fit { contain, cover, stretch };

// The largest picture read, and the largest panel made: a 2^28-pixel picture is a gigabyte as
// RGBA, past what a picture for a panel has any use for.
constexpr uint64_t kLargestPicturePixels = uint64_t{1} << 28;

struct PrepareOptions {
    uint32_t width = 0; // the panel; 0 x 0: the picture's own size, once turned
    uint32_t height = 0;
    Fit fit = Fit::contain;
    uint8_t background = 255; // sRGB grey of the margins and under transparency
    int rotate = 0;           // clockwise degrees: 0, 90, 180 or 270
    bool flip = false;        // upside down
    bool mirror = false;      // left to right
    bool invert = false;
    int brightness = 0; // -100..100
    int contrast = 0;   // -100..100
    Dither dither = Dither::floyd_steinberg;
    // What the panel's black, grey and white look like (sRGB).
    uint8_t levels[3] = {kPanelGreys[0], kPanelGreys[1], kPanelGreys[2]};
    uint64_t largest_pixels = kLargestPicturePixels; // a smaller limit, for the fuzzer
};

// What the picture is, as its decoder first sees it.
struct PictureInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int exif_orientation = 1;
    bool has_alpha = false;
};

// Everything worked out before a row is read: the panel, where the picture goes on it, and
// which part of the stored picture it is made from.
struct PreparePlan {
    PrepareOptions options;
    PictureInfo picture;
    Orientation orientation;  // EXIF, then --rotate, --mirror, --flip
    uint32_t panel_width = 0; // the output
    uint32_t panel_height = 0;
    uint32_t place_x = 0; // where the fitted picture's top-left pixel goes
    uint32_t place_y = 0;
    uint32_t placed_width = 0; // the fitted picture on the panel (shown orientation)
    uint32_t placed_height = 0;
    double region[4] = {}; // x0, y0, x1, y1: the part of the stored picture used
};

// Checks the options against the picture and works out the plan. Refuses a picture or panel
// larger than kLargestPicturePixels (picture_too_large, panel_too_large).
Status plan_prepare(const PrepareOptions& options, const PictureInfo& picture, PreparePlan* plan);

// 1, 2, 4 or 8: the largest factor a decoder that can shrink while decoding (libjpeg) may
// shrink by and still leave at least one stored pixel per panel pixel.
uint32_t decode_scale_denominator(const PreparePlan& plan);

// The next row of the decoded picture, top first: width * 4 bytes of red, green, blue, alpha.
using RowReader = std::function<Status(uint8_t* rgba)>;

// Reads the rows of a picture decoded at `decoded_width` x `decoded_height` (its stored size,
// or that divided by the denominator above, rounded up), and makes the panel: one code a pixel,
// 0 black, 1 grey, 2 white, rows from the top. Reads no row past the last one it needs.
Status prepare_panel(const PreparePlan& plan, uint32_t decoded_width, uint32_t decoded_height,
                     const RowReader& read_row, std::vector<uint8_t>* codes);

// A prepared panel: one code a pixel, 0 black, 1 grey, 2 white, rows from the top.
struct PreparedPanel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> codes;
};

// A picture held whole as RGBA (info.width * info.height * 4 bytes, rows from the top),
// prepared.
Status prepare_whole_rgba(const uint8_t* rgba, const PictureInfo& info,
                          const PrepareOptions& options, PreparedPanel* panel);

// A BMP of any layout bmp_picture.h reads, from the start of `file`, prepared.
Status prepare_bmp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel);

// The panel as a 24-bit BMP: BITMAPINFOHEADER, bottom-up, BI_RGB, every pixel one of
// kPanelGreys. Returns the first write failure (output_write_failed).
Status write_panel_bmp(std::FILE* out, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& codes);

} // namespace bmp2grey
