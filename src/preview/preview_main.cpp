// bmp2grey-preview: renders a source written by bmp2grey (or the unit the firmware links)
// back into a greyscale PNG, so the three levels can be seen before a panel is flashed.
//   bmp2grey-preview GENERATED.c OUT.png
#include <cstdio>
#include <cstring>

#include "entry.h"
#include "file_names.h"
#include "platform.h"
#include "png_output.h"
#include "status.h"
#include "unit_reader.h"

namespace bmp2grey {

namespace {

// The most a preview takes for a picture: its text, its planes, the decoder's rooms and the
// PNG's rows, checked before any of them is made. A plane of 256 MiB (a 32768 x 32768 panel)
// would be far beyond any panel's; a few bytes of compressed array can claim any size.
constexpr uint64_t kMostPreviewBytes = uint64_t{256} << 20;
// For each pixel of a row: the PNG's row (three bytes a pixel with red) and libpng's own
// rows for filtering it, the same size each.
constexpr uint64_t kPngBytesAColumn = 4 * 3;

// One line on standard error naming the file the failure is about.
int report(const Status& status, const PathChar* source_path, const PathChar* png_path) {
    const PathChar* path = subject_of(status.reason) == Subject::output ? png_path : source_path;
    std::fprintf(stderr, "bmp2grey-preview: %s: %s\n", one_line_path_text(path).c_str(),
                 status_text(status).c_str());
    return 1;
}

int run_preview(int argc, PathChar** argv) {
    if (argc == 2 && path_text(argv[1]) == "--help") {
        std::printf("Usage: bmp2grey-preview GENERATED.c OUT.png\n");
        std::printf("  GENERATED.c is a C source written by bmp2grey (NAME_grey.c), or the\n"
                    "  NAME.c or NAME.h bmp2grey-unit wrote around it, plain or compressed, or a\n"
                    "  24-bit BMP such as bmp2grey-prepare writes\n");
        std::printf("  OUT.png is written as an 8-bit greyscale picture of its grey plane, or in\n"
                    "  colour with the red plane's pixels red where the unit holds one (--red)\n"
                    "  or the BMP has strong red\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "bmp2grey-preview: give one GENERATED.c and one OUT.png\n"
                             "Try 'bmp2grey-preview --help'.\n");
        return 2;
    }
    const char* format = format_of_name(path_text(argv[2]));
    if (format != nullptr && std::strcmp(format, "PNG") != 0) {
        std::fprintf(stderr,
                     "bmp2grey-preview: %s names a %s file, but the preview is a PNG; give "
                     "OUT.png\nTry 'bmp2grey-preview --help'.\n",
                     one_line_path_text(argv[2]).c_str(), format);
        return 2;
    }
    GreyPlane plane;
    RedBits red;
    PathString about;
    ReadLimits limits;
    limits.most_bytes = kMostPreviewBytes;
    limits.bytes_a_column = kPngBytesAColumn;
    limits.output = argv[2];
    Status status = load_picture_file(argv[1], &plane, &red, &about, limits);
    if (ok(status)) {
        status = write_preview_png(argv[2], plane, red);
    }
    return ok(status) ? 0 : report(status, about.c_str(), argv[2]);
}

} // namespace

} // namespace bmp2grey

BMP2GREY_PROGRAM_ENTRY("bmp2grey-preview", bmp2grey::run_preview)
