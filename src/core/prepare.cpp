/*
 * Turns a picture of any size into the panel's level codes, and writes such codes as a 24-bit BMP.
 * plan_prepare works out the orientation, the placed size and the part of the stored picture to
 * use; prepare_panel then pulls rows one at a time through a RowReader, resamples them in linear
 * light, lays the result on the background and hands it to dither_panel. Resampling runs in stored
 * orientation, and turning happens only when pixels are placed on the panel. prepare_whole_rgba
 * and prepare_bmp join both steps for pictures already in memory or read from a BMP stream.
 */
#include "prepare.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "bmp_file.h"
#include "bmp_picture.h"

namespace bmp2grey {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Lanczos-3: sharp, and with little ringing at the edges of a panel picture's shapes.
constexpr double kLanczosRadius = 3.0;

// Reductions larger than twice this factor first average whole blocks of pixels (box
// filter), so a 16000-pixel row costs one addition a pixel before the finer filter runs.
constexpr double kBoxAbove = 2.0;

// Rec. 709 / sRGB luminance weights, in linear light.
constexpr float kRedWeight = 0.2126f;
constexpr float kGreenWeight = 0.7152f;
constexpr float kBlueWeight = 0.0722f;

// sinc(t) * sinc(t / 3) written as one fraction. At 0 that fraction is 0 / 0, so its limit 1 is
// returned for tiny t. The weight turns negative between 1 and 2, for example about -0.135 at t =
// 1.5, so filtered values can leave the range of their inputs.
double lanczos3(double t) {
    t = std::fabs(t);
    if (t < 1e-9) {
        return 1.0;
    }
    if (t >= kLanczosRadius) {
        return 0.0;
    }
    const double pi_t = kPi * t;
    return kLanczosRadius * std::sin(pi_t) * std::sin(pi_t / kLanczosRadius) / (pi_t * pi_t);
}

// The taps of one output pixel: `count` weights from input `first` on.
struct Taps {
    // `first` counts positions in the input given to make_taps, which in prepare_panel are
    // averaged boxes and not decoded pixels. The weights add up to 1.
    uint32_t first = 0;
    uint32_t count = 0;
    std::vector<float> weights;
};

// For `outputs` pixels covering [start, end) of an input `inputs` long.
std::vector<Taps> make_taps(double start, double end, uint32_t outputs, uint32_t inputs) {
    std::vector<Taps> all(outputs);
    const double step = (end - start) / outputs;
    // When reducing, the kernel is stretched by the step so that each input pixel contributes;
    // when enlarging it keeps its natural width. For 100 inputs into 25 outputs the step is 4 and
    // the support 12: output 0 is centred at 2, reaches from -10 to 14, and is clipped to inputs 0
    // to 14.
    const double widen = std::max(1.0, step);
    const double support = kLanczosRadius * widen;
    for (uint32_t j = 0; j < outputs; ++j) {
        const double centre = start + (j + 0.5) * step;
        int64_t left = static_cast<int64_t>(std::floor(centre - support));
        int64_t right = static_cast<int64_t>(std::ceil(centre + support));
        left = std::max<int64_t>(left, 0);
        right = std::min<int64_t>(right, int64_t{inputs} - 1);
        Taps& taps = all[j];
        double sum = 0;
        std::vector<double> w;
        for (int64_t i = left; i <= right; ++i) {
            // Pixel i covers i to i + 1, so its distance is measured from its middle, i + 0.5.
            const double weight = lanczos3((i + 0.5 - centre) / widen);
            w.push_back(weight);
            sum += weight;
        }
        if (w.empty() || std::fabs(sum) < 1e-12) {
            // The centre fell at the very edge: the nearest pixel alone.
            const int64_t nearest =
                std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(centre), 0), inputs - 1);
            taps.first = static_cast<uint32_t>(nearest);
            taps.weights = {1.0f};
        } else {
            taps.first = static_cast<uint32_t>(left);
            // Dividing by the sum keeps a flat area at its own value, also near an edge where
            // clipping has taken some of the taps away.
            for (double weight : w) {
                taps.weights.push_back(static_cast<float>(weight / sum));
            }
        }
        taps.count = static_cast<uint32_t>(taps.weights.size());
    }
    return all;
}

struct SrgbTable {
    float linear[256];
};

SrgbTable make_srgb_table() {
    SrgbTable table;
    for (int i = 0; i < 256; ++i) {
        table.linear[i] = srgb_to_linear(i / 255.0f);
    }
    return table;
}

const SrgbTable& srgb_table() {
    // Built on the first call and kept for the life of the program, so pointers into it stay
    // valid.
    static const SrgbTable table = make_srgb_table();
    return table;
}

// Contrast and brightness on the sRGB scale, where equal steps look equal; then the negative.
float adjust(float linear, const PrepareOptions& o) {
    // Expects and returns linear light in 0..1. Contrast turns about 0.5, so mid grey stays put:
    // at 50 the angle is 67.5 degrees and the factor about 2.41, which moves 0.6 to about 0.74.
    float v = linear_to_srgb(linear);
    if (o.contrast != 0) {
        // -100 flattens to mid grey, 0 leaves it, 100 is a hard threshold at the middle.
        const double angle = (o.contrast / 100.0 + 1.0) * kPi / 4.0;
        // At 100 the angle reaches 90 degrees, where the tangent has no finite value, so a large
        // fixed factor takes its place.
        const double factor = o.contrast >= 100 ? 1e6 : std::tan(angle);
        v = static_cast<float>((v - 0.5) * factor + 0.5);
    }
    v += static_cast<float>(o.brightness / 200.0);
    // Clamped before the negative is taken, so 1 - v also lies in 0..1.
    v = std::min(1.0f, std::max(0.0f, v));
    if (o.invert) {
        v = 1.0f - v;
    }
    return srgb_to_linear(v);
}

uint32_t round_to_pixels(double value, uint32_t most) {
    // Rounds to nearest but never below one pixel, so a very thin picture keeps a row or column:
    // 0.3 gives 1. The bound is tested on the double, before the cast, because a value too large
    // for uint32_t must not be converted.
    const double rounded = std::floor(value + 0.5);
    if (rounded < 1) {
        return 1;
    }
    return rounded > most ? most : static_cast<uint32_t>(rounded);
}

void put_le16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, v & 0xFFFF);
    put_le16(p + 2, v >> 16);
}

} // namespace

Status plan_prepare(const PrepareOptions& options, const PictureInfo& picture, PreparePlan* plan) {
    // The fit scales below divide by both sides, so an empty picture is refused before anything
    // else.
    if (picture.width == 0 || picture.height == 0) {
        return failure(Reason::picture_too_large, picture.width, picture.height);
    }
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (uint64_t{picture.width} * picture.height > options.largest_pixels) {
        return failure(Reason::picture_too_large, picture.width, picture.height);
    }
    PreparePlan p;
    p.options = options;
    p.picture = picture;
    // The order matters, since turns and mirrorings do not commute: the EXIF orientation comes
    // first, then the requested rotation, then mirror and flip as seen on the turned picture.
    Orientation o = orientation_from_exif(picture.exif_orientation);
    o = compose(o, rotated_clockwise(options.rotate));
    if (options.mirror) {
        o = compose(o, mirrored());
    }
    if (options.flip) {
        o = compose(o, flipped());
    }
    p.orientation = o;
    const uint32_t shown_width = o.swap ? picture.height : picture.width;
    const uint32_t shown_height = o.swap ? picture.width : picture.height;
    // A width or height of 0 in the options takes that side from the picture as shown, after any
    // quarter turn.
    p.panel_width = options.width != 0 ? options.width : shown_width;
    p.panel_height = options.height != 0 ? options.height : shown_height;
    if (uint64_t{p.panel_width} * p.panel_height > options.largest_pixels) {
        return failure(Reason::panel_too_large, p.panel_width, p.panel_height);
    }

    // The part of the shown picture used, and where it goes.
    const double sw = shown_width, sh = shown_height;
    const double pw = p.panel_width, ph = p.panel_height;
    double u0 = 0, v0 = 0, u1 = sw, v1 = sh;
    switch (options.fit) {
    case Fit::contain: {
        // The smaller scale lets both sides fit. A 4000 x 3000 picture on an 800 x 480 panel has
        // scales 0.2 and 0.16, so it is placed as 640 x 480 with 80 columns of background on each
        // side.
        const double scale = std::min(pw / sw, ph / sh);
        p.placed_width = round_to_pixels(sw * scale, p.panel_width);
        p.placed_height = round_to_pixels(sh * scale, p.panel_height);
        break;
    }
    case Fit::cover: {
        // The larger scale leaves no gap, and what sticks out is cut equally from both ends. For
        // the same 4000 x 3000 picture and 800 x 480 panel the scale is 0.2, which uses 4000 x
        // 2400 pixels, rows 300 to 2700.
        const double scale = std::max(pw / sw, ph / sh);
        const double used_w = pw / scale, used_h = ph / scale;
        u0 = (sw - used_w) / 2;
        u1 = u0 + used_w;
        v0 = (sh - used_h) / 2;
        v1 = v0 + used_h;
        p.placed_width = p.panel_width;
        p.placed_height = p.panel_height;
        break;
    }
    case Fit::stretch:
        p.placed_width = p.panel_width;
        p.placed_height = p.panel_height;
        break;
    }
    // An odd remainder leaves its extra column on the right, and below likewise its extra row at
    // the bottom.
    p.place_x = (p.panel_width - p.placed_width) / 2;
    p.place_y = (p.panel_height - p.placed_height) / 2;

    // The same rectangle in the stored picture.
    double x0 = o.swap ? v0 : u0, x1 = o.swap ? v1 : u1;
    double y0 = o.swap ? u0 : v0, y1 = o.swap ? u1 : v1;
    // Mirroring exchanges the two ends, so the start stays below the end: in a width of 4000, 0 to
    // 1000 becomes 3000 to 4000.
    if (o.flip_x) {
        const double a = picture.width - x1, b = picture.width - x0;
        x0 = a;
        x1 = b;
    }
    if (o.flip_y) {
        const double a = picture.height - y1, b = picture.height - y0;
        y0 = a;
        y1 = b;
    }
    // Kept as fractions of pixels; rounding here would shift or stretch the picture slightly.
    // `*plan` is assigned only after every check has passed, so a refusal leaves the caller's plan
    // untouched.
    p.region[0] = x0;
    p.region[1] = y0;
    p.region[2] = x1;
    p.region[3] = y1;
    *plan = p;
    return Status{};
}

uint32_t decode_scale_denominator(const PreparePlan& plan) {
    // Stored pixels per resampled pixel, along each stored axis.
    const bool swap = plan.orientation.swap;
    const double out_w = swap ? plan.placed_height : plan.placed_width;
    const double out_h = swap ? plan.placed_width : plan.placed_height;
    const double per_x = (plan.region[2] - plan.region[0]) / out_w;
    const double per_y = (plan.region[3] - plan.region[1]) / out_h;
    // The axis with the smaller reduction decides, so that a shrunken decode has at least one
    // pixel per resampled pixel on both axes. With 5 stored pixels per output pixel the
    // denominator goes 1, 2, 4 and stops there, as 5 is below 8, leaving 1.25 for the finer
    // filter. The result is 1, 2, 4 or 8.
    const double least = std::min(per_x, per_y);
    uint32_t denominator = 1;
    while (denominator < 8 && least >= 2.0 * denominator) {
        denominator *= 2;
    }
    return denominator;
}

Status prepare_panel(const PreparePlan& plan, uint32_t decoded_width, uint32_t decoded_height,
                     const RowReader& read_row, std::vector<uint8_t>* codes) {
    const PrepareOptions& options = plan.options;
    const Orientation& o = plan.orientation;
    const bool alpha = plan.picture.has_alpha;
    const uint32_t channels = alpha ? 2 : 1; // luminance (times alpha), and alpha

    // The resampled picture, still in stored orientation.
    const uint32_t out_w = o.swap ? plan.placed_height : plan.placed_width;
    const uint32_t out_h = o.swap ? plan.placed_width : plan.placed_height;
    // The region is in stored pixels, but the rows may come from a decode at reduced size, so it
    // is scaled to the size actually delivered.
    const double fx = static_cast<double>(decoded_width) / plan.picture.width;
    const double fy = static_cast<double>(decoded_height) / plan.picture.height;
    const double rx0 = plan.region[0] * fx, rx1 = plan.region[2] * fx;
    const double ry0 = plan.region[1] * fy, ry1 = plan.region[3] * fy;

    // Whole blocks of kx x ky decoded pixels averaged first, for large reductions.
    const uint32_t kx =
        std::max<uint32_t>(1, static_cast<uint32_t>((rx1 - rx0) / out_w / kBoxAbove));
    const uint32_t ky =
        std::max<uint32_t>(1, static_cast<uint32_t>((ry1 - ry0) / out_h / kBoxAbove));
    // Rounded up, so the last box may be partial: 10 pixels in boxes of 4 make 3 boxes of 4, 4 and
    // 2. box_count records how many pixels each one received, so a partial box is averaged over
    // its own pixels.
    const uint32_t box_w = (decoded_width + kx - 1) / kx;
    const uint32_t box_h = (decoded_height + ky - 1) / ky;
    const std::vector<Taps> across = make_taps(rx0 / kx, rx1 / kx, out_w, box_w);
    const std::vector<Taps> down = make_taps(ry0 / ky, ry1 / ky, out_h, box_h);
    // Finds which box rows the vertical filter uses at all, and the most that one output row needs
    // at once, which sizes the ring.
    uint32_t first_box_row = down.front().first;
    uint32_t last_box_row = 0;
    uint32_t widest = 0;
    for (const Taps& t : down) {
        first_box_row = std::min(first_box_row, t.first);
        last_box_row = std::max(last_box_row, t.first + t.count - 1);
        widest = std::max(widest, t.count);
    }
    const uint64_t last_decoded_row =
        std::min<uint64_t>(decoded_height - 1, uint64_t{last_box_row + 1} * ky - 1);

    const float* lut = srgb_table().linear;
    std::vector<uint8_t> rgba(static_cast<size_t>(decoded_width) * 4);
    std::vector<float> box_sum(static_cast<size_t>(box_w) * channels, 0.0f);
    std::vector<uint32_t> box_count(box_w, 0);
    // Box rows are stored at their number modulo ring_rows. An output row is filtered as soon as
    // its last tap arrives and needs at most `widest` consecutive box rows, so a slot is not
    // reused while still needed. Memory thus grows with the filter's height and not with the
    // picture's.
    const uint32_t ring_rows = widest + 1;
    std::vector<float> ring(static_cast<size_t>(ring_rows) * out_w * channels);
    std::vector<float> resampled(static_cast<size_t>(out_w) * out_h * channels);
    uint32_t next_out_row = 0;

    for (uint64_t y = 0; y <= last_decoded_row; ++y) {
        // The reader delivers rows strictly in order, so rows above the used part must still be
        // read, then dropped below. Reading stops after the last row needed, so the source may be
        // left with rows unread.
        const Status got = read_row(rgba.data());
        if (!ok(got)) {
            return got;
        }
        const uint32_t box_row = static_cast<uint32_t>(y / ky);
        if (box_row < first_box_row) {
            continue;
        }
        for (uint32_t x = 0; x < decoded_width; ++x) {
            const uint8_t* px = &rgba[static_cast<size_t>(x) * 4];
            const float luminance =
                kRedWeight * lut[px[0]] + kGreenWeight * lut[px[1]] + kBlueWeight * lut[px[2]];
            const size_t b = x / kx;
            // Luminance is weighted by alpha before averaging, so the hidden colour of a
            // transparent pixel does not bleed into its neighbours. The division by alpha comes
            // after filtering.
            if (alpha) {
                const float a = px[3] / 255.0f;
                box_sum[2 * b] += luminance * a;
                box_sum[2 * b + 1] += a;
            } else {
                box_sum[b] += luminance;
            }
            box_count[b] += 1;
        }
        // The last box row may be short, so the end of the picture also completes it.
        const bool row_done = (y + 1) % ky == 0 || y + 1 == decoded_height;
        if (!row_done) {
            continue;
        }
        // The finished box row, filtered across into the ring.
        float* slot = &ring[static_cast<size_t>(box_row % ring_rows) * out_w * channels];
        for (uint32_t b = 0; b < box_w; ++b) {
            const float n = static_cast<float>(box_count[b]);
            for (uint32_t c = 0; c < channels; ++c) {
                box_sum[b * channels + c] /= n;
            }
        }
        for (uint32_t j = 0; j < out_w; ++j) {
            const Taps& t = across[j];
            float sum[2] = {0, 0};
            for (uint32_t k = 0; k < t.count; ++k) {
                for (uint32_t c = 0; c < channels; ++c) {
                    sum[c] += t.weights[k] * box_sum[(t.first + k) * channels + c];
                }
            }
            for (uint32_t c = 0; c < channels; ++c) {
                slot[j * channels + c] = sum[c];
            }
        }
        // The sums restart for the next box row; leftovers would be averaged into it.
        std::fill(box_sum.begin(), box_sum.end(), 0.0f);
        std::fill(box_count.begin(), box_count.end(), 0);
        // Every output row whose taps have all arrived, filtered down.
        while (next_out_row < out_h &&
               down[next_out_row].first + down[next_out_row].count - 1 <= box_row) {
            // One box row can complete several output rows when enlarging, or none when reducing.
            // A failed test stops the loop, since the taps of later rows end no earlier.
            const Taps& t = down[next_out_row];
            float* out = &resampled[static_cast<size_t>(next_out_row) * out_w * channels];
            std::fill(out, out + static_cast<size_t>(out_w) * channels, 0.0f);
            for (uint32_t k = 0; k < t.count; ++k) {
                const float w = t.weights[k];
                const float* in =
                    &ring[static_cast<size_t>((t.first + k) % ring_rows) * out_w * channels];
                for (size_t i = 0; i < static_cast<size_t>(out_w) * channels; ++i) {
                    out[i] += w * in[i];
                }
            }
            ++next_out_row;
        }
    }

    // Onto the panel: turned, adjusted, laid over the background.
    const float background = lut[options.background];
    // With all three settings neutral the trip through sRGB and back is skipped.
    const bool adjusting = options.brightness != 0 || options.contrast != 0 || options.invert;
    std::vector<float> panel(static_cast<size_t>(plan.panel_width) * plan.panel_height, background);
    for (uint32_t v = 0; v < plan.placed_height; ++v) {
        float* row =
            &panel[static_cast<size_t>(plan.place_y + v) * plan.panel_width + plan.place_x];
        for (uint32_t u = 0; u < plan.placed_width; ++u) {
            uint32_t x = 0, y = 0;
            // Asks which resampled pixel appears at column u, row v of the placed picture; this is
            // where rotation and mirroring take effect.
            stored_position(o, out_w, out_h, u, v, &x, &y);
            const float* r = &resampled[(static_cast<size_t>(y) * out_w + x) * channels];
            // The filter's negative weights can push both values slightly outside 0..1, so they
            // are clamped. Where alpha is almost 0 the luminance is set to 0 instead of dividing
            // by a tiny number; the blend below gives it next to no weight anyway.
            float a = alpha ? std::min(1.0f, std::max(0.0f, r[1])) : 1.0f;
            float luminance = alpha ? (a > 1e-6f ? r[0] / a : 0.0f) : r[0];
            luminance = std::min(1.0f, std::max(0.0f, luminance));
            if (adjusting) {
                luminance = adjust(luminance, options);
            }
            // Blended in linear light, after the adjustments, so brightness, contrast and negative
            // change the picture but not the background. At alpha 0.25 a quarter comes from the
            // picture and the rest from the background.
            row[u] = luminance * a + background * (1.0f - a);
        }
    }
    dither_panel(panel, plan.panel_width, plan.panel_height, options.dither, options.levels, codes);
    return Status{};
}

Status write_panel_bmp(std::FILE* out, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& codes) {
    // Each stored row is padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of
    // 16.
    const uint64_t stride = stored_row_bytes(width, 24);
    const uint64_t pixel_bytes = stride * height;
    // The fields not set below stay 0, among them the compression, where 0 means uncompressed. The
    // pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
    uint8_t header[54] = {'B', 'M'};
    put_le32(header + 2, static_cast<uint32_t>(54 + pixel_bytes));
    put_le32(header + 10, 54);
    put_le32(header + 14, 40);
    put_le32(header + 18, width);
    put_le32(header + 22, height);
    put_le16(header + 26, 1);
    put_le16(header + 28, 24);
    put_le32(header + 34, static_cast<uint32_t>(pixel_bytes));
    put_le32(header + 38, 2835); // 72 dots per inch
    put_le32(header + 42, 2835);
    errno = 0;
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) {
        return errno_failure(Reason::output_write_failed);
    }
    // The loop writes only the first 3 * width bytes, so the padding keeps the zeros given here.
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (uint32_t r = 0; r < height; ++r) {
        // A positive height in the header means the bottom row is stored first, while `codes`
        // starts at the top, so rows are taken in reverse. With 3 rows the order is 2, 1, 0.
        const uint8_t* line = codes.data() + static_cast<size_t>(height - 1 - r) * width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t grey = kPanelGreys[line[x]];
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
        }
        errno = 0;
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
            return errno_failure(Reason::output_write_failed);
        }
    }
    return Status{};
}

Status prepare_whole_rgba(const uint8_t* rgba, const PictureInfo& info,
                          const PrepareOptions& options, PreparedPanel* panel) {
    PreparePlan plan;
    Status status = plan_prepare(options, info, &plan);
    if (!ok(status)) {
        return status;
    }
    const size_t row_bytes = static_cast<size_t>(info.width) * 4;
    size_t next = 0;
    // Captures by reference, which is fine because prepare_panel calls it only before returning.
    // `rgba` must hold height rows of width * 4 bytes with no gaps between them.
    RowReader rows = [&](uint8_t* row) {
        std::memcpy(row, rgba + next * row_bytes, row_bytes);
        ++next;
        return Status{};
    };
    panel->width = plan.panel_width;
    panel->height = plan.panel_height;
    return prepare_panel(plan, info.width, info.height, rows, &panel->codes);
}

Status prepare_bmp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
    BmpPicture bmp;
    Status status = read_bmp_picture(file, options.largest_pixels, &bmp);
    if (!ok(status)) {
        return status;
    }
    PictureInfo info;
    // exif_orientation is not set here, so it keeps the default that PictureInfo gives it.
    info.width = bmp.width;
    info.height = bmp.height;
    info.has_alpha = bmp.has_alpha;
    PreparePlan plan;
    status = plan_prepare(options, info, &plan);
    if (!ok(status)) {
        return status;
    }
    uint32_t y = 0;
    RowReader rows = [&](uint8_t* row) {
        bmp_picture_row(bmp, y++, row);
        return Status{};
    };
    // Set before the pixels are processed, so after a failure in prepare_panel the panel has its
    // size but no finished codes; callers must check the status first.
    panel->width = plan.panel_width;
    panel->height = plan.panel_height;
    return prepare_panel(plan, bmp.width, bmp.height, rows, &panel->codes);
}

} // namespace bmp2grey
