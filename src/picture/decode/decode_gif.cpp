// GIF through giflib: the first frame, on the picture's canvas, where the build has it.
#include <memory>
#include <string>
#include <vector>

#include "decoders.h"

#ifdef BMP2GREY_HAVE_GIF
#include <gif_lib.h>
#endif

namespace bmp2grey {

#ifdef BMP2GREY_HAVE_GIF
namespace {

int read_from_file(GifFileType* gif, GifByteType* bytes, int length) {
    return static_cast<int>(
        std::fread(bytes, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// An extension record: a graphic control block names the transparent index, if any.
Status read_extension(GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* data = nullptr;
    if (DGifGetExtension(gif, &code, &data) == GIF_ERROR) {
        return damaged("giflib", GifErrorString(gif->Error));
    }
    while (data) {
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE &&
            DGifExtensionToGCB(data[0], data + 1, &control) == GIF_OK) {
            *transparent = control.TransparentColor;
        }
        if (DGifGetExtensionNext(gif, &data) == GIF_ERROR) {
            return damaged("giflib", GifErrorString(gif->Error));
        }
    }
    return Status{};
}

// A frame's LZW data, decoded here from the blocks giflib hands over rather than by giflib,
// which takes a code its table does not hold yet from whatever that entry's memory holds and
// so draws a damaged frame as garbled pixels: such a code refuses the frame. The codes are
// read from the lowest bit up; a clear code empties the table, and a full table (4096 codes)
// takes no more entries until one comes.
struct LzwFrame {
    static constexpr int kMostCodes = 4096;
    GifFileType* gif = nullptr;
    GifByteType* block = nullptr; // the sub-block being read, its length first
    int block_at = 0;             // its next byte
    uint32_t bits = 0;            // bits read and not yet used, the lowest first
    int bit_count = 0;
    int min_size = 0, size = 0, clear = 0, end = 0, next = 0;
    int previous = -1; // the last code, -1 after a clear
    uint16_t prefix[kMostCodes] = {};
    uint8_t suffix[kMostCodes] = {};
    uint8_t first[kMostCodes] = {}; // each entry's first index
    uint8_t stack[kMostCodes + 1] = {};
    int stacked = 0; // indices of the last code not yet handed out, the next on top
};

Status lzw_damaged(const char* words) {
    Status status = failure(Reason::input_damaged);
    status.message = std::string("GIF: ") + words;
    return status;
}

void clear_table(LzwFrame* f) {
    f->size = f->min_size + 1;
    f->next = f->end + 1;
    f->previous = -1;
}

// giflib reads the frame's minimum code size; the frame's first block comes with it.
Status start_lzw(GifFileType* gif, LzwFrame* f) {
    f->gif = gif;
    if (DGifGetCode(gif, &f->min_size, &f->block) == GIF_ERROR) {
        return damaged("giflib", GifErrorString(gif->Error));
    }
    if (f->min_size < 1 || f->min_size > 8) {
        return lzw_damaged("its LZW minimum code size is not 1 to 8");
    }
    f->clear = 1 << f->min_size;
    f->end = f->clear + 1;
    for (int c = 0; c < f->clear; ++c) {
        f->first[c] = static_cast<uint8_t>(c);
    }
    f->block_at = 1;
    clear_table(f);
    return Status{};
}

Status read_code(LzwFrame* f, int* code) {
    while (f->bit_count < f->size) {
        while (f->block && f->block_at > f->block[0]) {
            if (DGifGetCodeNext(f->gif, &f->block) == GIF_ERROR) {
                return damaged("giflib", GifErrorString(f->gif->Error));
            }
            f->block_at = 1;
        }
        if (!f->block) {
            return lzw_damaged("its LZW data ends before the frame's pixels do");
        }
        f->bits |= uint32_t{f->block[f->block_at++]} << f->bit_count;
        f->bit_count += 8;
    }
    *code = static_cast<int>(f->bits & ((1u << f->size) - 1));
    f->bits >>= f->size;
    f->bit_count -= f->size;
    return Status{};
}

// The indices of `code`'s entry stacked, the first on top; an entry added for the code that
// went before, as the format adds one for each code but the first after a clear.
Status expand_code(LzwFrame* f, int code) {
    if (f->previous < 0) {
        if (code >= f->clear) {
            return lzw_damaged("its LZW data names a code its table does not hold yet");
        }
        f->stack[f->stacked++] = static_cast<uint8_t>(code);
        f->previous = code;
        return Status{};
    }
    // The code just past the table's last entry is the one it is adding: the last code's
    // indices and their own first.
    if (code > f->next || (code == f->next && f->next == LzwFrame::kMostCodes)) {
        return lzw_damaged("its LZW data names a code its table does not hold yet");
    }
    const bool adding_now = code == f->next;
    int entry = adding_now ? f->previous : code;
    const uint8_t head = f->first[entry];
    if (adding_now) {
        f->stack[f->stacked++] = head;
    }
    while (entry > f->end) {
        f->stack[f->stacked++] = f->suffix[entry];
        entry = f->prefix[entry];
    }
    f->stack[f->stacked++] = static_cast<uint8_t>(entry);
    if (f->next < LzwFrame::kMostCodes) {
        f->prefix[f->next] = static_cast<uint16_t>(f->previous);
        f->suffix[f->next] = head;
        f->first[f->next] = f->first[f->previous];
        ++f->next;
        if (f->next == (1 << f->size) && f->size < 12) {
            ++f->size;
        }
    }
    f->previous = code;
    return Status{};
}

// The frame's next `count` indices, in the order the file holds them.
Status read_indices(LzwFrame* f, GifPixelType* out, int count) {
    for (int i = 0; i < count;) {
        if (f->stacked > 0) {
            out[i++] = f->stack[--f->stacked];
            continue;
        }
        int code = 0;
        Status status = read_code(f, &code);
        if (ok(status) && code == f->clear) {
            clear_table(f);
            continue;
        }
        if (ok(status) && code == f->end) {
            return lzw_damaged("its LZW data ends before the frame's pixels do");
        }
        if (ok(status)) {
            status = expand_code(f, code);
        }
        if (!ok(status)) {
            return status;
        }
    }
    return Status{};
}

// One row of the frame, `y` on the canvas, drawn where it lies; what falls outside, and the
// transparent index, leave the canvas as is.
void draw_row(const GifFileType* gif, const ColorMapObject* map, int transparent, int y,
              const GifPixelType* line, uint32_t width, uint8_t* rgba) {
    const GifImageDesc& d = gif->Image;
    for (int i = 0; i < d.Width; ++i) {
        const int x = d.Left + i;
        if (x < 0 || y < 0 || x >= gif->SWidth || y >= gif->SHeight || line[i] == transparent ||
            line[i] >= map->ColorCount) {
            continue;
        }
        uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        px[0] = map->Colors[line[i]].Red;
        px[1] = map->Colors[line[i]].Green;
        px[2] = map->Colors[line[i]].Blue;
        px[3] = 255;
    }
}

// The frame whose descriptor was just read, drawn on the canvas (`rgba`, width x height).
Status draw_frame(GifFileType* gif, int transparent, uint32_t width, uint8_t* rgba) {
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0) {
        return damaged("giflib", "a frame without colours");
    }
    auto lzw = std::make_unique<LzwFrame>();
    Status status = start_lzw(gif, lzw.get());
    if (!ok(status)) {
        return status;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // Interlaced frames deliver rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then odd.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = d.Interlace ? kStart[pass] : 0;
        const int step = d.Interlace ? kStep[pass] : 1;
        for (int row = first; row < d.Height; row += step) {
            status = read_indices(lzw.get(), line.data(), d.Width);
            if (!ok(status)) {
                return status;
            }
            draw_row(gif, map, transparent, d.Top + row, line.data(), width, rgba);
        }
    }
    return Status{};
}

} // namespace
#endif

Status prepare_gif(std::FILE* file, const PrepareOptions& options, PreparedPanel* panel) {
#ifdef BMP2GREY_HAVE_GIF
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(file, read_from_file, &error));
    if (!gif) {
        return damaged("giflib", GifErrorString(error));
    }
    PictureInfo info;
    info.width = static_cast<uint32_t>(gif->SWidth);
    info.height = static_cast<uint32_t>(gif->SHeight);
    info.has_alpha = true;
    // The first frame is drawn on the whole canvas, so it is held whole: planned first, so a
    // tiny file that claims a huge canvas is refused before the canvas is made.
    PreparePlan plan;
    const Status planned = plan_whole_picture(options, "a GIF's canvas, held whole", &info, &plan);
    if (!ok(planned)) {
        return planned;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(info.width) * info.height * 4, 0);
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            return damaged("giflib", GifErrorString(gif->Error));
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return damaged("giflib", "no frame");
        }
        if (type == EXTENSION_RECORD_TYPE) {
            const Status read = read_extension(gif.get(), &transparent);
            if (!ok(read)) {
                return read;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            return damaged("giflib", GifErrorString(gif->Error));
        }
        // The first frame is the picture; an animation's others never show.
        const Status drawn = draw_frame(gif.get(), transparent, info.width, rgba.data());
        if (!ok(drawn)) {
            return drawn;
        }
        return prepare_whole_rgba(rgba.data(), info, options, panel);
    }
#else
    (void)file;
    (void)options;
    (void)panel;
    return format_not_built("GIF");
#endif
}

} // namespace bmp2grey
