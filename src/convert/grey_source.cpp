#include "grey_source.h"

#include <vector>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <utility>

#include "grey_pack.h"

namespace bmp2grey {

namespace {

// Pixels packed per step: small enough that the packed bytes stay in L1, a multiple of 16
// so the vector packer only meets a partial group at the end of a row.
constexpr uint32_t kChunkPixels = 4096;

// Text collected before one fwrite: large writes keep stdio and the OS out of the hot loop,
// while memory stays bounded whatever the picture's size.
constexpr size_t kTextBufferBytes = 64 * 1024;
static_assert(kTextBufferBytes >= kChunkPixels / 4 * kHexChars + kHexOverrun,
              "one chunk's text must fit the buffer");

// The output text on its way to the stream, and the first write error met.
struct TextSink {
    std::FILE* out;
    char* text;
    size_t used;
    int error;
};

void flush(TextSink& sink) {
    if (sink.used == 0 || sink.error != 0) {
        sink.used = 0;
        return;
    }
    errno = 0;
    if (std::fwrite(sink.text, 1, sink.used, sink.out) != sink.used || std::ferror(sink.out)) {
        sink.error = errno_or_eio();
    }
    sink.used = 0;
}

// Makes room for `bytes` more characters (at most the buffer size).
void reserve(TextSink& sink, size_t bytes) {
    if (sink.used + bytes > kTextBufferBytes) {
        flush(sink);
    }
}

void append(TextSink& sink, const char* data, size_t length) {
    while (length > 0) {
        reserve(sink, 1);
        const size_t room = kTextBufferBytes - sink.used;
        const size_t part = length < room ? length : room;
        std::memcpy(sink.text + sink.used, data, part);
        sink.used += part;
        data += part;
        length -= part;
    }
}

void append(TextSink& sink, const std::string& text) {
    append(sink, text.data(), text.size());
}

std::string decimal(int64_t value) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%" PRId64, value);
    return std::string(digits, static_cast<size_t>(length));
}

void write_head(TextSink& sink, const PathChar* picture_path, const GreyGeometry& g) {
    append(sink, "//Source image file: \"" + one_line_path_text(picture_path) + "\"\n");
    append(sink, "#define HEIGHT_PIXELS    (" + decimal(g.height) + ")\n");
    append(sink, "#define WIDTH_PIXELS     (" + decimal(g.width) + ")\n");
    append(sink, "#define WIDTH_GREY_BYTES (" + decimal(g.row_bytes) + ")\n");
    append(sink, "\nconst unsigned char Grey_2BPP[" + decimal(static_cast<int64_t>(g.array_bytes)) +
                     "] PROGMEM = \n  {");
}

// One output row: every byte as "0xHH," then the row's end. The comma after the last byte
// is the first character of the ",\n   " between rows; the last row drops it for "};\n".
void write_row(TextSink& sink, const uint8_t* row, uint32_t width, bool last, GreyPacker pack,
               HexFormatter format) {
    uint8_t packed[kChunkPixels / 4];
    for (uint32_t x = 0; x < width;) {
        const uint32_t count = width - x < kChunkPixels ? width - x : kChunkPixels;
        pack(row + 3 * static_cast<uint64_t>(x), count, packed);
        const uint32_t bytes = (count + 3) / 4;
        reserve(sink, bytes * kHexChars + kHexOverrun);
        sink.used = static_cast<size_t>(format(packed, bytes, sink.text + sink.used) - sink.text);
        x += count;
    }
    if (last) {
        sink.used -= 1;
        append(sink, "};\n", 3);
    } else {
        append(sink, "\n   ", 4);
    }
}

} // namespace

Status write_grey_source(std::FILE* out, const PathChar* picture_path, const GreyGeometry& g,
                         const PixelBuffer& pixels) {
    // The text is gathered in a block off the stack: 64 KiB is all the stack some platforms
    // give a program (WebAssembly's, for one).
    std::vector<char> text(kTextBufferBytes);
    TextSink sink{out, text.data(), 0, 0};
    const GreyPacker pack = grey_packer();
    const HexFormatter format = hex_formatter();

    write_head(sink, picture_path, g);
    for (uint32_t r = 0; r < g.height && sink.error == 0; ++r) {
        // Stored rows run bottom-up unless the height was negative.
        const uint32_t stored = g.top_down ? r : g.height - 1 - r;
        write_row(sink, pixels.bytes.get() + g.stride * stored, g.width, r + 1 == g.height, pack,
                  format);
    }
    flush(sink);
    return sink.error == 0 ? Status{} : system_failure(Reason::output_write_failed, sink.error);
}

Status close_output(FileHandle out, const Status& written) {
    errno = 0;
    const bool closed = std::fclose(out.release()) == 0;
    if (!ok(written)) {
        return written;
    }
    return closed ? Status{} : errno_failure(Reason::output_close_failed);
}

Status finish_output(ReplacingFile* out, const Status& written) {
    const Status closed = close_output(std::move(out->file), written);
    if (!ok(closed)) {
        abandon_replacing(out);
        return closed;
    }
    errno = 0;
    return rename_into_place(out) ? Status{} : errno_failure(Reason::output_replace_failed);
}

} // namespace bmp2grey
