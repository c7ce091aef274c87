// The floor the converter is measured against: only the file work the converter itself does
// (both headers, the seek, the pixel block into one heap block, an output file of the real
// output's size), with no conversion at all.
//   move_bytes IN.bmp OUT OUTPUT_BYTES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("Usage: %s IN.bmp OUT OUTPUT_BYTES\n", argv[0]);
        return 1;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        return 1;
    }
    uint8_t headers[54];
    if (std::fread(headers, 1, sizeof headers, in) != sizeof headers) {
        return 1;
    }
    auto le32 = [&](int at) {
        return uint32_t{headers[at]} | uint32_t{headers[at + 1]} << 8 |
               uint32_t{headers[at + 2]} << 16 | uint32_t{headers[at + 3]} << 24;
    };
    const uint32_t offset = le32(10);
    const uint32_t size = le32(34);
    std::fseek(in, static_cast<long>(offset), SEEK_SET);
    auto* block = static_cast<uint8_t*>(std::malloc(size + 1));
    if (!block || std::fread(block, 1, size, in) != size) {
        return 1;
    }
    std::fclose(in);

    // Written in the same 64 KiB blocks as the converter writes its text, from a buffer that
    // takes one byte of every pixel row so the block is really used.
    const uint64_t output_bytes = std::strtoull(argv[3], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        return 1;
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    std::vector<char> text(64 * 1024, 'x');
    for (uint64_t written = 0, i = 0; written < output_bytes; ++i) {
        const uint64_t left = output_bytes - written;
        const size_t n = left < text.size() ? static_cast<size_t>(left) : text.size();
        text[0] = static_cast<char>(block[(i * 4096) % (size ? size : 1)]);
        if (std::fwrite(text.data(), 1, n, out) != n) {
            return 1;
        }
        written += n;
    }
    std::free(block);
    return std::fclose(out) == 0 ? 0 : 1;
}
