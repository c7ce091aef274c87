// GIF through giflib: the first frame, on the picture's canvas, where the build has it.
#include <memory>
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

// The frame whose descriptor was just read, drawn where it lies on the canvas (`rgba`,
// width x height); what falls outside, and the transparent index, leave the canvas as is.
Status draw_frame(GifFileType* gif, int transparent, uint32_t width, uint8_t* rgba) {
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0) {
        return damaged("giflib", "a frame without colours");
    }
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // Interlaced frames deliver rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then odd.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = d.Interlace ? kStart[pass] : 0;
        const int step = d.Interlace ? kStep[pass] : 1;
        for (int row = first; row < d.Height; row += step) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                return damaged("giflib", GifErrorString(gif->Error));
            }
            const int y = d.Top + row;
            for (int i = 0; i < d.Width; ++i) {
                const int x = d.Left + i;
                if (x < 0 || y < 0 || x >= gif->SWidth || y >= gif->SHeight ||
                    line[i] == transparent || line[i] >= map->ColorCount) {
                    continue;
                }
                uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                px[0] = map->Colors[line[i]].Red;
                px[1] = map->Colors[line[i]].Green;
                px[2] = map->Colors[line[i]].Blue;
                px[3] = 255;
            }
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
