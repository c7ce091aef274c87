// Checks src/picture/exact_maths.cpp against quadruple precision (libquadmath) and against the
// C library it replaced, by brute force over the inputs the project gives it. Not a test: its
// oracles are a C library's functions, which is what the project no longer depends on. Built
// and run by hand, with GCC on x86-64 Linux (a minute or two on 15 cores; `all` adds every
// positive float for the cube root, some minutes more):
//   g++ -O2 -ffp-contract=off -Isrc/picture -o exact_maths_check
//       bench/exact_maths_check.cpp src/picture/exact_maths.cpp -lquadmath -pthread
// (one command line)
//   ./exact_maths_check [all]
// What it printed (2027-01-04, glibc 2.36, on an x86-64 with FMA):
//   cube root, floats 216/24389..4: not the nearest, differ from glibc: 0, 7834040
//   powf(x, 2.4f), every float in 0..1: differ from glibc, -: 2, 0
//   powf(x, 1/2.4f), every float in 0..1: differ from glibc, -: 0, 0
//   the sRGB byte table: 0 of 256 differ from glibc's
//   linear_to_srgb's rounded byte: floats that differ from glibc's, -: 0, 0
//   log2 of k/256, 1/2048, 2047/2048: 0 not the nearest, 0 differ from glibc
//   tan of the 200 contrast angles: 0 not the nearest, 4 differ from glibc
//   sin of 2e7 doubles in 0..3pi: 0 not the nearest, 27750 differ from glibc
// and with `all`: cube root, every positive float: not the nearest, -: 0, 0. The two powers of
// 2.4f are glibc's FMA build of powf (the one it picks where the CPU has FMA) at two floats
// below 0.04, which sRGB's curve never raises (it takes the power of 0.09 and more); glibc's
// plain build (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA) gives 0.
#include "exact_maths.h"

#include <quadmath.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace bmp2grey;

namespace {

float float_of(uint32_t u) {
    float f = 0;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

uint32_t bits_of(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Counts over the floats whose bits run from `low` to `high`, on every core: each call of
// `check` adds to the two counts it is given.
void over_floats(uint32_t low, uint32_t high, const char* what,
                 const std::function<void(float, uint64_t*, uint64_t*)>& check) {
    std::atomic<uint64_t> first{0}, second{0};
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> all;
    for (unsigned t = 0; t < threads; ++t) {
        all.emplace_back([&, t] {
            uint64_t a = 0, b = 0;
            for (uint64_t u = uint64_t{low} + t; u <= high; u += threads) {
                check(float_of(static_cast<uint32_t>(u)), &a, &b);
            }
            first += a;
            second += b;
        });
    }
    for (std::thread& t : all) {
        t.join();
    }
    std::printf("%s: %llu, %llu\n", what, static_cast<unsigned long long>(first.load()),
                static_cast<unsigned long long>(second.load()));
}

float srgb_to_linear_glibc(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
float srgb_to_linear_own(float v) {
    return v <= 0.04045f ? v / 12.92f : exact_powf((v + 0.055f) / 1.055f, 2.4f);
}
float linear_to_srgb_glibc(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}
float linear_to_srgb_own(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * exact_powf(v, 1.0f / 2.4f) - 0.055f;
}

} // namespace

int main(int argc, char** argv) {
    const bool all = argc > 1 && std::strcmp(argv[1], "all") == 0;
    over_floats(bits_of(216.0f / 24389.0f), bits_of(4.0f),
                "cube root, floats 216/24389..4: not the nearest, differ from glibc",
                [](float x, uint64_t* wrong, uint64_t* glibc) {
                    const float r = exact_cbrt(x);
                    *wrong += r != static_cast<float>(cbrtq(x));
                    *glibc += r != std::cbrt(x);
                });
    if (all) {
        // The nearest float r: x lies between the cubes of the boundaries either side of r.
        over_floats(1, 0x7f7fffff, "cube root, every positive float: not the nearest, -",
                    [](float x, uint64_t* wrong, uint64_t*) {
                        const float r = exact_cbrt(x);
                        const __float128 below = (__float128{r} + float_of(bits_of(r) - 1)) / 2;
                        const __float128 above = (__float128{r} + float_of(bits_of(r) + 1)) / 2;
                        *wrong += !(below * below * below < x && x < above * above * above);
                    });
    }
    for (const float y : {2.4f, 1.0f / 2.4f}) {
        over_floats(1, bits_of(1.0f),
                    y > 1 ? "powf(x, 2.4f), every float in 0..1: differ from glibc, -"
                          : "powf(x, 1/2.4f), every float in 0..1: differ from glibc, -",
                    [y](float x, uint64_t* glibc, uint64_t*) {
                        *glibc += exact_powf(x, y) != std::pow(x, y);
                    });
    }
    int table = 0;
    for (int i = 0; i < 256; ++i) {
        table += srgb_to_linear_own(i / 255.0f) != srgb_to_linear_glibc(i / 255.0f);
    }
    std::printf("the sRGB byte table: %d of 256 differ from glibc's\n", table);
    over_floats(0, bits_of(1.0f),
                "linear_to_srgb's rounded byte: floats that differ from glibc's, -",
                [](float v, uint64_t* bytes, uint64_t*) {
                    *bytes += static_cast<int>(linear_to_srgb_own(v) * 255.0f + 0.5f) !=
                              static_cast<int>(linear_to_srgb_glibc(v) * 255.0f + 0.5f);
                });
    int log_wrong = 0, log_glibc = 0;
    for (int k = 1; k <= 257; ++k) {
        const float p = k == 256 ? 1.0f / 2048 : k == 257 ? 2047.0f / 2048 : k / 256.0f;
        const double r = exact_log2(p);
        log_wrong += r != static_cast<double>(log2q(p));
        log_glibc += r != std::log2(static_cast<double>(p));
    }
    std::printf("log2 of k/256, 1/2048, 2047/2048: %d not the nearest, %d differ from glibc\n",
                log_wrong, log_glibc);
    int tan_wrong = 0, tan_glibc = 0;
    for (int c = -100; c < 100; ++c) {
        const double angle = (c / 100.0 + 1.0) * 3.14159265358979323846 / 4.0;
        tan_wrong += exact_tan(angle) != static_cast<double>(tanq(angle));
        tan_glibc += exact_tan(angle) != std::tan(angle);
    }
    std::printf("tan of the 200 contrast angles: %d not the nearest, %d differ from glibc\n",
                tan_wrong, tan_glibc);
    uint64_t s = 88172645463325252ull;
    long sin_wrong = 0, sin_glibc = 0;
    for (long i = 0; i < 20000000; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const double x = static_cast<double>(s >> 11) * 0x1p-53 * 9.42477796076938;
        sin_wrong += exact_sin(x) != static_cast<double>(sinq(x));
        sin_glibc += exact_sin(x) != std::sin(x);
    }
    std::printf("sin of 2e7 doubles in 0..3pi: %ld not the nearest, %ld differ from glibc\n",
                sin_wrong, sin_glibc);
    return 0;
}
