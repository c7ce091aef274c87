// The writer alone, on a picture held in memory, into a sink that discards.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bmp_builder.h"
#include "grey_pack.h"
#include "grey_source.h"

using namespace bmp2grey;

namespace {

// 4096 x 4096 pixels: every 24-bit colour once.
struct EveryColour {
    BmpInfoHeader info{};
    // Colour c starts at byte 3c, lowest byte first: 0x010203 is stored as 03 02 01. A row takes 3
    // * 4096 = 12288 bytes, already a multiple of 4, so the rows follow each other with no
    // padding.
    PixelBuffer pixels;
};

const EveryColour& every_colour() {
    // Filled on the first call only; both benchmarks then read the same 48 MiB, so neither may
    // write to it.
    static const EveryColour picture = [] {
        EveryColour p;
        p.info.biWidth = 4096;
        p.info.biHeight = 4096;
        p.info.biBitCount = 24;
        p.pixels.size = uint64_t{3} << 24;
        p.pixels.bytes.reset(static_cast<uint8_t*>(std::malloc(p.pixels.size)));
        for (uint32_t colour = 0; colour < (1u << 24); ++colour) {
            p.pixels.bytes[3 * colour] = static_cast<uint8_t>(colour);
            p.pixels.bytes[3 * colour + 1] = static_cast<uint8_t>(colour >> 8);
            p.pixels.bytes[3 * colour + 2] = static_cast<uint8_t>(colour >> 16);
        }
        return p;
    }();
    return picture;
}

void BM_WriteGreySource(benchmark::State& state) {
    const EveryColour& p = every_colour();
    FileHandle sink(std::fopen("/dev/null", "w"));
    // Unbuffered, so that stdio's own buffering adds no copy to the time measured.
    std::setvbuf(sink.get(), nullptr, _IONBF, 0);
    GreyGeometry geometry{};
    if (!ok(check_picture(p.info, p.pixels.size, &geometry))) {
        state.SkipWithError("picture refused");
        return;
    }
    for (auto _ : state) {
        if (!ok(write_grey_source(sink.get(), "every_colour.bmp", geometry, p.pixels))) {
            state.SkipWithError("write failed");
        }
    }
    const double pixels = 4096.0 * 4096.0;
    // Worked out, not measured: 4096 pixels pack into 1024 bytes, so a row counts 1024 * 5 - 1 + 4
    // = 5123 characters.
    const double text_bytes = 4096.0 * (1024 * 5 - 1 + 4) + 200; // rows, separators, head
    state.counters["pixels/s"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["out_bytes/s"] =
        benchmark::Counter(text_bytes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteGreySource)->Unit(benchmark::kMillisecond);

// Each packing kernel on its own, by name.
void BM_PackGreyRow(benchmark::State& state) {
    const EveryColour& p = every_colour();
    size_t count = 0;
    const GreyKernel& kernel = grey_kernels(&count)[state.range(0)];
    state.SetLabel(kernel.name);
    uint8_t out[1024];
    uint32_t row = 0;
    for (auto _ : state) {
        kernel.pack(p.pixels.bytes.get() + 3 * 4096 * static_cast<uint64_t>(row), 4096, out);
        benchmark::DoNotOptimize(out);
        // Wraps from row 4095 to 0, which keeps the read inside the picture however many
        // iterations run.
        row = (row + 1) & 4095;
    }
    state.counters["pixels/s"] =
        benchmark::Counter(4096, benchmark::Counter::kIsIterationInvariantRate);
}
// Runs at registration, before main's body: DenseRange includes its upper end, so count - 1 gives
// each kernel index one run.
BENCHMARK(BM_PackGreyRow)->DenseRange(0, [] {
    size_t count = 0;
    grey_kernels(&count);
    return static_cast<int>(count) - 1;
}());

} // namespace

BENCHMARK_MAIN();
