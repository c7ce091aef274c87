#include "resample.h"

#include <algorithm>
#include <cmath>

#include "exact_maths.h"

namespace bmp2grey {

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

double lanczos3(double t) {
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
    return kLanczosRadius * exact_sin(pi_t) * exact_sin(pi_t / kLanczosRadius) / (pi_t * pi_t);
}

std::vector<Taps> make_taps(double start, double end, uint32_t outputs, uint32_t inputs) {
    std::vector<Taps> all(outputs);
    const double step = (end - start) / outputs;
    const double widen = std::max(1.0, step);
    const double support = kLanczosRadius * widen;
    for (uint32_t j = 0; j < outputs; ++j) {
        const double centre = start + (j + 0.5) * step;
        // Renormalise: only the inputs that exist are weighed.
        const int64_t left =
            std::max<int64_t>(static_cast<int64_t>(std::floor(centre - support)), 0);
        const int64_t right = std::min<int64_t>(static_cast<int64_t>(std::ceil(centre + support)),
                                                int64_t{inputs} - 1);
        Taps& taps = all[j];
        double sum = 0;
        std::vector<double> w;
        for (int64_t i = left; i <= right; ++i) {
            const double weight = lanczos3((i + 0.5 - centre) / widen);
            w.push_back(weight);
            sum += weight;
        }
        if (w.empty() || std::fabs(sum) < 1e-12) {
            const int64_t nearest =
                std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(centre), 0), inputs - 1);
            taps.first = static_cast<uint32_t>(nearest);
            taps.weights = {1.0f};
        } else {
            // The taps that weigh nothing at either end are left out.
            size_t begin = 0, end = w.size();
            while (w[begin] == 0.0) {
                ++begin;
            }
            while (w[end - 1] == 0.0) {
                --end;
            }
            taps.first = static_cast<uint32_t>(left + static_cast<int64_t>(begin));
            for (size_t k = begin; k < end; ++k) {
                taps.weights.push_back(static_cast<float>(w[k] / sum));
            }
        }
        taps.count = static_cast<uint32_t>(taps.weights.size());
    }
    return all;
}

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

float* ring_row(RowRing* ring, uint32_t row) {
    return &ring->values[static_cast<size_t>(row % ring->rows) * ring->row_values];
}

const float* ring_row(const RowRing& ring, uint32_t row) {
    return &ring.values[static_cast<size_t>(row % ring.rows) * ring.row_values];
}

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
