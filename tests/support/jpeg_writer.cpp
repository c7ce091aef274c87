#include "jpeg_writer.h"

#include <cstdlib>

std::vector<uint8_t> write_jpeg(const JpegSpec& spec, const std::vector<uint8_t>& samples) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(spec.width);
    c.image_height = static_cast<JDIMENSION>(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    if (!spec.icc.empty()) {
        jpeg_write_icc_profile(&c, spec.icc.data(), static_cast<unsigned>(spec.icc.size()));
    }
    if (!spec.exif.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, spec.exif.data(),
                          static_cast<unsigned>(spec.exif.size()));
    }
    const size_t row_bytes = static_cast<size_t>(spec.width) * spec.components;
    for (int y = 0; y < spec.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[static_cast<size_t>(y) * row_bytes]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}
