// Whether a panel holds a drawing (a screen, text, a scanned page, line art, a chart, a QR code)
// or a photograph, for the default dither: a drawing is painted in a few flat tones with sharp
// edges between them, a photograph spreads over many greys in wide, soft areas.
//
// The rule, on the picture's placed rectangle (not the margins) as sRGB bytes, looked at with
// as many pixels as the picture has of its own where the fit enlarged it (an enlarged drawing's
// edges are smoothed into greys it never had), all in integers:
// - tones: peaks of the histogram summed over five steps. Up to kTones times, the highest grey
//   not yet taken is a peak, and its greys reach each way while the sums stay above a
//   kToneFall-th of the peak's. Where they fall so within kToneReach steps both ways, they are a
//   tone: paper, its noise of a few steps and its tint count as one. Where they do not (a
//   photograph's broad spread) or run into greys taken before (the shoulder of a spread, or of
//   a tone), they are no tone, but taken all the same.
// - each pixel is painted in a tone (it is in one, and so is a side neighbour: a flat area, not
//   a lone pixel of a patchwork), or in a tone alone, or along an edge (in none, its 5 x 5
//   neighbourhood spanning at least kToneEdgeSpan steps: ink on paper, smoothed or not), or
//   stray (in none, in a soft tone between, which a drawing hardly has and a photograph's
//   gradients, skies and skin are made of).
// The picture is a drawing when at least half its pixels are painted in a tone and at most one
// in kStrayFraction is stray. The default dither, auto, makes a drawing crisp on a panel of at
// most kCrispLargest pixels, and every other picture Floyd-Steinberg.
#pragma once

#include <cstdint>
#include <vector>

namespace bmp2grey {

// Four tones: ink, paper and two more (a grey fill, a second ink) hold a screen, a page, a
// chart or a QR code; a photograph's greys seldom gather into four narrow peaks.
constexpr int kTones = 4;

// A tone spans at most this many sRGB steps each side of its peak: a scan's paper at its own
// size (noise of about 5 steps, lightly tinted) fits, a photograph's broad hump does not.
constexpr int kToneReach = 20;

// Where a tone ends: its greys' count (summed over five steps) falls to a sixteenth of its peak's.
constexpr uint64_t kToneFall = 16;

// Along an edge: a 5 x 5 neighbourhood spanning at least this many sRGB steps, above what a
// scan's paper noise spans (to about 40) and below a faint ink's step from its paper.
constexpr int kToneEdgeSpan = 48;

// At most one pixel in this many is stray in a drawing: drawn screens, pages, scans, line art,
// charts and QR codes at their own size, at a panel's and enlarged to one have at most 1.1%
// stray; photographs 9% and more, but for renders as flat as drawings, which the crisp dither
// serves as well.
constexpr uint64_t kStrayFraction = 32;

// The default searches a drawing's levels only on a panel of at most this many pixels (2048 x
// 2048, past the largest panels made): the crisp search costs about a microsecond a pixel, and a
// huge drawing diffuses as a photograph does, in a moment.
constexpr uint64_t kCrispLargest = uint64_t{2048} * 2048;

// `light` is the panel's luminance in linear light, `width` pixels a row; the picture lies in
// the rectangle at (x0, y0) of `w` x `h` pixels, enlarged from `own_w` x `own_h` pixels of its
// own (0, or at least the rectangle's: not enlarged that way), so the rule looks at one pixel
// of the rectangle for each of the picture's, the one nearest its centre.
bool looks_drawn(const std::vector<float>& light, uint32_t width, uint32_t x0, uint32_t y0,
                 uint32_t w, uint32_t h, uint32_t own_w = 0, uint32_t own_h = 0);

// The same for a panel in colour, `rgb` three linear values a pixel: its greys are the pixels'
// luminance, so a label of red and black on white is a drawing as one of greys is.
bool looks_drawn_in_colour(const std::vector<float>& rgb, uint32_t width, uint32_t x0, uint32_t y0,
                           uint32_t w, uint32_t h, uint32_t own_w = 0, uint32_t own_h = 0);

} // namespace bmp2grey
