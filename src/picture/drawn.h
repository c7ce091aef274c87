// Whether a panel holds a drawing (a screen, text, line art, a chart, a QR code) or a
// photograph, for the default dither: a drawing is painted in a few flat tones, a photograph
// spreads over many.
//
// The rule: the picture (its placed rectangle, not the margins) is a drawing when its four
// commonest greys, as sRGB bytes, cover at least kDrawnShare of its pixels; the default
// dither, auto, makes a drawing crisp on a panel of at most kCrispLargest pixels, and every
// other picture Floyd-Steinberg.
#pragma once

#include <cstdint>
#include <vector>

namespace bmp2grey {

// Four fifths: drawn screens, pages, line art, charts and QR codes on a panel of their size or
// one of the usual others have 81% to 100% of their pixels in four greys (reduced to half,
// small text can fall below, and is diffused within the same bounds); photographs 3% to 76%,
// but for renders as flat as drawings, which the crisp dither serves as well.
constexpr double kDrawnShare = 0.8;

// The default searches a drawing's levels only on a panel of at most this many pixels (2048 x
// 2048, past the largest panels made): the crisp search costs about a microsecond a pixel, and a
// huge drawing diffuses as a photograph does, in a moment.
constexpr uint64_t kCrispLargest = uint64_t{2048} * 2048;

// `light` is the panel's luminance in linear light, `width` pixels a row; the picture lies in
// the rectangle at (x0, y0) of `w` x `h` pixels.
bool looks_drawn(const std::vector<float>& light, uint32_t width, uint32_t x0, uint32_t y0,
                 uint32_t w, uint32_t h);

// The same for a panel in colour, `rgb` three linear values a pixel: its greys are the pixels'
// luminance, so a label of red and black on white is a drawing as one of greys is.
bool looks_drawn_in_colour(const std::vector<float>& rgb, uint32_t width, uint32_t x0,
                           uint32_t y0, uint32_t w, uint32_t h);

} // namespace bmp2grey
