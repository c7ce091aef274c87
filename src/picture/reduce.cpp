#include "reduce.h"

#include <algorithm>

#include "srgb.h"

namespace bmp2grey {

BoxReducer make_box_reducer(uint32_t width, uint32_t height, uint32_t kx, uint32_t ky,
                            bool has_alpha, uint32_t colours) {
    BoxReducer r;
    r.width = width;
    r.height = height;
    r.kx = kx;
    r.ky = ky;
    r.colours = colours;
    r.channels = colours + (has_alpha ? 1 : 0);
    r.sums.assign(static_cast<size_t>(boxes_across(r)) * r.channels, 0.0f);
    r.counts.assign(boxes_across(r), 0);
    return r;
}

uint32_t boxes_across(const BoxReducer& r) {
    return static_cast<uint32_t>((uint64_t{r.width} + r.kx - 1) / r.kx);
}

uint32_t boxes_down(const BoxReducer& r) {
    return static_cast<uint32_t>((uint64_t{r.height} + r.ky - 1) / r.ky);
}

namespace {

float luminance_of(const float* lut, const uint8_t* px) {
    return kRedWeight * lut[px[0]] + kGreenWeight * lut[px[1]] + kBlueWeight * lut[px[2]];
}

// One pixel's light into its box's sums, times its alpha where there is any.
void add_pixel(const BoxReducer& r, const float* lut, const uint8_t* px, float* sum) {
    const bool alpha = r.channels > r.colours;
    const float a = alpha ? px[3] / 255.0f : 1.0f;
    if (r.colours == 1) {
        sum[0] += alpha ? luminance_of(lut, px) * a : luminance_of(lut, px);
    } else {
        for (uint32_t c = 0; c < 3; ++c) {
            sum[c] += alpha ? lut[px[c]] * a : lut[px[c]];
        }
    }
    if (alpha) {
        sum[r.colours] += a;
    }
}

} // namespace

bool reduce_row(BoxReducer* r, uint64_t y, const uint8_t* rgba, float* box_row) {
    const float* lut = srgb_byte_to_linear();
    const uint32_t boxes = boxes_across(*r);
    if (r->kx == 1 && r->ky == 1) {
        // No reduction at all: each pixel is its box, its light the box's (the sums below would
        // add it to 0 and divide it by 1, which changes no float).
        // The opaque kinds, the common ones, in loops of their own (light is never negative,
        // so the sum's 0 + v is v itself).
        if (r->channels == 1) {
            for (uint32_t x = 0; x < r->width; ++x) {
                box_row[x] = luminance_of(lut, rgba + static_cast<size_t>(x) * 4);
            }
            return true;
        }
        if (r->channels == 3) {
            for (uint32_t x = 0; x < r->width; ++x) {
                const uint8_t* px = rgba + static_cast<size_t>(x) * 4;
                float* out = box_row + static_cast<size_t>(x) * 3;
                out[0] = lut[px[0]];
                out[1] = lut[px[1]];
                out[2] = lut[px[2]];
            }
            return true;
        }
        std::fill(box_row, box_row + static_cast<size_t>(boxes) * r->channels, 0.0f);
        for (uint32_t x = 0; x < r->width; ++x) {
            add_pixel(*r, lut, rgba + static_cast<size_t>(x) * 4,
                      box_row + static_cast<size_t>(x) * r->channels);
        }
        return true;
    }
    if (r->kx == 1 && r->channels == 1) {
        // No reduction across, luminance alone: each pixel is its own box.
        for (uint32_t x = 0; x < r->width; ++x) {
            r->sums[x] += luminance_of(lut, rgba + static_cast<size_t>(x) * 4);
            ++r->counts[x];
        }
    } else {
        // Box by box, each pixel added in turn: the same sums, in the same order, as pixel by
        // pixel.
        for (uint32_t b = 0, x = 0; b < boxes; ++b) {
            const uint32_t end = std::min<uint32_t>(r->width, x + r->kx);
            r->counts[b] += end - x;
            float* sum = &r->sums[static_cast<size_t>(b) * r->channels];
            for (; x < end; ++x) {
                add_pixel(*r, lut, rgba + static_cast<size_t>(x) * 4, sum);
            }
        }
    }
    const bool finished = (y + 1) % r->ky == 0 || y + 1 == r->height;
    if (!finished) {
        return false;
    }
    for (uint32_t b = 0; b < boxes; ++b) {
        const float n = static_cast<float>(r->counts[b]);
        for (uint32_t c = 0; c < r->channels; ++c) {
            box_row[b * r->channels + c] = r->sums[b * r->channels + c] / n;
        }
    }
    std::fill(r->sums.begin(), r->sums.end(), 0.0f);
    std::fill(r->counts.begin(), r->counts.end(), 0);
    return true;
}

} // namespace bmp2grey
