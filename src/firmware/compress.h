// The compressed grey plane (the format is stated in rows/bmp2grey_rows.h, beside the
// decoder a firmware compiles): each pixel's level from a context of its neighbours, light or
// dark, and a binary range code; the model stored with the picture (static), or learnt as the
// rows are decoded (adapting, for a part with RAM to spare).
#pragma once

#include <cstdint>
#include <vector>

#include "grey_source_reader.h"
#include "red_plane.h"

namespace bmp2grey {

// The templates: two orders of ten neighbours (0 for most pictures, 1 for ordered dithers),
// of which the first 4 to 10 are taken; with runs or without (a decision for each four pixels
// amid one level, whether they are of it too: faster to decode for drawings).
constexpr int kOrders = 2;
constexpr int kFewestNeighbours = 4;
constexpr int kMostNeighbours = 10;
// Light, mid and dark.
constexpr uint8_t kLevels = 3;
// In an array's first byte: this format's (an earlier one's array, without it, decodes as a
// light picture, not as noise).
constexpr uint8_t kFormatMark = 0x80;
// In an adapting array's first byte: its odds learn a sixteenth of the way, not an eighth
// (slower, finer odds: the encoder takes it where it makes the array smaller, mostly pictures
// with many decisions a context, as large photographs, scans and noise).
constexpr uint8_t kSlowMark = 0x40;
// Runs are taken unless they make the array more than this much larger: on a drawing they make
// decoding about twice as fast, for about the same size.
constexpr double kRunsAllowance = 1.0 / 64;

// The plane with a static model, order `order`, the first `neighbours`; a restart every
// `restart_every` rows (0: none; none either past 65535 or the plane's height).
std::vector<uint8_t> compress_plane_with(const GreyPlane& plane, int order, int neighbours,
                                         uint32_t restart_every = 0, bool runs = false);

// The plane with whichever static template makes it smallest, its model counted in (runs
// within their allowance).
std::vector<uint8_t> compress_plane(const GreyPlane& plane, uint32_t restart_every = 0);

// The RAM an adapting plane's decoder needs for a template of `neighbours`: 2 << neighbours.
uint32_t adapting_state_bytes(int neighbours);
// The default: a small part's share (an ATmega328P has 2 KiB of RAM in all).
constexpr uint32_t kDefaultAdaptingStateBytes = 512;

// The plane adapting, order `order`, the first `neighbours`; `slow`, learning a sixteenth of
// the way.
std::vector<uint8_t> compress_plane_adapting_with(const GreyPlane& plane, int order, int neighbours,
                                                  uint32_t restart_every = 0, bool runs = false,
                                                  bool slow = false);

// The plane adapting with whichever template within `state_bytes` of RAM, learning an eighth
// or a sixteenth of the way, makes it smallest; empty when even the smallest needs more.
std::vector<uint8_t> compress_plane_adapting(const GreyPlane& plane, uint32_t state_bytes,
                                             uint32_t restart_every = 0);

// How many rows apart an array's restarts are, 0 for none: fewer than asked where its code
// passes 65535 bytes, which a restart point's two bytes cannot say.
uint32_t restart_every_of(const std::vector<uint8_t>& z, bool adapting);

// The red plane's contexts: the red bits of W, NW, N and NE.
constexpr unsigned kRedContexts = 16;

// The red plane beside `grey` (the same size) compressed: a decision for each pixel that is
// light in `grey`, as only those can be red. A red bit on another pixel is not kept.
std::vector<uint8_t> compress_red_plane(const GreyPlane& grey, const RedPlane& red);

} // namespace bmp2grey
