#include "prepare.h"

#include <algorithm>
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

} // namespace

Status prepare_panel(const PreparePlan& plan, uint32_t decoded_width, uint32_t decoded_height,
                     const RowReader& read_row, std::vector<PanelLevel>* levels,
                     std::vector<uint8_t>* before, ShownPicture* shown) {
    const Orientation& o = plan.orientation;
    const bool alpha = plan.picture.has_alpha;
    const uint32_t colours = colours_of(plan.options.palette);
    const uint32_t channels = colours + (alpha ? 1 : 0);

    // The resampled picture, still in stored orientation, and the part of the decoded one it
    // comes from.
    const uint32_t out_w = o.swap ? plan.placed_height : plan.placed_width;
    const uint32_t out_h = o.swap ? plan.placed_width : plan.placed_height;
    const double fx = static_cast<double>(decoded_width) / plan.picture.width;
    const double fy = static_cast<double>(decoded_height) / plan.picture.height;
    const double rx0 = plan.region[0] * fx, rx1 = plan.region[2] * fx;
    const double ry0 = plan.region[1] * fy, ry1 = plan.region[3] * fy;

    const uint32_t kx =
        std::max<uint32_t>(1, static_cast<uint32_t>((rx1 - rx0) / out_w / kBoxAbove));
    const uint32_t ky =
        std::max<uint32_t>(1, static_cast<uint32_t>((ry1 - ry0) / out_h / kBoxAbove));
    BoxReducer reducer = make_box_reducer(decoded_width, decoded_height, kx, ky, alpha, colours);
    const std::vector<Taps> across = make_taps(rx0 / kx, rx1 / kx, out_w, boxes_across(reducer));
    const std::vector<Taps> down = make_taps(ry0 / ky, ry1 / ky, out_h, boxes_down(reducer));

    // Rows of boxes before the first tap are skipped, and rows after the last never read.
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

    // The picture as shown is made of every row: those past the last the panel needs are read
    // for it alone.
    ShownReducer shown_rows;
    if (shown) {
        shown_rows = make_shown_reducer(decoded_width, decoded_height, plan.options.keep_shown);
    }
    const uint64_t last_read_row = shown ? uint64_t{decoded_height} - 1 : last_decoded_row;
    std::vector<uint8_t> rgba(static_cast<size_t>(decoded_width) * 4);
    std::vector<float> box_row(static_cast<size_t>(boxes_across(reducer)) * channels);
    RowRing ring = make_row_ring(widest + 1, static_cast<size_t>(out_w) * channels);
    std::vector<float> resampled(static_cast<size_t>(out_w) * out_h * channels);
    uint32_t across_offset = 0, down_offset = 0;
    const bool across_copy = is_copy(across, &across_offset);
    const bool down_copy = is_copy(down, &down_offset);
    uint32_t next_out_row = 0;
    for (uint64_t y = 0; y <= last_read_row; ++y) {
        const Status got = read_row(rgba.data());
        if (!ok(got)) {
            return got;
        }
        if (shown) {
            add_shown_row(&shown_rows, static_cast<uint32_t>(y), rgba.data());
        }
        if (y > last_decoded_row) {
            continue;
        }
        if (alpha && colours == 1) {
            grey_matte_in_colour(rgba.data(), decoded_width, plan.options.background);
        }
        const uint32_t box = static_cast<uint32_t>(y / ky);
        if (box < first_box_row || !reduce_row(&reducer, y, rgba.data(), box_row.data())) {
            continue;
        }
        // Kept rows go straight to their place; others wait in the ring for the down pass.
        float* across_out =
            down_copy ? &resampled[static_cast<size_t>(box - down_offset) * ring.row_values]
                      : ring_row(&ring, box);
        if (across_copy) {
            std::memcpy(across_out, &box_row[static_cast<size_t>(across_offset) * channels],
                        ring.row_values * sizeof(float));
        } else {
            resample_across(across, box_row.data(), channels, across_out);
        }
        if (down_copy) {
            next_out_row = box - down_offset + 1;
            continue;
        }
        while (next_out_row < out_h &&
               down[next_out_row].first + down[next_out_row].count - 1 <= box) {
            resample_down(down[next_out_row], ring,
                          &resampled[static_cast<size_t>(next_out_row) * ring.row_values]);
            ++next_out_row;
        }
    }

    if (shown) {
        *shown = finish_shown(shown_rows, orientation_from_exif(plan.picture.exif_orientation));
        shown_rows = ShownReducer();
    }
    PanelPlane panel = place_on_panel(plan, &resampled, out_w, out_h, colours, alpha);
    resampled = std::vector<float>();
    apply_tone(&panel, tone_of(plan.options));
    composite_over_background(&panel, plan.options.background);
    if (before) {
        keep_before_dither(panel, plan.options.keep_before_side, before);
    }
    // The default: crisp for a drawing, Floyd-Steinberg for a photograph (drawn.h).
    Dither dither = plan.options.dither;
    if (dither == Dither::automatic) {
        dither = colours == 1 && uint64_t{panel.width} * panel.height <= kCrispLargest &&
                         looks_drawn(panel.light, panel.width, panel.place_x, panel.place_y,
                                     panel.placed_width, panel.placed_height)
                     ? Dither::crisp
                     : Dither::floyd_steinberg;
    }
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
