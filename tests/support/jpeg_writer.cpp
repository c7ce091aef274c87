/*
 * Compresses interleaved 8-bit samples with libjpeg into a memory buffer and returns a copy of it.
 * The calls follow the order libjpeg demands: input description, defaults, overrides, start,
 * markers, rows, finish.
 */
#include "jpeg_writer.h"

#include <cstdlib>

std::vector<uint8_t> write_jpeg(const JpegLayout& layout, const std::vector<uint8_t>& samples) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(layout.width);
    c.image_height = static_cast<JDIMENSION>(layout.height);
    c.input_components = layout.components;
    c.in_color_space = layout.space;
    // The defaults depend on the input colour space and would overwrite a quality or progression
    // set earlier.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, layout.quality, TRUE);
    if (layout.progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    // Markers must come after the start and before the first row. The profile call splits a long
    // profile over several segments, but the EXIF block has to fit in one.
    if (!layout.icc.empty()) {
        jpeg_write_icc_profile(&c, layout.icc.data(), static_cast<unsigned>(layout.icc.size()));
    }
    if (!layout.exif.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, layout.exif.data(),
                          static_cast<unsigned>(layout.exif.size()));
    }
    const size_t row_bytes = static_cast<size_t>(layout.width) * layout.components;
    for (int y = 0; y < layout.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[static_cast<size_t>(y) * row_bytes]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The library may move the buffer as it grows, so the pointer and size are final only after
    // finishing. Destroying the compressor does not free it.
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}
