// The page's way into the tools: bmp2grey's own run sequence, bmp2grey-prepare's own
// decoders and picture work and the source reader, compiled to WebAssembly and run on files in
// emscripten's in-memory file system, so the page prints, refuses and writes exactly what the
// command line does.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "c_name.h"
#include "choices.h"
#include "compress.h"
#include "decoders.h"
#include "grey_pack.h"
#include "grey_source.h"
#include "grey_source_reader.h"
#include "panel_bmp.h"
#include "picture_unit.h"
#include "platform.h"
#include "prepare.h"
#include "red_plane.h"
#include "run.h"
#include "unit_reader.h"

using namespace bmp2grey;

namespace {

// `count` whole numbers from `low` to `high`, joined by commas, into `out`; false for
// anything else.
bool whole_numbers(const std::string& text, int count, long low, long high, long* out) {
    const char* at = text.c_str();
    for (int i = 0; i < count; ++i) {
        if (i > 0 && *at++ != ',') {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        out[i] = std::strtol(at, &end, 10);
        if (end == at || errno != 0 || out[i] < low || out[i] > high) {
            return false;
        }
        at = end;
    }
    return *at == '\0';
}

bool yes_or_no(const std::string& text, bool* out) {
    *out = text == "true";
    return text == "true" || text == "false";
}

// The most a side, and a crop's numbers, may be: what --size and --crop take.
constexpr long kLargestNumber = long{1} << 28;

// The fields of the page's settings that are choices, each an option of choices.txt taking
// one of its words.
bool set_choice(const std::string& name, const std::string& word, PrepareOptions* options) {
    int value = 0;
    if (!choice_value(name, word, &value)) {
        return false;
    }
    if (name == "fit") {
        options->fit = static_cast<Fit>(value);
    } else if (name == "background") {
        options->background = static_cast<uint8_t>(value);
    } else if (name == "rotate") {
        options->rotate = value;
    } else if (name == "dither") {
        options->dither = static_cast<Dither>(value);
    } else if (name == "palette") {
        options->palette = static_cast<Palette>(value);
    } else {
        return false;
    }
    return true;
}

// The fields that are numbers, or lists of them.
bool set_numbers(const std::string& name, const std::string& text, PrepareOptions* options) {
    long n[4] = {0, 0, 0, 0};
    if (name == "width" || name == "height") {
        if (!whole_numbers(text, 1, 0, kLargestNumber, n)) {
            return false;
        }
        (name == "width" ? options->width : options->height) = static_cast<uint32_t>(n[0]);
    } else if (name == "brightness" || name == "contrast") {
        if (!whole_numbers(text, 1, -100, 100, n)) {
            return false;
        }
        (name == "brightness" ? options->brightness : options->contrast) = static_cast<int>(n[0]);
    } else if (name == "levels" || name == "redColour") {
        if (!whole_numbers(text, 3, 0, 255, n)) {
            return false;
        }
        uint8_t* into = name == "levels" ? options->levels : options->red_colour;
        for (int i = 0; i < 3; ++i) {
            into[i] = static_cast<uint8_t>(n[i]);
        }
    } else if (name == "maxMemory") {
        // In MiB; 0, the default allowance.
        if (!whole_numbers(text, 1, 0, long{1} << 20, n)) {
            return false;
        }
        options->max_memory = static_cast<uint64_t>(n[0]) << 20;
    } else if (name == "crop") {
        // x, y, width and height, as --crop takes them; a width or height of 0, none.
        if (!whole_numbers(text, 4, 0, kLargestNumber, n)) {
            return false;
        }
        const bool cropped = n[2] > 0 && n[3] > 0;
        for (int i = 0; i < 4; ++i) {
            options->crop[i] = cropped ? static_cast<uint32_t>(n[i]) : 0;
        }
    } else {
        return false;
    }
    return true;
}

// One field of the page's settings, `name` and its value as text, into `options`.
bool set_field(const std::string& name, const std::string& text, PrepareOptions* options) {
    if (name == "flip" || name == "mirror" || name == "invert") {
        bool* into = name == "flip"     ? &options->flip
                     : name == "mirror" ? &options->mirror
                                        : &options->invert;
        return yes_or_no(text, into);
    }
    return set_choice(name, text, options) || set_numbers(name, text, options);
}

// The page's settings, one "name=value" a line (the fields of its settings record, the
// choices by their words in choices.txt), into `options`; a field left out keeps
// bmp2grey-prepare's default. False, with the line it cannot take in `wrong`, for a name that
// is none of the fields or a value the field does not take: the page and the engine out of step.
bool options_from(const char* text, PrepareOptions* options, std::string* wrong) {
    const char* line = text;
    while (*line != '\0') {
        const char* end = std::strchr(line, '\n');
        const std::string field = end ? std::string(line, end) : std::string(line);
        line = end ? end + 1 : line + field.size();
        if (field.empty()) {
            continue;
        }
        const size_t equals = field.find('=');
        if (equals == std::string::npos ||
            !set_field(field.substr(0, equals), field.substr(equals + 1), options)) {
            *wrong = field;
            return false;
        }
    }
    return true;
}

bool write_text(const char* path, const std::string& text) {
    FileHandle out(std::fopen(path, "wb"));
    return out && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
}

// The panel before the dither of the last picture prepared, one grey a pixel, until the page
// takes it (web_take_before).
struct BeforeDither {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> greys;
};
BeforeDither last_before;
// The most pixels a side of it: the page shows it under the preview at the preview's size,
// and a full 8192 x 8192 copy would be 64 MiB more at the engine's largest, for a reference.
constexpr uint32_t kBeforeSide = 2048;

// The picture as a viewer shows it, small, of the last picture prepared while the page asked
// for it (web_keep_shown), until the page takes it (web_take_shown).
ShownPicture last_shown;
uint32_t keep_shown_side = 0;

// The planes web_preview read from a picture, or web_prepare made of the panel it wrote there,
// kept for the web_preview and web_unit that follow on the same picture, so a big picture is
// read and coded at most once; taken (and so forgotten) by them.
struct ReadPlanes {
    std::string path;
    GreyPlane plane;
    RedPlane red;
};
ReadPlanes& last_planes() {
    static ReadPlanes planes;
    return planes;
}
// Whether the planes kept are those web_prepare made, for the web_convert that comes next.
bool planes_just_prepared = false;

// The planes the converter codes from the BMP write_panel_bmp writes of `levels`, made from
// the levels themselves: each level's pixel is the one that writer stores (panel_grey, or
// kPanelRed), coded by the converter's own packer and red rule, so the same bytes without
// reading a big panel's BMP (192 MiB for 8192 x 8192) back from the disk.
void planes_of_levels(uint32_t width, uint32_t height, const std::vector<PanelLevel>& levels,
                      GreyPlane* plane, RedPlane* red) {
    const GreyPacker pack = grey_packer();
    uint8_t bits[4] = {};
    bool marks[4] = {};
    for (int level = 0; level < 4; ++level) {
        const auto as = static_cast<PanelLevel>(level);
        const uint8_t r = as == PanelLevel::red ? kPanelRed[0] : panel_grey(as);
        const uint8_t g = as == PanelLevel::red ? kPanelRed[1] : panel_grey(as);
        const uint8_t b = as == PanelLevel::red ? kPanelRed[2] : panel_grey(as);
        const uint8_t bgr[3] = {b, g, r};
        uint8_t packed = 0;
        pack(bgr, 1, &packed);
        bits[level] = static_cast<uint8_t>(packed >> 6);
        marks[level] = is_strong_red(r, g, b);
    }
    plane->width = static_cast<int32_t>(width);
    plane->height = static_cast<int32_t>(height);
    plane->row_bytes = static_cast<int32_t>((uint64_t{width} + 3) / 4);
    plane->bytes.assign(static_cast<size_t>(plane->row_bytes) * height, 0);
    red->width = width;
    red->height = height;
    red->row_bytes = static_cast<uint32_t>((uint64_t{width} + 7) / 8);
    red->bytes.assign(static_cast<size_t>(red->row_bytes) * height, 0);
    // Four pixels a byte, each level's bits put in place by a table for its place in the byte;
    // the red plane only where a level the red rule marks is there at all.
    uint8_t placed[4][4] = {};
    for (int level = 0; level < 4; ++level) {
        for (int k = 0; k < 4; ++k) {
            placed[k][level] = static_cast<uint8_t>(bits[level] << (6 - 2 * k));
        }
    }
    const auto level_of = [](PanelLevel level) { return static_cast<unsigned>(level) & 3; };
    unsigned seen = 0; // a bit for each level met
    for (uint32_t y = 0; y < height; ++y) {
        const PanelLevel* line = levels.data() + static_cast<size_t>(y) * width;
        uint8_t* grey_row = plane->bytes.data() + static_cast<size_t>(y) * plane->row_bytes;
        uint32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const unsigned a = level_of(line[x]), b = level_of(line[x + 1]);
            const unsigned c = level_of(line[x + 2]), d = level_of(line[x + 3]);
            grey_row[x / 4] = static_cast<uint8_t>(placed[0][a] | placed[1][b] | placed[2][c] | placed[3][d]);
            seen |= (1u << a) | (1u << b) | (1u << c) | (1u << d);
        }
        for (; x < width; ++x) {
            grey_row[x / 4] |= placed[x % 4][level_of(line[x])];
            seen |= 1u << level_of(line[x]);
        }
    }
    bool any_marked = false;
    for (unsigned level = 0; level < 4; ++level) {
        any_marked = any_marked || (marks[level] && (seen >> level & 1u) != 0);
    }
    if (!any_marked) {
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const PanelLevel* line = levels.data() + static_cast<size_t>(y) * width;
        uint8_t* red_row = red->bytes.data() + static_cast<size_t>(y) * red->row_bytes;
        for (uint32_t x = 0; x < width; ++x) {
            if (marks[level_of(line[x])]) {
                red_row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
}

// The prepared panel written as bmp2grey-prepare writes it, or the reason into `reason_path`.
int finish_prepare(const Status& prepared, PreparedPanel* panel, const char* output,
                   const char* reason_path) {
    // The panel before the dither, for the page's before/after view.
    last_before = BeforeDither{};
    last_shown = ok(prepared) ? std::move(panel->shown) : ShownPicture{};
    if (ok(prepared) && !panel->before.empty()) {
        // Made a whole fraction of the panel's size, where it is bigger than the page shows.
        const uint32_t box = shown_box(panel->width, panel->height, kBeforeSide);
        last_before.width = (panel->width + box - 1) / box;
        last_before.height = (panel->height + box - 1) / box;
        last_before.greys = std::move(panel->before);
    }
    // The reason is the first failure's: the preparing, or else the write.
    Status outcome = prepared;
    if (ok(prepared)) {
        errno = 0;
        FileHandle out(std::fopen(output, "wb"));
        // The in-memory file given its whole size at once, then cut to what was written: grown
        // a write at a time it would be copied over and over (a big panel's BMP is 200 MB).
        const uint64_t row_bytes = (uint64_t{panel->width} * 3 + 3) / 4 * 4;
        if (out &&
            ftruncate(fileno(out.get()), static_cast<off_t>(54 + row_bytes * panel->height)) != 0) {
            out.reset();
        }
        outcome = out ? write_panel_bmp(out.get(), panel->width, panel->height, panel->levels)
                      : errno_failure(Reason::output_open_failed);
        if (out && ok(outcome) &&
            (std::fflush(out.get()) != 0 ||
             ftruncate(fileno(out.get()), static_cast<off_t>(std::ftell(out.get()))) != 0)) {
            outcome = errno_failure(Reason::output_write_failed);
        }
        if (out) {
            outcome = close_output(std::move(out), outcome);
        }
        if (ok(outcome)) {
            ReadPlanes made{output, GreyPlane{}, RedPlane{}};
            planes_of_levels(panel->width, panel->height, panel->levels, &made.plane, &made.red);
            last_planes() = std::move(made);
            planes_just_prepared = true;
            return 0;
        }
    }
    FileHandle reason(std::fopen(reason_path, "w"));
    if (reason) {
        std::fputs(status_text(outcome).c_str(), reason.get());
    }
    return 1;
}

// The panel's look of `plane` into `rgba` (greys 255, 128, 0), and pure red where the red
// bits (a bit a pixel, `red_row_bytes` a row; none when empty) are set.
void paint(const GreyPlane& plane, const std::vector<uint8_t>& red, uint32_t red_row_bytes,
           uint8_t* rgba) {
    // Each plane byte is four pixels: their RGBA worked out once for all 256 bytes, so a row
    // is a copy a byte.
    static const auto kQuads = [] {
        std::array<std::array<uint8_t, 16>, 256> quads{};
        for (int byte = 0; byte < 256; ++byte) {
            for (int k = 0; k < 4; ++k) {
                const uint8_t grey =
                    preview_grey(code_from_bits(static_cast<uint8_t>((byte >> (6 - 2 * k)) & 3)));
                quads[byte][4 * k] = quads[byte][4 * k + 1] = quads[byte][4 * k + 2] = grey;
                quads[byte][4 * k + 3] = 255;
            }
        }
        return quads;
    }();
    const size_t width = static_cast<size_t>(plane.width);
    for (int32_t y = 0; y < plane.height; ++y) {
        const uint8_t* bytes = &plane.bytes[static_cast<size_t>(y) * plane.row_bytes];
        uint8_t* row = rgba + 4 * width * static_cast<size_t>(y);
        const size_t whole = width / 4;
        for (size_t b = 0; b < whole; ++b) {
            std::memcpy(row + 16 * b, kQuads[bytes[b]].data(), 16);
        }
        if (width % 4 != 0) {
            std::memcpy(row + 16 * whole, kQuads[bytes[whole]].data(), 4 * (width % 4));
        }
        if (red.empty()) {
            continue;
        }
        const uint8_t* marks = &red[static_cast<size_t>(y) * red_row_bytes];
        for (size_t x = 0; x < width; ++x) {
            if ((marks[x / 8] >> (7 - x % 8)) & 1) {
                uint8_t* px = row + 4 * x;
                px[0] = 255;
                px[1] = px[2] = 0;
            }
        }
    }
}

// The panel's look of `plane` a `step`-th of its size each way, into `rgba` (`across` x `down`
// pixels): each pixel the one at the middle of its step x step box, as a browser shows a
// pixelated canvas at that fraction of its size, so no level appears that the panel lacks.
void paint_sampled(const GreyPlane& plane, const std::vector<uint8_t>& red, uint32_t red_row_bytes,
                   uint32_t step, uint32_t across, uint32_t down, uint8_t* rgba) {
    const uint32_t width = static_cast<uint32_t>(plane.width);
    const uint32_t height = static_cast<uint32_t>(plane.height);
    for (uint32_t j = 0; j < down; ++j) {
        const uint32_t y = std::min(height - 1, j * step + step / 2);
        const uint8_t* bytes = &plane.bytes[static_cast<size_t>(y) * plane.row_bytes];
        const uint8_t* marks = red.empty() ? nullptr : &red[static_cast<size_t>(y) * red_row_bytes];
        uint8_t* row = rgba + uint64_t{4} * across * j;
        for (uint32_t i = 0; i < across; ++i) {
            const uint32_t x = std::min(width - 1, i * step + step / 2);
            uint8_t* px = row + 4 * i;
            if (marks && ((marks[x / 8] >> (7 - x % 8)) & 1)) {
                px[0] = 255;
                px[1] = px[2] = 0;
            } else {
                const uint8_t bits = static_cast<uint8_t>((bytes[x / 4] >> (6 - 2 * (x % 4))) & 3);
                px[0] = px[1] = px[2] = preview_grey(code_from_bits(bits));
            }
            px[3] = 255;
        }
    }
}

Status load_planes(const char* path, RedPlane* red, GreyPlane* plane) {
    ReadPlanes& kept = last_planes();
    if (!kept.path.empty() && kept.path == path) {
        *plane = std::move(kept.plane);
        *red = std::move(kept.red);
        kept = ReadPlanes();
        return Status{};
    }
    kept = ReadPlanes();
    return load_red_plane(path, red, plane);
}

} // namespace

extern "C" {

// Runs `bmp2grey INPUT OUTPUT` in the current folder, with the console going to
// `console_path` and the reason line to `reason_path`. Returns the exit status.
EMSCRIPTEN_KEEPALIVE int web_convert(const char* input, const char* output,
                                     const char* console_path, const char* reason_path) {
    if (!std::freopen(console_path, "w", stdout) || !std::freopen(reason_path, "w", stderr)) {
        return -1;
    }
    // Planes kept are for this BMP only where web_prepare has just written it: any other
    // file of the name (a BMP given under it, after a job that ended before its preview) is
    // read again.
    if (!planes_just_prepared || last_planes().path != input) {
        last_planes() = ReadPlanes();
    }
    planes_just_prepared = false;
    std::string program = "bmp2grey", input_name = input, output_name = output;
    char* argv[] = {program.data(), input_name.data(), output_name.data(), nullptr};
    const int status = run_bmp2grey(3, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// bmp2grey-prepare on a picture in the file system (PNG, JPEG, BMP of any layout, WebP or GIF:
// its own decoders, so the page's bytes are the command line's), with the page's settings
// `settings`, one "name=value" a line (options_from). 0, or 1 with the reason in `reason_path`.
EMSCRIPTEN_KEEPALIVE int web_prepare(const char* input, const char* output, const char* settings,
                                     const char* reason_path) {
    PrepareOptions options;
    std::string wrong;
    if (!options_from(settings, &options, &wrong)) {
        write_text(reason_path, "the page's setting '" + wrong + "' is none the engine takes");
        return 1;
    }
    last_planes() = ReadPlanes();
    planes_just_prepared = false;
    options.keep_before = true;
    options.keep_before_side = kBeforeSide;
    options.keep_shown = keep_shown_side;
    errno = 0;
    FileHandle in(std::fopen(input, "rb"));
    PreparedPanel panel;
    const Status prepared = in ? prepare_picture_file(in.get(), options, &panel)
                               : errno_failure(Reason::input_open_failed);
    in.reset();
    return finish_prepare(prepared, &panel, output, reason_path);
}

// Whether the next pictures prepared hand out the picture as a viewer shows it, at most
// `largest_side` pixels a side (0: not): the page asks for a big picture's, which the browser
// would decode a second time, whole, to show.
EMSCRIPTEN_KEEPALIVE void web_keep_shown(int32_t largest_side) {
    keep_shown_side = largest_side > 0 ? static_cast<uint32_t>(largest_side) : 0;
}

// The picture just prepared as a viewer shows it (web_keep_shown), RGBA, in a block the caller
// releases with free(), with its size and the size of the picture it shows, upright; null when
// there is none. Given once.
EMSCRIPTEN_KEEPALIVE uint8_t* web_take_shown(int32_t* sizes) {
    ShownPicture shown = std::move(last_shown);
    last_shown = ShownPicture{};
    if (shown.rgba.empty()) {
        return nullptr;
    }
    auto* rgba = static_cast<uint8_t*>(std::malloc(shown.rgba.size()));
    if (!rgba) {
        return nullptr;
    }
    std::memcpy(rgba, shown.rgba.data(), shown.rgba.size());
    sizes[0] = static_cast<int32_t>(shown.width);
    sizes[1] = static_cast<int32_t>(shown.height);
    sizes[2] = static_cast<int32_t>(shown.upright_width);
    sizes[3] = static_cast<int32_t>(shown.upright_height);
    return rgba;
}

// The panel before the dither of the picture just prepared as RGBA (its greys, opaque), in a
// block the caller releases with free(), with its width and height; null when there is none.
// A panel wider or taller than kBeforeSide comes as the mean of each whole-number box that
// brings it within (made so while preparing). Given once: the engine holds it no longer.
EMSCRIPTEN_KEEPALIVE uint8_t* web_take_before(int32_t* width, int32_t* height) {
    BeforeDither before = std::move(last_before);
    last_before = BeforeDither{};
    if (before.greys.empty()) {
        return nullptr;
    }
    auto* rgba = static_cast<uint8_t*>(std::malloc(before.greys.size() * 4));
    if (!rgba) {
        return nullptr;
    }
    for (size_t i = 0; i < before.greys.size(); ++i) {
        rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = before.greys[i];
        rgba[4 * i + 3] = 255;
    }
    *width = static_cast<int32_t>(before.width);
    *height = static_cast<int32_t>(before.height);
    return rgba;
}

// The header and data unit for `name` (bmp2grey-unit's, plain or compressed) of the source
// the converter wrote from `picture` (the name its comments give), both planes taken from that
// picture, the 24-bit BMP at `picture_path`, as the converter codes them; the red plane where
// `red` is not 0. What bmp2grey-unit would say (a plane kept plain) goes to `note_path`.
EMSCRIPTEN_KEEPALIVE int web_unit(const char* name, const char* picture, const char* picture_path,
                                  int32_t compress, int32_t red, const char* header_path,
                                  const char* unit_path, const char* note_path) {
    // The very plane the source holds, without reading its text back.
    GreyPlane plane;
    RedPlane red_plane;
    if (!ok(load_planes(picture_path, &red_plane, &plane))) {
        return 1;
    }
    UnitRequest request;
    request.name = name;
    request.picture = picture;
    request.header_name = std::string(name) + ".h";
    request.converted_name = std::string(name) + "_grey.c";
    // 1 compressed, 2 compressed adapting in the command line's default RAM.
    request.compress = compress != 0;
    request.adaptive_ram = compress == 2 ? kDefaultAdaptingStateBytes : 0;
    const UnitTexts texts = unit_texts(request, plane, red != 0 ? &red_plane : nullptr);
    return write_text(header_path, texts.header) && write_text(unit_path, texts.unit) &&
                   write_text(note_path, texts.note)
               ? 0
               : 1;
}

// The C name the build gives a picture: from its file name `text` (`from_file_name` 1), or
// from a name the user typed, kept when it is usable. Written to `out_path`.
EMSCRIPTEN_KEEPALIVE int web_c_name(const char* text, int32_t from_file_name,
                                    const char* out_path) {
    const std::string given = text;
    const std::string name = from_file_name != 0             ? c_name_for_picture(given)
                             : c_name_problem(given).empty() ? given
                                                             : c_name_from_text(given);
    return write_text(out_path, name) ? 0 : 1;
}

// The preview of the panel the converter made of the 24-bit BMP at `picture_path`, as RGBA
// (greys 255, 128, 0), rows from the top, in a block the caller releases with free(), with its
// width and height and the size the block holds it at (`shown_width` x `shown_height`); null
// when the BMP cannot be read or is refused. A panel wider or taller than `largest_side` (0:
// no bound) comes a whole-number fraction of its size each way that brings it within, every
// pixel the panel's own (paint_sampled): a page shows an 8192 x 8192 panel at a fraction of
// its size, and its full RGBA would be a quarter of a gigabyte. The grey plane is the one the
// converter codes from the BMP (and writes into its source), so no text is read back; for the
// BMP web_prepare has just written, made from the panel's levels by the same rule, so the BMP
// is not read either (planes_of_levels). With `red` not 0, its red plane is drawn pure red, as
// the panel shows it.
EMSCRIPTEN_KEEPALIVE uint8_t* web_preview(const char* picture_path, int32_t red_plane,
                                          int32_t largest_side, int32_t* width, int32_t* height,
                                          int32_t* shown_width, int32_t* shown_height) {
    GreyPlane plane;
    RedPlane red;
    if (!ok(load_planes(picture_path, &red, &plane))) {
        return nullptr;
    }
    const uint32_t step =
        shown_box(static_cast<uint32_t>(plane.width), static_cast<uint32_t>(plane.height),
                  largest_side > 0 ? static_cast<uint32_t>(largest_side) : 0);
    const uint32_t across = (static_cast<uint32_t>(plane.width) + step - 1) / step;
    const uint32_t down = (static_cast<uint32_t>(plane.height) + step - 1) / step;
    const uint64_t pixels = uint64_t{across} * down;
    auto* rgba = static_cast<uint8_t*>(std::malloc(pixels ? 4 * pixels : 1));
    if (!rgba) {
        return nullptr;
    }
    static const std::vector<uint8_t> kNoRed;
    const std::vector<uint8_t>& marks = red_plane != 0 ? red.bytes : kNoRed;
    if (step == 1) {
        paint(plane, marks, red.row_bytes, rgba);
    } else {
        paint_sampled(plane, marks, red.row_bytes, step, across, down, rgba);
    }
    *width = plane.width;
    *height = plane.height;
    *shown_width = static_cast<int32_t>(across);
    *shown_height = static_cast<int32_t>(down);
    last_planes() = ReadPlanes{picture_path, std::move(plane), std::move(red)};
    return rgba;
}

// A picture read back from a file the build ways write (NAME_grey.c, NAME.c plain or
// compressed, or NAME.h with NAME.c beside it), as bmp2grey-preview reads it: RGBA as
// web_preview gives it, red where the unit holds a red plane; null with the reason in
// `reason_path`, naming the file it is about (the one given, or one it needs beside it).
EMSCRIPTEN_KEEPALIVE uint8_t* web_read_back(const char* path, int32_t* width, int32_t* height,
                                            const char* reason_path) {
    GreyPlane plane;
    RedBits red;
    PathString about;
    Status read = failure(Reason::out_of_memory);
    try {
        read = load_picture_file(path, &plane, &red, &about);
    } catch (const std::bad_alloc&) {
        about = path;
    }
    const size_t pixels = static_cast<size_t>(plane.width) * plane.height;
    auto* rgba = ok(read) ? static_cast<uint8_t*>(std::malloc(pixels ? 4 * pixels : 1)) : nullptr;
    if (!rgba) {
        FileHandle reason(std::fopen(reason_path, "w"));
        if (reason) {
            const std::string text =
                about + ": " + status_text(ok(read) ? failure(Reason::out_of_memory) : read);
            std::fputs(text.c_str(), reason.get());
        }
        return nullptr;
    }
    paint(plane, red.bytes, red.row_bytes, rgba);
    *width = plane.width;
    *height = plane.height;
    return rgba;
}

} // extern "C"
