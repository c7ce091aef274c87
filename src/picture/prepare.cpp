#include "prepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bmp_picture.h"
#include "composite.h"
#include "dither.h"
#include "dither_red.h"
#include "drawn.h"
#include "place.h"
#include "reduce.h"
#include "resample.h"
#include "srgb.h"
#include "tone.h"

namespace bmp2grey {

namespace {

// Reductions larger than twice this factor first average whole blocks of pixels (reduce.h),
// so a 16000-pixel row costs one addition a pixel before the finer filter runs.
constexpr double kBoxAbove = 2.0;

ToneOptions tone_of(const PrepareOptions& o) {
    ToneOptions tone;
    tone.brightness = o.brightness;
    tone.contrast = o.contrast;
    tone.invert = o.invert;
    return tone;
}

// The panel before the dither as sRGB greys, a byte a pixel: its luminance, where it has colour;
// past `largest_side` pixels a side, the mean of each whole-number box of those greys that
// brings it within (the last row and column of boxes may hold fewer pixels).
void keep_before_dither(const PanelPlane& panel, uint32_t largest_side,
                        std::vector<uint8_t>* before) {
    const uint32_t width = panel.width;
    const bool whole = shown_box(width, panel.height, largest_side) == 1;
    ShownReducer boxes;
    if (whole) {
        before->resize(static_cast<size_t>(width) * panel.height);
    } else {
        boxes = make_shown_reducer(width, panel.height, largest_side, 1);
    }
    std::vector<uint8_t> greys(whole ? 0 : width);
    std::vector<float> luminance(panel.colours == 1 ? 0 : width);
    for (uint32_t y = 0; y < panel.height; ++y) {
        uint8_t* row = whole ? before->data() + static_cast<size_t>(y) * width : greys.data();
        if (panel.colours == 1) {
            linear_to_srgb_bytes(&panel.light[static_cast<size_t>(y) * width], width, row);
        } else {
            const float* v = &panel.light[static_cast<size_t>(y) * width * 3];
            for (uint32_t x = 0; x < width; ++x) {
                luminance[x] = kRedWeight * v[3 * x] + kGreenWeight * v[3 * x + 1] +
                               kBlueWeight * v[3 * x + 2];
            }
            linear_to_srgb_bytes(luminance.data(), width, row);
        }
        if (!whole) {
            add_shown_row(&boxes, y, row);
        }
    }
    if (!whole) {
        *before = std::move(boxes.stored);
    }
}

// A pass that keeps every pixel as it is (a picture kept at its own size, or cropped to it):
// each output one input, `*offset` on from its own place, weighed 1. Copying gives the very
// values the taps would, with none of their work.
bool is_copy(const std::vector<Taps>& taps, uint32_t* offset) {
    *offset = taps.front().first;
    for (size_t j = 0; j < taps.size(); ++j) {
        const Taps& t = taps[j];
        if (t.count != 1 || t.weights[0] != 1.0f || t.first != *offset + j) {
            return false;
        }
    }
    return true;
}

// How the decoded picture becomes the resampled one, still in stored orientation: the box
// reduction first, then the taps across and down over the boxes, and which rows are read.
struct Resampling {
    uint32_t out_w = 0, out_h = 0, colours = 1, channels = 0;
    uint32_t ky = 1;
    BoxReducer reducer;
    std::vector<Taps> across, down;
    uint32_t first_box_row = 0; // rows of boxes before it are skipped
    uint32_t widest = 0;        // the most rows a tap down reads
    uint64_t last_decoded_row = 0;
    uint32_t across_offset = 0, down_offset = 0;
    bool across_copy = false, down_copy = false;
};

Resampling plan_resampling(const PreparePlan& plan, uint32_t decoded_width, uint32_t decoded_height,
                           uint32_t colours) {
    const Orientation& o = plan.orientation;
    const bool alpha = plan.picture.has_alpha;
    Resampling r;
    r.colours = colours;
    r.channels = colours + (alpha ? 1 : 0);
    r.out_w = o.swap ? plan.placed_height : plan.placed_width;
    r.out_h = o.swap ? plan.placed_width : plan.placed_height;
    // The part of the decoded picture the panel's comes from.
    const double fx = static_cast<double>(decoded_width) / plan.picture.width;
    const double fy = static_cast<double>(decoded_height) / plan.picture.height;
    const double rx0 = plan.region[0] * fx, rx1 = plan.region[2] * fx;
    const double ry0 = plan.region[1] * fy, ry1 = plan.region[3] * fy;
    const uint32_t kx =
        std::max<uint32_t>(1, static_cast<uint32_t>((rx1 - rx0) / r.out_w / kBoxAbove));
    r.ky = std::max<uint32_t>(1, static_cast<uint32_t>((ry1 - ry0) / r.out_h / kBoxAbove));
    r.reducer = make_box_reducer(decoded_width, decoded_height, kx, r.ky, alpha, colours);
    r.across = make_taps(rx0 / kx, rx1 / kx, r.out_w, boxes_across(r.reducer));
    r.down = make_taps(ry0 / r.ky, ry1 / r.ky, r.out_h, boxes_down(r.reducer));
    // Rows of boxes before the first tap are skipped, and rows after the last never read.
    r.first_box_row = r.down.front().first;
    uint32_t last_box_row = 0;
    for (const Taps& t : r.down) {
        r.first_box_row = std::min(r.first_box_row, t.first);
        last_box_row = std::max(last_box_row, t.first + t.count - 1);
        r.widest = std::max(r.widest, t.count);
    }
    r.last_decoded_row =
        std::min<uint64_t>(decoded_height - 1, uint64_t{last_box_row + 1} * r.ky - 1);
    r.across_copy = is_copy(r.across, &r.across_offset);
    r.down_copy = is_copy(r.down, &r.down_offset);
    return r;
}

// Where the rows of boxes go on their way to the resampled picture.
struct ResampleRows {
    std::vector<float> box_row;
    RowRing ring;
    std::vector<float> resampled;
    uint32_t next_out_row = 0;
};

// A row of boxes resampled across; kept rows go straight to their place, others wait in the
// ring for the down pass, which makes every output row whose taps it completes.
void resample_box_row(const Resampling& r, uint32_t box, ResampleRows* rows) {
    float* across_out =
        r.down_copy
            ? &rows->resampled[static_cast<size_t>(box - r.down_offset) * rows->ring.row_values]
            : ring_row(&rows->ring, box);
    if (r.across_copy) {
        std::memcpy(across_out, &rows->box_row[static_cast<size_t>(r.across_offset) * r.channels],
                    rows->ring.row_values * sizeof(float));
    } else {
        resample_across(r.across, rows->box_row.data(), r.channels, across_out);
    }
    if (r.down_copy) {
        rows->next_out_row = box - r.down_offset + 1;
        return;
    }
    while (rows->next_out_row < r.out_h &&
           r.down[rows->next_out_row].first + r.down[rows->next_out_row].count - 1 <= box) {
        resample_down(
            r.down[rows->next_out_row], rows->ring,
            &rows->resampled[static_cast<size_t>(rows->next_out_row) * rows->ring.row_values]);
        ++rows->next_out_row;
    }
}

// Every row the panel needs read, matted, reduced and resampled into `*resampled`; with
// `shown`, every row of the picture, those past the panel's read for the picture as shown.
Status read_and_resample(const PreparePlan& plan, uint32_t decoded_width, uint32_t decoded_height,
                         const RowReader& read_row, Resampling* r, std::vector<float>* resampled,
                         ShownPicture* shown) {
    const bool alpha = plan.picture.has_alpha;
    ShownReducer shown_rows;
    if (shown) {
        shown_rows = make_shown_reducer(decoded_width, decoded_height, plan.options.keep_shown);
    }
    const uint64_t last_read_row = shown ? uint64_t{decoded_height} - 1 : r->last_decoded_row;
    std::vector<uint8_t> rgba(static_cast<size_t>(decoded_width) * 4);
    ResampleRows rows;
    rows.box_row.resize(static_cast<size_t>(boxes_across(r->reducer)) * r->channels);
    rows.ring = make_row_ring(r->widest + 1, static_cast<size_t>(r->out_w) * r->channels);
    rows.resampled.resize(static_cast<size_t>(r->out_w) * r->out_h * r->channels);
    for (uint64_t y = 0; y <= last_read_row; ++y) {
        const Status got = read_row(rgba.data());
        if (!ok(got)) {
            return got;
        }
        if (shown) {
            add_shown_row(&shown_rows, static_cast<uint32_t>(y), rgba.data());
        }
        if (y > r->last_decoded_row) {
            continue;
        }
        if (alpha && r->colours == 1) {
            grey_matte_in_colour(rgba.data(), decoded_width, plan.options.background);
        }
        const uint32_t box = static_cast<uint32_t>(y / r->ky);
        if (box >= r->first_box_row &&
            reduce_row(&r->reducer, y, rgba.data(), rows.box_row.data())) {
            resample_box_row(*r, box, &rows);
        }
    }
    if (shown) {
        *shown = finish_shown(shown_rows, orientation_from_exif(plan.picture.exif_orientation));
    }
    *resampled = std::move(rows.resampled);
    return Status{};
}

// How many of the picture's own pixels the placed rectangle shows across (`down` false) or
// down: the part of the stored picture used, turned as shown.
uint32_t own_pixels(const PreparePlan& plan, bool down) {
    const bool stored_x = down == plan.orientation.swap;
    const double extent =
        stored_x ? plan.region[2] - plan.region[0] : plan.region[3] - plan.region[1];
    return static_cast<uint32_t>(std::min(std::ceil(extent), 4294967295.0));
}

// The default: crisp for a drawing, Floyd-Steinberg for a photograph (drawn.h), the drawing
// judged by the picture's own pixels where the fit enlarged it.
Dither chosen_dither(const PreparePlan& plan, const PanelPlane& panel, uint32_t colours) {
    if (plan.options.dither != Dither::automatic) {
        return plan.options.dither;
    }
    if (uint64_t{panel.width} * panel.height > kCrispLargest) {
        return Dither::floyd_steinberg;
    }
    const uint32_t own_w = own_pixels(plan, false), own_h = own_pixels(plan, true);
    const bool drawn =
        colours == 1 ? looks_drawn(panel.light, panel.width, panel.place_x, panel.place_y,
                                   panel.placed_width, panel.placed_height, own_w, own_h)
                     : looks_drawn_in_colour(panel.light, panel.width, panel.place_x, panel.place_y,
                                             panel.placed_width, panel.placed_height, own_w, own_h);
    return drawn ? Dither::crisp : Dither::floyd_steinberg;
}

} // namespace

Status prepare_panel(const PreparePlan& plan, uint32_t decoded_width, uint32_t decoded_height,
                     const RowReader& read_row, std::vector<PanelLevel>* levels,
                     std::vector<uint8_t>* before, ShownPicture* shown) {
    const uint32_t colours = colours_of(plan.options.palette);
    Resampling r = plan_resampling(plan, decoded_width, decoded_height, colours);
    std::vector<float> resampled;
    const Status read =
        read_and_resample(plan, decoded_width, decoded_height, read_row, &r, &resampled, shown);
    if (!ok(read)) {
        return read;
    }
    PanelPlane panel =
        place_on_panel(plan, &resampled, r.out_w, r.out_h, colours, plan.picture.has_alpha);
    resampled = std::vector<float>();
    apply_tone(&panel, tone_of(plan.options));
    composite_over_background(&panel, plan.options.background);
    if (before) {
        keep_before_dither(panel, plan.options.keep_before_side, before);
    }
    const Dither dither = chosen_dither(plan, panel, colours);
    if (colours == 1) {
        dither_panel(panel.light, panel.width, panel.height, dither, plan.options.levels, levels);
    } else {
        dither_grey_red(panel.light, panel.width, panel.height, dither, plan.options.levels,
                        plan.options.red_colour, levels);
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
    RowReader rows = [&](uint8_t* row) {
        std::memcpy(row, rgba + next * row_bytes, row_bytes);
        ++next;
        return Status{};
    };
    panel->width = plan.panel_width;
    panel->height = plan.panel_height;
    return prepare_panel(plan, info.width, info.height, rows, &panel->levels,
                         before_of(options, panel), shown_of(options, panel));
}

Status prepare_bmp(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
    BmpPicture bmp;
    Status status = read_bmp_picture(file, options, &bmp);
    if (!ok(status)) {
        return status;
    }
    PictureInfo info;
    info.width = bmp.width;
    info.height = bmp.height;
    info.has_alpha = bmp.has_alpha;
    info.held_bytes = bmp.pixels.size + bmp.rle_codes.size();
    info.held_as = kBmpRowsHeldAs;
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
    panel->width = plan.panel_width;
    panel->height = plan.panel_height;
    return prepare_panel(plan, bmp.width, bmp.height, rows, &panel->levels,
                         before_of(options, panel), shown_of(options, panel));
}

} // namespace bmp2grey
