// libFuzzer target: arbitrary bytes as the input file, through the tool's own load, depth and
// geometry checks and writer. An accepted picture must give exactly the text its header implies.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver.h"
#include "file_handle.h"

namespace {

// The value in "NAME (value)" or "NAME[value]" after `name`, or -1.
long long number_after(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) {
        return -1;
    }
    return std::strtoll(text.c_str() + at + name.size(), nullptr, 10);
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "generated text is wrong: %s\n", what);
        std::abort();
    }
}

void check_text(const std::string& text, const BITMAPINFOHEADER& info) {
    const long long width = info.biWidth;
    const long long height =
        info.biHeight < 0 ? -static_cast<long long>(info.biHeight) : info.biHeight;
    const long long row_bytes = (width + 3) / 4;
    require(text.rfind("//Source image file: \"fuzz.bmp\"\n", 0) == 0, "comment line");
    require(number_after(text, "#define HEIGHT_PIXELS    (") == height, "HEIGHT_PIXELS");
    require(number_after(text, "#define WIDTH_PIXELS     (") == width, "WIDTH_PIXELS");
    require(number_after(text, "#define WIDTH_GREY_BYTES (") == row_bytes, "WIDTH_GREY_BYTES");
    require(number_after(text, "const unsigned char Grey_2BPP[") == row_bytes * height,
            "array size");
    long long values = 0;
    for (size_t at = text.find("0x", text.find('{')); at != std::string::npos;
         at = text.find("0x", at + 1)) {
        ++values;
    }
    require(values == row_bytes * height, "number of array values");
    require(text.size() >= 3 && text.compare(text.size() - 3, 3, "};\n") == 0, "closing brace");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0; // fmemopen refuses an empty buffer; an empty file fails the load anyway
    }
    FileHandle in(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!in) {
        return 0;
    }
    BITMAPINFOHEADER info{};
    const std::optional<PixelBuffer> pixels = load_bmp_stream(in.get(), &info);
    in.reset();
    if (!pixels) {
        return 0;
    }
    GreyGeometry geometry;
    if (check_picture(info, *pixels, &geometry) != PictureCheck::accepted) {
        return 0;
    }
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (!out) {
        return 0;
    }
    const int error = write_grey_source(out, "fuzz.bmp", info, *pixels);
    std::fclose(out);
    require(error == 0, "write failed");
    check_text(std::string(text, length), info);
    std::free(text);
    return 0;
}
