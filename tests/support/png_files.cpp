/*
 * Writes PNGs into a vector through libpng's write callback, and reads a PNG file back through its
 * simplified interface. When writing, the header fields and optional chunks are first collected in
 * the info structure, then written ahead of the pixels. Both directions report a libpng failure as
 * an empty vector.
 */
#include "png_files.h"

#include <png.h>

#include <cstddef>

namespace {

void append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

} // namespace

std::vector<uint8_t> write_png(const PngLayout& layout, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must be in place before the calls
    // below that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), layout.bit_depth, layout.color_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.gamma > 0) {
        png_set_gAMA(png, info, layout.gamma);
    }
    // Any count other than 8 leaves the chunk out.
    if (layout.chromaticities.size() == 8) {
        const std::vector<double>& c = layout.chromaticities;
        png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    if (!layout.exif.empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(layout.exif.size()),
                       const_cast<png_bytep>(layout.exif.data()));
    }
    if (!layout.icc.empty()) {
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, layout.icc.data(),
                     static_cast<png_uint_32>(layout.icc.size()));
    }
    if (!layout.palette.empty()) {
        // Bytes left over after the last full triple are ignored: 7 bytes give 2 colours.
        std::vector<png_color> colours(layout.palette.size() / 3);
        for (size_t i = 0; i < colours.size(); ++i) {
            colours[i] = {layout.palette[3 * i], layout.palette[3 * i + 1],
                          layout.palette[3 * i + 2]};
        }
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    if (!layout.palette_alpha.empty()) {
        png_set_tRNS(png, info, layout.palette_alpha.data(),
                     static_cast<int>(layout.palette_alpha.size()), nullptr);
    }
    // The optional chunks set above are written from here on, so they must all be set before this
    // call.
    png_write_info(png, info);
    // The row length follows from the header and rounds up to whole bytes. Ten grey pixels of 1
    // bit take 2 bytes, and ten RGB pixels of 16 bits take 60.
    const size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(layout.height));
    for (size_t y = 0; y < rows.size(); ++y) {
        // The rows are given whole even for an interlaced file, since png_write_image makes the
        // Adam7 passes itself and needs every row at hand.
        rows[y] = const_cast<png_bytep>(samples.data() + y * row_bytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

std::vector<uint8_t> read_png_greys(const std::string& file, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return {};
    }
    // Beginning the read fills in the file's own format. Replacing it here asks for conversion to
    // one grey byte per pixel, and the buffer size below depends on it.
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> greys(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, greys.data(), 0, nullptr)) {
        return {};
    }
    // The sizes are stored only after a full read, so a failure leaves the caller's values
    // untouched.
    if (width) {
        *width = image.width;
    }
    if (height) {
        *height = image.height;
    }
    return greys;
}
