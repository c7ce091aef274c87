#include "plan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "drawn.h"

namespace bmp2grey {

namespace {

uint32_t round_to_pixels(double value, uint32_t most) {
    const double rounded = std::floor(value + 0.5);
    if (rounded < 1) {
        return 1;
    }
    return rounded > most ? most : static_cast<uint32_t>(rounded);
}

} // namespace

uint64_t memory_allowed(const PrepareOptions& options) {
    if (options.max_memory != 0) {
        return options.max_memory;
    }
    const uint64_t per_file =
        options.file_bytes > (UINT64_MAX - kBaseMemoryBytes) / kMemoryPerFileByte
            ? UINT64_MAX - kBaseMemoryBytes
            : options.file_bytes * kMemoryPerFileByte;
    return kBaseMemoryBytes + per_file;
}

bool plainly_taken(const PrepareOptions& options, uint64_t picture_pixels, uint64_t panel_pixels) {
    // The pixels a byte may stand for, rounded up, so the product never wraps.
    return options.max_memory == 0 && picture_pixels <= kPlainlyTakenPixels &&
           panel_pixels <= kPlainlyTakenPixels &&
           (picture_pixels + kMostPixelsPerFileByte - 1) / kMostPixelsPerFileByte <=
               options.file_bytes;
}

Status check_memory(const PrepareOptions& options, uint64_t bytes, const char* what) {
    const uint64_t allowed = memory_allowed(options);
    // Both are below 2^62 (a file's size, 2^28 pixels' buffers), so the sum cannot wrap.
    const uint64_t held = options.input_held_bytes;
    if (bytes <= allowed && held <= allowed - bytes) {
        return Status{};
    }
    Status status = failure(Reason::over_memory_budget, bytes + held, allowed);
    status.message = what;
    if (held != 0) {
        status.message += ", with the file's " + std::to_string(held) + " bytes held";
    }
    return status;
}

namespace {

// EXIF's turn, then --rotate, --mirror and --flip.
Orientation turn_of(const PrepareOptions& options, const PictureInfo& picture) {
    Orientation o = orientation_from_exif(picture.exif_orientation);
    o = compose(o, rotated_clockwise(options.rotate));
    if (options.mirror) {
        o = compose(o, mirrored());
    }
    if (options.flip) {
        o = compose(o, flipped());
    }
    return o;
}

// The fit: the placed picture's size in `p`, and the part of the shown picture (sw x sh) it
// is made from, in `used` (u0, v0, u1, v1).
void fit_picture(Fit fit, double sw, double sh, PreparePlan* p, double used[4]) {
    const double pw = p->panel_width, ph = p->panel_height;
    used[0] = 0;
    used[1] = 0;
    used[2] = sw;
    used[3] = sh;
    switch (fit) {
    case Fit::contain: {
        const double scale = std::min(pw / sw, ph / sh);
        p->placed_width = round_to_pixels(sw * scale, p->panel_width);
        p->placed_height = round_to_pixels(sh * scale, p->panel_height);
        break;
    }
    case Fit::cover: {
        const double scale = std::max(pw / sw, ph / sh);
        const double used_w = pw / scale, used_h = ph / scale;
        used[0] = (sw - used_w) / 2;
        used[2] = used[0] + used_w;
        used[1] = (sh - used_h) / 2;
        used[3] = used[1] + used_h;
        p->placed_width = p->panel_width;
        p->placed_height = p->panel_height;
        break;
    }
    case Fit::stretch:
        p->placed_width = p->panel_width;
        p->placed_height = p->panel_height;
        break;
    }
}

// What the searching dithers hold beside the panel: the blurred error, the first pass's rows
// and, for crisp, each pixel's own level; with red, each pixel's aim (16 bytes), its light
// and which levels it may take; the default searches only a small panel.
uint64_t searched_bytes(const PrepareOptions& options, uint64_t panel_pixels) {
    const bool searched = options.dither == Dither::search || options.dither == Dither::crisp ||
                          (options.dither == Dither::automatic && panel_pixels <= kCrispLargest);
    return searched ? panel_pixels * (options.palette == Palette::grey_red ? 26 : 9) : 0;
}

// What the stages hold at once: the resampled picture, the panel's light (and alpha) and its
// levels, a few rows, the search's error; with whatever the decoder holds whole. Each factor is
// below 2^32 and the pixel counts below 2^28, so no product passes 2^64.
Status check_plan_memory(const PrepareOptions& options, const PictureInfo& picture,
                         const PreparePlan& p) {
    const uint64_t channels = colours_of(options.palette) + (picture.has_alpha ? 1 : 0);
    const uint64_t panel_pixels = uint64_t{p.panel_width} * p.panel_height;
    const uint64_t needed = uint64_t{p.placed_width} * p.placed_height * channels * 4 +
                            panel_pixels * (4 * channels + 1) + uint64_t{picture.width} * 32 +
                            picture.held_bytes + searched_bytes(options, panel_pixels);
    if (plainly_taken(options, uint64_t{picture.width} * picture.height, panel_pixels)) {
        return Status{};
    }
    const std::string what = std::string(picture.held_as ? picture.held_as : "the picture's rows") +
                             " and a panel of " + std::to_string(p.panel_width) + " x " +
                             std::to_string(p.panel_height);
    return check_memory(options, needed, what.c_str());
}

// The part of the shown picture that is used (`used`), as a rectangle of the stored one.
void store_region(const Orientation& o, const PictureInfo& picture, const double used[4],
                  double region[4]) {
    double x0 = o.swap ? used[1] : used[0], x1 = o.swap ? used[3] : used[2];
    double y0 = o.swap ? used[0] : used[1], y1 = o.swap ? used[2] : used[3];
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
    region[0] = x0;
    region[1] = y0;
    region[2] = x1;
    region[3] = y1;
}

// The crop asked for (x, y, width, height of the picture as a viewer shows it) as a rectangle
// of the stored picture in `region`; refused where it reaches past the picture. Without a
// crop, `region` is left as it is: the whole picture.
Status stored_crop(const PrepareOptions& options, const PictureInfo& picture, double region[4]) {
    const uint32_t* c = options.crop;
    if (c[2] == 0) {
        return Status{};
    }
    const Orientation upright = orientation_from_exif(picture.exif_orientation);
    const uint64_t width = upright.swap ? picture.height : picture.width;
    const uint64_t height = upright.swap ? picture.width : picture.height;
    // In 64 bits: each part is below 2^32, so no sum wraps.
    if (c[3] == 0 || uint64_t{c[0]} + c[2] > width || uint64_t{c[1]} + c[3] > height) {
        Status status = failure(Reason::crop_outside_picture, width, height);
        status.message = std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                         std::to_string(c[2]) + "," + std::to_string(c[3]);
        return status;
    }
    const double used[4] = {static_cast<double>(c[0]), static_cast<double>(c[1]),
                            static_cast<double>(uint64_t{c[0]} + c[2]),
                            static_cast<double>(uint64_t{c[1]} + c[3])};
    store_region(upright, picture, used, region);
    return Status{};
}

} // namespace

Status plan_prepare(const PrepareOptions& options, const PictureInfo& picture, PreparePlan* plan) {
    if (picture.width == 0 || picture.height == 0 ||
        uint64_t{picture.width} * picture.height > options.largest_pixels) {
        return failure(Reason::picture_too_large, picture.width, picture.height);
    }
    // The crop, as a rectangle of the stored picture; all of it without one.
    double crop[4] = {0, 0, static_cast<double>(picture.width),
                      static_cast<double>(picture.height)};
    const Status cropped = stored_crop(options, picture, crop);
    if (!ok(cropped)) {
        return cropped;
    }
    // From here on the picture is the cropped part: turned, fitted and placed as a whole one.
    PictureInfo part = picture;
    part.width = static_cast<uint32_t>(crop[2] - crop[0]);
    part.height = static_cast<uint32_t>(crop[3] - crop[1]);
    PreparePlan p;
    p.options = options;
    p.picture = picture;
    p.orientation = turn_of(options, picture);
    const uint32_t shown_width = p.orientation.swap ? part.height : part.width;
    const uint32_t shown_height = p.orientation.swap ? part.width : part.height;
    p.panel_width = options.width != 0 ? options.width : shown_width;
    p.panel_height = options.height != 0 ? options.height : shown_height;
    if (uint64_t{p.panel_width} * p.panel_height > options.largest_pixels) {
        return failure(Reason::panel_too_large, p.panel_width, p.panel_height);
    }
    double used[4];
    fit_picture(options.fit, shown_width, shown_height, &p, used);
    const Status memory = check_plan_memory(options, picture, p);
    if (!ok(memory)) {
        return memory;
    }
    p.place_x = (p.panel_width - p.placed_width) / 2;
    p.place_y = (p.panel_height - p.placed_height) / 2;
    store_region(p.orientation, part, used, p.region);
    for (int i = 0; i < 4; ++i) {
        p.region[i] += crop[i % 2];
    }
    *plan = p;
    return Status{};
}

Status plan_whole_picture(const PrepareOptions& options, const char* held_as, PictureInfo* picture,
                          PreparePlan* plan) {
    // plan_prepare refuses a picture of more than largest_pixels before it looks at what is
    // held, so a product that wraps for sides near 2^32 is never used.
    picture->held_bytes = uint64_t{picture->width} * picture->height * 4;
    picture->held_as = held_as;
    return plan_prepare(options, *picture, plan);
}

uint32_t decode_scale_denominator(const PreparePlan& plan) {
    // Stored pixels per resampled pixel, along each stored axis.
    const bool swap = plan.orientation.swap;
    const double out_w = swap ? plan.placed_height : plan.placed_width;
    const double out_h = swap ? plan.placed_width : plan.placed_height;
    const double per_x = (plan.region[2] - plan.region[0]) / out_w;
    const double per_y = (plan.region[3] - plan.region[1]) / out_h;
    const double least = std::min(per_x, per_y);
    uint32_t denominator = 1;
    while (denominator < 8 && least >= 2.0 * denominator) {
        denominator *= 2;
    }
    return denominator;
}

} // namespace bmp2grey
