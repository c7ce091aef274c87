#include "resample.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "exact_maths.h"

namespace bmp2grey {

namespace {

constexpr double kPi = 3.14159265358979323846;

// pi / 2 in three parts, the first two of 33 bits (Cody and Waite), so that k times them is
// exact for the few quarter turns the kernel's arguments (0 to 3 pi) span.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1; // only picks the quarter turn

// The series' terms, (-1)^i / (2i + 3)! and (-1)^i / (2i + 2)!, each correctly rounded (the
// factorials are exact in doubles); past the last, (pi / 4)^19 / 19! < 2^-60 of the sum.
constexpr double kSinTerms[8] = {-1.0 / 6,         1.0 / 120,         -1.0 / 5040,
                                 1.0 / 362880,     -1.0 / 39916800,   1.0 / 6227020800,
                                 -1.0 / 1307674368000, 1.0 / 355687428096000};
constexpr double kCosTerms[9] = {-1.0 / 2,           1.0 / 24,           -1.0 / 720,
                                 1.0 / 40320,        -1.0 / 3628800,     1.0 / 479001600,
                                 -1.0 / 87178291200, 1.0 / 20922789888000,
                                 -1.0 / 6402373705728000};

} // namespace

// The reduction by k pi / 2 leaves r within 2^-52 of itself (k times the first two parts is
// exact, and x - k pi / 2 loses no leading bits); then the series, each term one rounding.
double quick_sin(double x) {
    const double k = std::round(x * kTwoOverPi);
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    const double z = r * r;
    double s;
    if ((static_cast<int>(k) & 1) == 0) {
        double p = kSinTerms[7];
        for (int i = 6; i >= 0; --i) {
            p = p * z + kSinTerms[i];
        }
        s = r + r * (z * p);
    } else {
        double p = kCosTerms[8];
        for (int i = 7; i >= 0; --i) {
            p = p * z + kCosTerms[i];
        }
        s = 1.0 + z * p;
    }
    return (static_cast<int>(k) & 2) == 0 ? s : -s;
}

// Midpoints between floats are exact in doubles.
bool rounds_to_one_float(double q, double radius) {
    const float f = static_cast<float>(q);
    if (!std::isnormal(f)) {
        return false;
    }
    const double below = (static_cast<double>(f) + std::nextafter(f, -HUGE_VALF)) / 2;
    const double above = (static_cast<double>(f) + std::nextafter(f, HUGE_VALF)) / 2;
    return q - radius > below && q + radius < above;
}

namespace {

// The kernel with a given sine: the one formula both the screen and the exact taps use, so
// they differ only by their sines.
double lanczos3_with(double t, double (*sine)(double)) {
    t = std::fabs(t);
    if (t < 1e-9) {
        return 1.0;
    }
    // The kernel's zeros, at whole distances, exactly: sin(pi * k) in doubles is 1e-16 or so,
    // which would give a picture kept at its own size six more taps a pixel for nothing.
    if (t >= kLanczosRadius || std::fabs(t - std::round(t)) < 1e-9) {
        return 0.0;
    }
    const double pi_t = kPi * t;
    return kLanczosRadius * sine(pi_t) * sine(pi_t / kLanczosRadius) / (pi_t * pi_t);
}

// How far a screened weight may be from the exact one, relative: each quick sine within 2^-50
// of exact_sin's (itself within a hair of half an ulp of the sine), and three roundings a
// weight, give under 2^-38; this takes four times that. A float's half step is 2^-24 of it,
// so the screen decides all but about one weight in ten thousand.
constexpr double kWeightError = 0x1p-37;

// The inputs one output weighs, and where it sits among them.
struct Span {
    int64_t left = 0, right = -1;
    double centre = 0, widen = 1;
};

void kernel_values(const Span& span, double (*sine)(double), std::vector<double>* w) {
    w->clear();
    for (int64_t i = span.left; i <= span.right; ++i) {
        w->push_back(lanczos3_with((i + 0.5 - span.centre) / span.widen, sine));
    }
}

// The weights that weigh nothing at either end are left out: [*begin, *end) weigh.
void trim_zeros(const std::vector<double>& w, size_t* begin, size_t* end) {
    *begin = 0;
    *end = w.size();
    while (w[*begin] == 0.0) {
        ++*begin;
    }
    while (w[*end - 1] == 0.0) {
        --*end;
    }
}

// The taps from the quick sines' weights `w`, if each renormalised weight provably rounds to
// the float the exact sines' would give; false, the taps untouched, where one might not. Both
// sums add the same count of weights in the same order, each within kWeightError of its
// exact one, so they differ by that share of the weights' magnitude and two sums' roundings.
bool screened_taps(const std::vector<double>& w, int64_t left, Taps* taps) {
    double sum = 0, magnitude = 0;
    for (const double v : w) {
        sum += v;
        magnitude += std::fabs(v);
    }
    if (w.empty() || std::fabs(sum) < 1e-6) {
        return false;
    }
    const double sum_share =
        (kWeightError + static_cast<double>(w.size()) * 0x1p-51) * magnitude / std::fabs(sum);
    if (sum_share > 0x1p-20) {
        return false;
    }
    const double share = (kWeightError + sum_share) * (1 + 0x1p-10) + 0x1p-51;
    size_t begin = 0, end = 0;
    trim_zeros(w, &begin, &end);
    std::vector<float> weights;
    weights.reserve(end - begin);
    for (size_t k = begin; k < end; ++k) {
        const double q = w[k] / sum;
        if (!rounds_to_one_float(q, std::fabs(q) * share)) {
            return false;
        }
        weights.push_back(static_cast<float>(q));
    }
    taps->first = static_cast<uint32_t>(left + static_cast<int64_t>(begin));
    taps->weights = std::move(weights);
    return true;
}

// The taps from the exact sines: renormalised, so only the inputs that exist are weighed; an
// output whose inputs all weigh nothing takes its nearest input alone.
void exact_taps(const Span& span, uint32_t inputs, std::vector<double>* w, Taps* taps) {
    kernel_values(span, exact_sin, w);
    double sum = 0;
    for (const double v : *w) {
        sum += v;
    }
    taps->weights.clear();
    if (w->empty() || std::fabs(sum) < 1e-12) {
        const int64_t nearest = std::min<int64_t>(
            std::max<int64_t>(static_cast<int64_t>(span.centre), 0), int64_t{inputs} - 1);
        taps->first = static_cast<uint32_t>(nearest);
        taps->weights = {1.0f};
        return;
    }
    size_t begin = 0, end = 0;
    trim_zeros(*w, &begin, &end);
    taps->first = static_cast<uint32_t>(span.left + static_cast<int64_t>(begin));
    for (size_t k = begin; k < end; ++k) {
        taps->weights.push_back(static_cast<float>((*w)[k] / sum));
    }
}

} // namespace

double lanczos3(double t) {
    return lanczos3_with(t, exact_sin);
}

// The exact sines cost a double-double series each, two a weight and thousands of weights a
// picture; the quick ones screen each output's weights and the exact ones are computed only
// where the screen cannot tell the floats apart, so the taps are the exact sines' every time.
std::vector<Taps> make_taps(double start, double end, uint32_t outputs, uint32_t inputs) {
    std::vector<Taps> all(outputs);
    const double step = (end - start) / outputs;
    const double widen = std::max(1.0, step);
    const double support = kLanczosRadius * widen;
    std::vector<double> w;
    for (uint32_t j = 0; j < outputs; ++j) {
        Span span;
        span.centre = start + (j + 0.5) * step;
        span.widen = widen;
        span.left = std::max<int64_t>(static_cast<int64_t>(std::floor(span.centre - support)), 0);
        span.right = std::min<int64_t>(static_cast<int64_t>(std::ceil(span.centre + support)),
                                       int64_t{inputs} - 1);
        Taps& taps = all[j];
        kernel_values(span, quick_sin, &w);
        if (!screened_taps(w, span.left, &taps)) {
            exact_taps(span, inputs, &w, &taps);
        }
        taps.count = static_cast<uint32_t>(taps.weights.size());
    }
    return all;
}

// Needs `out` apart from `in`, since neighbouring outputs can share inputs.
void resample_across(const std::vector<Taps>& taps, const float* in, uint32_t channels,
                     float* out) {
    if (channels == 1) {
        // The opaque picture's loop, kept plain so the compiler keeps it tight; the same sums
        // in the same order as the general loop below.
        for (size_t j = 0; j < taps.size(); ++j) {
            const Taps& t = taps[j];
            const float* w = t.weights.data();
            const float* x = in + t.first;
            float sum = 0;
            for (uint32_t k = 0; k < t.count; ++k) {
                sum += w[k] * x[k];
            }
            out[j] = sum;
        }
        return;
    }
    for (size_t j = 0; j < taps.size(); ++j) {
        const Taps& t = taps[j];
        float sum[kMaxChannels] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < t.count; ++k) {
            for (uint32_t c = 0; c < channels; ++c) {
                sum[c] += t.weights[k] * in[(t.first + k) * channels + c];
            }
        }
        for (uint32_t c = 0; c < channels; ++c) {
            out[j * channels + c] = sum[c];
        }
    }
}

RowRing make_row_ring(uint32_t rows, size_t row_values) {
    RowRing ring;
    ring.rows = rows;
    ring.row_values = row_values;
    ring.values.assign(static_cast<size_t>(rows) * row_values, 0.0f);
    return ring;
}

// In a ring of 8 rows, row 19 takes slot 3 and replaces row 11. The ring needs at least as many
// rows as the largest taps.count, or two taps of one output would share a slot.
float* ring_row(RowRing* ring, uint32_t row) {
    return &ring->values[static_cast<size_t>(row % ring->rows) * ring->row_values];
}

const float* ring_row(const RowRing& ring, uint32_t row) {
    return &ring.values[static_cast<size_t>(row % ring.rows) * ring.row_values];
}

// Adds one whole input row at a time, so memory is walked in order; `out` is cleared first because
// it holds the running sums.
void resample_down(const Taps& taps, const RowRing& ring, float* out) {
    std::fill(out, out + ring.row_values, 0.0f);
    for (uint32_t k = 0; k < taps.count; ++k) {
        const float w = taps.weights[k];
        const float* in = ring_row(ring, taps.first + k);
        for (size_t i = 0; i < ring.row_values; ++i) {
            out[i] += w * in[i];
        }
    }
}

} // namespace bmp2grey
