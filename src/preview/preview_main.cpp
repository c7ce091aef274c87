// bmp2grey-preview: renders a source written by bmp2grey back into a greyscale PNG, so the
// three levels can be seen before a panel is flashed.
//   bmp2grey-preview GENERATED.c OUT.png
#include <cerrno>
#include <cstdio>
#include <string>

#include "grey_source_reader.h"
#include "platform.h"
#include "png_output.h"
#include "status.h"

namespace bmp2grey {

namespace {

// The whole file into `text`.
Status read_text(const char* path, std::string* text) {
    errno = 0;
    FileHandle file = open_path(path, "rb");
    if (!file) {
        return errno_failure(Reason::input_open_failed);
    }
    if (is_directory(file.get())) {
        return failure(Reason::source_is_directory);
    }
    char block[65536];
    errno = 0;
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        text->append(block, n);
    }
    if (std::ferror(file.get())) {
        return errno_failure(Reason::source_read_failed);
    }
    return Status{};
}

// One line on standard error naming the file the failure is about.
int report(const Status& status, const char* source_path, const char* png_path) {
    const char* path = subject_of(status.reason) == Subject::output ? png_path : source_path;
    std::fprintf(stderr, "bmp2grey-preview: \"%s\": %s\n", path, status_text(status).c_str());
    return 1;
}

int run_preview(int argc, char** argv) {
    if (argc != 3) {
        std::printf("Usage: %s GENERATED.c OUT.png\n", argc > 0 ? argv[0] : "bmp2grey-preview");
        std::printf("  GENERATED.c is a C source written by bmp2grey\n");
        std::printf("  OUT.png is written as an 8-bit greyscale picture of its grey plane\n");
        return 1;
    }
    std::string text;
    GreyPlane plane;
    Status status = read_text(argv[1], &text);
    if (ok(status)) {
        status = read_grey_source(text, &plane);
    }
    if (ok(status)) {
        status = write_preview_png(argv[2], plane);
    }
    return ok(status) ? 0 : report(status, argv[1], argv[2]);
}

} // namespace

} // namespace bmp2grey

int main(int argc, char** argv) {
    return bmp2grey::run_preview(argc, argv);
}
