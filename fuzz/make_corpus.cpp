// Writes the fuzz seed corpora: small valid pictures in every layout the loader accepts, and
// the generated sources of a few of them for the reader.
//   make_corpus BMP_DIR TEXT_DIR
#include <cstdio>
#include <string>

#include "bmp_builder.h"
#include "reference_source.h"

// Writes the BMP seeds first, then the source texts, and returns 1 at the first write that fails,
// leaving the seeds already written in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("Usage: %s BMP_DIR TEXT_DIR\n", argv[0]);
        return 1;
    }
    int written = 0;
    // Widths 1 to 4 cover each row ending: 3, 6, 9 and 12 pixel bytes need 1, 2, 3 and 0 bytes of
    // padding to reach a multiple of 4.
    for (const int width : {1, 2, 3, 4, 5, 7, 16, 17, 33}) {
        for (const int height : {1, 2, 3}) {
            for (const uint32_t header : {40u, 108u, 124u}) {
                for (int variant = 0; variant < 4; ++variant) {
                    BmpLayout layout;
                    layout.info_header_bytes = header;
                    // Bit 0 of the variant picks the row order and bit 1 the zero image size, so 0
                    // to 3 give the four pairings; variant 2 is bottom-up with a zero size.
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
    // The converter takes 24 bits a pixel only, so this seed leads to the refusal of other depths.
    BmpLayout eight_bit;
    eight_bit.bit_count = 8;
    if (!write_file(std::string(argv[1]) + "/seed-8bit.bmp",
                    build_bmp(make_sample_picture(6, 2), eight_bit))) {
        return 1;
    }
    for (const int width : {1, 5, 6, 17}) {
        for (const int height : {1, 3}) {
            const std::string text =
                reference_grey_source(make_threshold_picture(width, height, 7u * width), "s.bmp");
            // The same text with both line endings, since the reader is fed raw bytes.
            std::string crlf;
            for (char c : text) {
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            }
            const std::string name = std::string(argv[2]) + "/seed-" + std::to_string(width) + "x" +
                                     std::to_string(height);
            if (!write_file(name + ".c", std::vector<uint8_t>(text.begin(), text.end())) ||
                !write_file(name + "-crlf.c", std::vector<uint8_t>(crlf.begin(), crlf.end()))) {
                return 1;
            }
        }
    }
    // The loops wrote 9 * 3 * 3 * 4 = 324 pictures and the 8-bit one makes 325; the texts are not
    // counted.
    std::printf("%d seeds written\n", written + 1);
    return 0;
}
