// bmp2grey-preview: renders a source written by bmp2grey back into a greyscale PNG, so the
// three levels can be seen before a panel is flashed.
//   bmp2grey-preview GENERATED.c OUT.png
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_handle.h"
#include "grey_source_reader.h"

namespace {

// Light, mid grey and dark, as the panel shows them. Code 2 never occurs.
constexpr uint8_t kGreyOfCode[4] = {255, 128, 0, 0};

bool read_text(const char* path, std::string* text) {
    FileHandle file(std::fopen(path, "rb"));
    if (!file) {
        return false;
    }
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        text->append(block, n);
    }
    return !std::ferror(file.get());
}

bool write_png(const char* path, const GreyPlane& plane) {
    FileHandle file(std::fopen(path, "wb"));
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(plane.width));
    // libpng reports its errors by longjmp; only plain data lives across this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(plane.width),
                 static_cast<png_uint_32>(plane.height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < plane.height; ++y) {
        for (int32_t x = 0; x < plane.width; ++x) {
            row[static_cast<size_t>(x)] = kGreyOfCode[plane_code(plane, x, y)];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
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
    if (!read_text(argv[1], &text)) {
        std::printf("bmp2grey-preview: cannot read \"%s\"\n", argv[1]);
        return 1;
    }
    const ReadResult result = read_grey_source(text);
    if (!result.ok) {
        std::printf("bmp2grey-preview: %s:%d: %s\n", argv[1], result.line, result.error.c_str());
        return 1;
    }
    if (!write_png(argv[2], result.plane)) {
        std::remove(argv[2]);
        std::printf("bmp2grey-preview: cannot write \"%s\"\n", argv[2]);
        return 1;
    }
    return 0;
}
