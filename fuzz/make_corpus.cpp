// Writes the fuzz seed corpus: small valid pictures in every layout the loader accepts.
//   make_corpus DIR
#include <cstdio>
#include <string>

#include "bmp_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("Usage: %s DIR\n", argv[0]);
        return 1;
    }
    int written = 0;
    for (const int width : {1, 2, 3, 4, 5, 7, 16, 17, 33}) {
        for (const int height : {1, 2, 3}) {
            for (const uint32_t header : {40u, 108u, 124u}) {
                for (int variant = 0; variant < 4; ++variant) {
                    BmpLayout layout;
                    layout.info_header_bytes = header;
                    layout.top_down = variant & 1;
                    layout.size_image_zero = variant & 2;
                    const Picture picture =
                        make_threshold_picture(width, height, 1000u * width + height);
                    const std::string name = std::string(argv[1]) + "/seed-" +
                                             std::to_string(width) + "x" + std::to_string(height) +
                                             "-h" + std::to_string(header) + "-v" +
                                             std::to_string(variant) + ".bmp";
                    if (!write_file(name, build_bmp(picture, layout))) {
                        return 1;
                    }
                    ++written;
                }
            }
        }
    }
    BmpLayout eight_bit;
    eight_bit.bit_count = 8;
    if (!write_file(std::string(argv[1]) + "/seed-8bit.bmp",
                    build_bmp(make_sample_picture(6, 2), eight_bit))) {
        return 1;
    }
    std::printf("%d seeds written\n", written + 1);
    return 0;
}
