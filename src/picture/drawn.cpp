#include "drawn.h"

#include <algorithm>

#include "reduce.h"
#include "span.h"
#include "srgb.h"

namespace bmp2grey {

namespace {

// Which of `n` pixels the rule looks at where they show `own` pixels of the picture: for each
// of these the pixel nearest its centre; all `n` where the picture is not enlarged.
std::vector<uint32_t> looked_at(uint32_t n, uint32_t own) {
    const uint32_t count = own == 0 || own >= n ? n : own;
    std::vector<uint32_t> at(count);
    for (uint32_t i = 0; i < count; ++i) {
        at[i] = static_cast<uint32_t>((uint64_t{2} * i + 1) * n / (uint64_t{2} * count));
    }
    return at;
}

// Which tone (drawn.h) each grey lies in, 0 to kTones - 1, or -1 for none, from the histogram
// `count`.
void tone_greys(const uint64_t count[256], int tone_of[256]) {
    uint64_t sum[256];
    for (int g = 0; g < 256; ++g) {
        sum[g] = 0;
        for (int d = std::max(0, g - 2); d <= std::min(255, g + 2); ++d) {
            sum[g] += count[d];
        }
    }
    bool taken[256] = {};
    std::fill(tone_of, tone_of + 256, -1);
    for (int k = 0; k < kTones; ++k) {
        int peak = -1;
        for (int g = 0; g < 256; ++g) {
            peak = !taken[g] && sum[g] > 0 && (peak < 0 || sum[g] > sum[peak]) ? g : peak;
        }
        if (peak < 0) {
            return;
        }
        // Out from the peak each way while the sums stay above its kToneFall-th; `step` -1 or +1.
        bool tone = true;
        int ends[2] = {peak, peak};
        for (int side = 0; side < 2; ++side) {
            const int step = side == 0 ? -1 : 1;
            int& end = ends[side];
            while (end + step >= 0 && end + step <= 255 &&
                   sum[end + step] * kToneFall > sum[peak]) {
                if (taken[end + step] || (end + step - peak) * step > kToneReach) {
                    tone = false;
                    break;
                }
                end += step;
            }
        }
        for (int g = ends[0]; g <= ends[1]; ++g) {
            taken[g] = true;
            tone_of[g] = tone ? k : -1;
        }
    }
}

// The rule (drawn.h) on the greys of a `w` x `h` rectangle showing `own_w` x `own_h` pixels of
// the picture, `row_of(y, out)` turning its row y into `w` sRGB bytes.
template <typename RowOf>
bool drawn_rows(uint32_t w, uint32_t h, uint32_t own_w, uint32_t own_h, RowOf row_of) {
    if (w == 0 || h == 0) {
        return false;
    }
    const std::vector<uint32_t> across = looked_at(w, own_w), down = looked_at(h, own_h);
    const uint32_t n = static_cast<uint32_t>(across.size()), m = static_cast<uint32_t>(down.size());
    std::vector<uint8_t> greys(static_cast<size_t>(n) * m), row(w);
    uint64_t count[256] = {};
    for (uint32_t j = 0; j < m; ++j) {
        row_of(down[j], row.data());
        for (uint32_t i = 0; i < n; ++i) {
            greys[static_cast<size_t>(j) * n + i] = row[across[i]];
            ++count[row[across[i]]];
        }
    }
    int tone_of[256];
    tone_greys(count, tone_of);
    const std::vector<uint8_t> span = spans_5x5(greys, n, m);
    // A pixel counts as painted in a tone where one of its side neighbours is in that tone
    // too: a flat area, not a lone pixel of a patchwork.
    auto same_tone = [&](size_t i, size_t j) { return tone_of[greys[i]] == tone_of[greys[j]]; };
    uint64_t toned = 0, stray = 0;
    for (uint32_t y = 0; y < m; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            const size_t i = static_cast<size_t>(y) * n + x;
            if (tone_of[greys[i]] < 0) {
                stray += span[i] < kToneEdgeSpan;
                continue;
            }
            toned += (x > 0 && same_tone(i, i - 1)) || (x + 1 < n && same_tone(i, i + 1)) ||
                     (y > 0 && same_tone(i, i - n)) || (y + 1 < m && same_tone(i, i + n));
        }
    }
    const uint64_t pixels = greys.size();
    return 2 * toned >= pixels && kStrayFraction * stray <= pixels;
}

} // namespace

bool looks_drawn(const std::vector<float>& light, uint32_t width, uint32_t x0, uint32_t y0,
                 uint32_t w, uint32_t h, uint32_t own_w, uint32_t own_h) {
    return drawn_rows(w, h, own_w, own_h, [&](uint32_t y, uint8_t* out) {
        linear_to_srgb_bytes(&light[static_cast<size_t>(y0 + y) * width + x0], w, out);
    });
}

bool looks_drawn_in_colour(const std::vector<float>& rgb, uint32_t width, uint32_t x0, uint32_t y0,
                           uint32_t w, uint32_t h, uint32_t own_w, uint32_t own_h) {
    std::vector<float> luminance(w);
    return drawn_rows(w, h, own_w, own_h, [&](uint32_t y, uint8_t* out) {
        const float* v = &rgb[(static_cast<size_t>(y0 + y) * width + x0) * 3];
        for (uint32_t x = 0; x < w; ++x) {
            luminance[x] =
                kRedWeight * v[3 * x] + kGreenWeight * v[3 * x + 1] + kBlueWeight * v[3 * x + 2];
        }
        linear_to_srgb_bytes(luminance.data(), w, out);
    });
}

} // namespace bmp2grey
