// bmp2grey-preview: renders a source written by bmp2grey back into a greyscale PNG, so the
// three levels can be seen before a panel is flashed.
//   bmp2grey-preview GENERATED.c OUT.png
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "grey_source_reader.h"
#include "platform.h"
#include "png_output.h"

namespace {

// The whole file, or the reason it could not be read.
std::string read_text(const char* path, std::string* text) {
    errno = 0;
    FileHandle file = open_path(path, "rb");
    if (!file) {
        return std::strerror(errno);
    }
    struct stat info;
    if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        return "it is a folder; give the C source that bmp2grey wrote";
    }
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        text->append(block, n);
    }
    if (std::ferror(file.get())) {
        return std::strerror(errno != 0 ? errno : EIO);
    }
    return "";
}

int fail(const char* path, const std::string& reason) {
    std::fprintf(stderr, "bmp2grey-preview: \"%s\": %s\n", path, reason.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("Usage: %s GENERATED.c OUT.png\n", argc > 0 ? argv[0] : "bmp2grey-preview");
        std::printf("  GENERATED.c is a C source written by bmp2grey\n");
        std::printf("  OUT.png is written as an 8-bit greyscale picture of its grey plane\n");
        return 1;
    }
    std::string text;
    const std::string unreadable = read_text(argv[1], &text);
    if (!unreadable.empty()) {
        return fail(argv[1], unreadable);
    }
    const ReadResult result = read_grey_source(text);
    if (!result.ok) {
        return fail(argv[1], "line " + std::to_string(result.line) + ": " + result.error);
    }
    const std::string unwritten = write_preview_png(argv[2], result.plane);
    if (!unwritten.empty()) {
        return fail(argv[2], unwritten);
    }
    return 0;
}
