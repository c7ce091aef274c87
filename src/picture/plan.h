// Fitting: everything about a prepared panel worked out before a row is read: its size,
// how the picture is turned (EXIF, then the options), where it goes on the panel, and which
// part of the stored picture it is made from.
#pragma once

#include <cstdint>

#include "dither.h"
#include "orientation.h"
#include "panel_level.h"
#include "status.h"

namespace bmp2grey {

enum class Fit { contain, cover, stretch };

// The colours the panel shows: its three greys, or those and its red (a panel with a red layer).
enum class Palette { grey, grey_red };

// Light values a pixel carries through the stages: luminance alone for greys, linear red, green
// and blue where red is to be told from grey.
constexpr uint32_t colours_of(Palette palette) {
    return palette == Palette::grey_red ? 3 : 1;
}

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
    Dither dither = Dither::automatic;
    // What the panel's black, grey and white look like (sRGB), darkest first; unless told
    // otherwise, the greys the prepared BMP holds.
    uint8_t levels[kPanelLevelCount] = {panel_grey(PanelLevel::black), panel_grey(PanelLevel::grey),
                                        panel_grey(PanelLevel::white)};
    Palette palette = Palette::grey;
    // What the panel's red looks like (sRGB red, green, blue): the dither weighs its choices
    // against it; the prepared BMP holds pure red whatever it is, the red the converter knows.
    uint8_t red_colour[3] = {255, 0, 0};
    uint64_t largest_pixels = kLargestPicturePixels; // a smaller limit, for the fuzzer
    // What preparing may hold at once; 0: memory_allowed's default, tied to the file's size.
    uint64_t max_memory = 0;
    uint64_t file_bytes = 0; // the input's size in bytes, as the decoders' front found it
    // The input's own bytes held in memory while it is decoded (a pipe read whole, a WebP
    // file), counted by check_memory with everything else.
    uint64_t input_held_bytes = 0;
    bool keep_before = false; // hand out the panel before the dither too (the page's slider)
    // ...at most this many pixels a side (0: whole): the mean of each whole-number box of it
    // that brings it within (shown_box), so a big panel's is never held whole a second time.
    uint32_t keep_before_side = 0;
    // Hand out the picture as a viewer shows it too, at most this many pixels a side (0: not):
    // the page's reference beside the panel (shown.h). At most 2048 x 2048 x 4 bytes, left
    // out of the memory counted so the page refuses what the command line refuses.
    uint32_t keep_shown = 0;
    // The area of the picture that is fitted, as x, y, width and height in pixels of the
    // picture as a viewer shows it (turned by its EXIF orientation, before --rotate, --mirror
    // and --flip); a width of 0: all of it.
    uint32_t crop[4] = {0, 0, 0, 0};
};

// The memory a picture's own bytes can fairly ask for: 56 MiB, and 64 bytes more for each
// byte of the file, so a tiny file that claims a huge picture is refused before anything is
// allocated for it, while the process as a whole stays within 64 MiB + 64 x the file's size.
constexpr uint64_t kBaseMemoryBytes = uint64_t{56} << 20;
constexpr uint64_t kMemoryPerFileByte = 64;
uint64_t memory_allowed(const PrepareOptions& options);

// Without --max-memory, a picture of up to 8000 x 8000 pixels on a panel of at most as many is
// taken whatever preparing it needs, so long as its file is big enough to hold it: at most
// 65536 pixels for each byte of the file, about the most a lossless WebP packs a flat picture
// into (a flat 4000 x 4000 one takes 680 bytes, 23,500 pixels a byte; deflate packs at most
// 8,256 pixels of a 1-bit PNG into a byte). A file that claims more than that, or a bigger
// picture or panel, falls back on the allowance above, and is refused before anything is made
// for it.
constexpr uint64_t kPlainlyTakenPixels = uint64_t{8000} * 8000;
constexpr uint64_t kMostPixelsPerFileByte = 65536;
bool plainly_taken(const PrepareOptions& options, uint64_t picture_pixels, uint64_t panel_pixels);

// The one place that counts memory: over_memory_budget, naming `what` and how to allow it,
// when `bytes` with the input's bytes already held (options.input_held_bytes) is more than
// allowed. Every buffer preparing holds whole is asked for here before it is made.
Status check_memory(const PrepareOptions& options, uint64_t bytes, const char* what);

// What the picture is, as its decoder first sees it.
struct PictureInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int exif_orientation = 1;
    bool has_alpha = false;
    // Bytes the decoder holds for the whole picture (0: it hands over rows as it reads them),
    // and what they are, for the reason when they are too many.
    uint64_t held_bytes = 0;
    const char* held_as = nullptr;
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
// larger than kLargestPicturePixels (picture_too_large, panel_too_large), a crop that reaches
// past the picture (crop_outside_picture), and one whose
// decoding and panel would need more memory than allowed (over_memory_budget).
Status plan_prepare(const PrepareOptions& options, const PictureInfo& picture, PreparePlan* plan);

// For a decoder that holds the picture whole as RGBA: checks its size, counts the
// width * height * 4 bytes it holds as `held_as`, and plans, all before the picture is made.
Status plan_whole_picture(const PrepareOptions& options, const char* held_as, PictureInfo* picture,
                          PreparePlan* plan);

// 1, 2, 4 or 8: the largest factor a decoder that can shrink while decoding (libjpeg) may
// shrink by and still leave at least one stored pixel per panel pixel.
uint32_t decode_scale_denominator(const PreparePlan& plan);

} // namespace bmp2grey
