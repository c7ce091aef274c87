// Resampling with Lanczos-3, one axis at a time: across each row of boxes as it arrives, then
// down, once every row an output row needs has arrived. Sharp, with little ringing at the
// edges of a panel picture's shapes. A reduction widens the kernel by its factor, so every
// input pixel is weighed.
//
// Edge rule, "renormalise": taps that would fall outside the picture are dropped and the
// weights left are scaled to sum to 1, so no pixel is invented past an edge. An output whose
// taps all weigh nothing takes its nearest input alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmp2grey {

constexpr double kLanczosRadius = 3.0;

// The Lanczos-3 kernel: sinc(t) * sinc(t / 3) for |t| < 3, else 0.
double lanczos3(double t);

// The taps of one output pixel: `count` weights, for inputs `first` on.
struct Taps {
    uint32_t first = 0;
    uint32_t count = 0;
    std::vector<float> weights;
};

// The taps of `outputs` pixels spread evenly over [start, end) of an axis `inputs` long
// (input i covers [i, i + 1)): the kernel with exact_sin's sines, to the last bit.
std::vector<Taps> make_taps(double start, double end, uint32_t outputs, uint32_t inputs);

// How make_taps gets there fast: each output's weights from quick_sin first, kept where every
// float they round to is provably the float the exact sines give (rounds_to_one_float, with
// the error the quick sines can bring), else weighed again with exact_sin.

// sin(x) for 0 <= x <= 10 in plain doubles, within 2^-50 of sin(x), relative, wherever x is at
// least 1e-9 from a multiple of pi (as the kernel's arguments are); not exact_sin's bits.
double quick_sin(double x);

// Whether every double within `radius` of q rounds to the float q rounds to: the whole
// interval strictly between the midpoints to that float's neighbours (false for a float that
// is zero, subnormal or infinite).
bool rounds_to_one_float(double q, double radius);

// The most values a pixel carries through resampling: red, green, blue and alpha.
constexpr uint32_t kMaxChannels = 4;

// Across: a row of inputs (channels values each, at most kMaxChannels) into taps.size() outputs.
void resample_across(const std::vector<Taps>& taps, const float* in, uint32_t channels, float* out);

// The rows the down pass still needs, by row number modulo their count.
struct RowRing {
    uint32_t rows = 0;
    size_t row_values = 0;
    std::vector<float> values;
};

RowRing make_row_ring(uint32_t rows, size_t row_values);
float* ring_row(RowRing* ring, uint32_t row);
const float* ring_row(const RowRing& ring, uint32_t row);

// Down: one output row (row_values values) from the ring rows its taps name.
void resample_down(const Taps& taps, const RowRing& ring, float* out);

} // namespace bmp2grey
