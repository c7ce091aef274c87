// Writes a large RGB PNG row by row (gradients with fine detail), so the benchmark can make a
// picture bigger than ImageMagick's default limits allow it to hold.
//   make_png WIDTH HEIGHT OUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: %s WIDTH HEIGHT OUT.png\n", argv[0]);
        return 2;
    }
    const unsigned width = static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[2]));
    std::FILE* out = std::fopen(argv[3], "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!out || !png || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "make_png: cannot write %s\n", argv[3]);
        return 1;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(3 * static_cast<size_t>(width));
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            row[3 * x] = static_cast<png_byte>(x * 255 / width);
            row[3 * x + 1] = static_cast<png_byte>(y * 255 / height);
            row[3 * x + 2] = static_cast<png_byte>(((x / 7) ^ (y / 5)) * 37);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 ? 0 : 1;
}
