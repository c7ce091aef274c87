#include "driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_handle.h"

namespace {

void show_usage(const PathChar* program_name) {
    std::printf("Usage:\n");
    // An empty argument vector is possible (execve allows it); the usage still needs a name.
    const std::string name = program_name ? path_text(program_name) : std::string("bmp2grey");
    std::printf("  %s [infile] [grey2bpp_and_red1bpp]\n", name.c_str());
    std::printf("  [infile] is 24-bit BMP\n");
    std::printf("  [grey2bpp_and_red1bpp] is C source for Gray 2BPP and Red 1BPP packed source\n");
}

} // namespace

PictureCheck check_picture(const BITMAPINFOHEADER& info, const PixelBuffer& pixels,
                           GreyGeometry* geometry) {
    if (info.biBitCount != kSupportedBitCount) {
        return PictureCheck::wrong_depth;
    }
    if (!grey_geometry(info, pixels.size, geometry)) {
        return PictureCheck::bad_geometry;
    }
    return PictureCheck::accepted;
}

int run_bmp2grey(int argc, PathChar** argv) {
    if (argc != 3) {
        show_usage(argc > 0 ? argv[0] : nullptr);
        return 1;
    }
    const PathChar* input_path = argv[1];
    const PathChar* output_path = argv[2];

    std::printf("Reading input bitmap: %s\n", path_text(input_path).c_str());
    BITMAPINFOHEADER info{};
    const std::optional<PixelBuffer> pixels = load_bmp(input_path, &info);
    if (!pixels) {
        std::printf("Error reading/processing the BMP.\n");
        show_usage(argv[0]);
        return 1;
    }
    std::printf("biWidth = %d\n", static_cast<int>(info.biWidth));
    std::printf("biHeight = %d\n", static_cast<int>(info.biHeight));
    std::printf("biBitCount = %d\n", static_cast<int>(info.biBitCount));

    // Everything about the input is settled before the output is opened, so a refused
    // picture never creates or truncates the output file.
    GreyGeometry geometry;
    switch (check_picture(info, *pixels, &geometry)) {
    case PictureCheck::wrong_depth:
        std::printf("This  program  can  only  process  24  bit  BMPs, the  input  BMP  is  %d\n",
                    static_cast<int>(info.biBitCount));
        show_usage(argv[0]);
        return 1;
    case PictureCheck::bad_geometry:
        std::printf("Error reading/processing the BMP.\n");
        show_usage(argv[0]);
        return 1;
    case PictureCheck::accepted:
        break;
    }

    FileHandle out = open_file(output_path, "w");
    if (!out) {
        const int error = errno;
        std::printf("Error# %d: %s opening the 2bpp grey + 1bpp red output file: \"%s\"\n", error,
                    std::strerror(error), path_text(output_path).c_str());
        show_usage(argv[0]);
        return 1;
    }
    std::printf("Opened \"%s\" as the 2bpp grey + 1bpp red output file.\n",
                path_text(output_path).c_str());

    // The writer hands the stream large blocks of its own, so stdio's buffer would only add
    // a copy; unbuffered, every failed write is also seen at once with its errno.
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
    int error = write_grey_source(out.get(), input_path, info, *pixels);
    errno = 0;
    if (std::fclose(out.release()) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        std::printf("Error# %d: %s writing the 2bpp grey + 1bpp red output file: \"%s\"\n", error,
                    std::strerror(error), path_text(output_path).c_str());
        show_usage(argv[0]);
        return 1;
    }
    std::printf("Complete.\n");
    return 0;
}
