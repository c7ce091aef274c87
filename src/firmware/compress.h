// The compressed grey plane (the format is stated in rows/bmp2grey_rows.h, beside the
// decoder a firmware compiles): a static context model of each pixel's neighbours, chosen for
// the picture and stored with it, and a binary range code.
#pragma once

#include <cstdint>
#include <vector>

#include "grey_source_reader.h"
#include "red_plane.h"

namespace bmp2grey {

// The templates: 0 (W, NW, N, NE) and 1 (W, WW, NW, N, NE, NEE).
constexpr int kTemplateCount = 2;

// The plane compressed with template `kind`.
std::vector<uint8_t> compress_plane_with(const GreyPlane& plane, int kind);

// The plane compressed with whichever template makes it smallest.
std::vector<uint8_t> compress_plane(const GreyPlane& plane);

// The adapting plane (a part with RAM to spare): no model stored, each context's probability
// learning as the rows are decoded, in 2 << N bytes of RAM for a template of the first N of ten
// neighbours; and a decision a row, whether it is the row above.
constexpr int kFewestAdaptingNeighbours = 4;
constexpr int kMostAdaptingNeighbours = 10;
// The RAM its decoder needs for a template of `neighbours`.
uint32_t adapting_state_bytes(int neighbours);
// The default: a small part's share (an ATmega328P has 2 KiB of RAM in all).
constexpr uint32_t kDefaultAdaptingStateBytes = 512;

// The plane adapting with the first `neighbours` (kFewestAdaptingNeighbours to
// kMostAdaptingNeighbours).
std::vector<uint8_t> compress_plane_adapting_with(const GreyPlane& plane, int neighbours);

// The plane adapting with whichever template within `state_bytes` of RAM makes it smallest;
// empty when even the smallest needs more.
std::vector<uint8_t> compress_plane_adapting(const GreyPlane& plane, uint32_t state_bytes);

// The red plane's contexts: the red bits of W, NW, N and NE.
constexpr unsigned kRedContexts = 16;

// The red plane beside `grey` (the same size) compressed: a decision for each pixel that is
// light in `grey`, as only those can be red. A red bit on another pixel is not kept.
std::vector<uint8_t> compress_red_plane(const GreyPlane& grey, const RedPlane& red);

} // namespace bmp2grey
