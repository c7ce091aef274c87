#include "exact_maths.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Each step below is an IEEE-754 operation rounded to its own type; a build that fuses or
// widens them would still compile but give other last bits.
#if defined(__FAST_MATH__)
#error "exact_maths.cpp needs IEEE-754 arithmetic: build without -ffast-math"
#endif
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "exact_maths.cpp needs each operation rounded to its type: on x86, SSE2 (-mfpmath=sse)"
#endif
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace bmp2grey {

namespace {

// A double-double: the value hi + lo, lo no more than half an ulp of hi.
struct DD {
    double hi, lo;
};

// a + b exactly, where |a| >= |b| (or a is 0).
DD fast_two_sum(double a, double b) {
    const double s = a + b;
    return DD{s, b - (s - a)};
}

// a + b exactly.
DD two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return DD{s, (a - (s - bb)) + (b - bb)};
}

// a as two halves of 26 bits or fewer (Veltkamp), whose products are exact.
void split(double a, double* hi, double* lo) {
    const double c = 134217729.0 * a; // 2^27 + 1
    *hi = c - (c - a);
    *lo = a - *hi;
}

// a * b exactly (Dekker).
DD two_prod(double a, double b) {
    const double p = a * b;
    double ah = 0, al = 0, bh = 0, bl = 0;
    split(a, &ah, &al);
    split(b, &bh, &bl);
    return DD{p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b) {
    DD s = two_sum(a.hi, b.hi);
    const DD t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

DD add(DD a, double b) {
    DD s = two_sum(a.hi, b);
    s.lo += a.lo;
    return fast_two_sum(s.hi, s.lo);
}

DD mul(DD a, DD b) {
    DD p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(p.hi, p.lo);
}

DD mul(DD a, double b) {
    DD p = two_prod(a.hi, b);
    p.lo += a.lo * b;
    return fast_two_sum(p.hi, p.lo);
}

DD divide(DD a, DD b) {
    const double q1 = a.hi / b.hi;
    DD r = add(a, mul(b, -q1));
    const double q2 = r.hi / b.hi;
    r = add(r, mul(b, -q2));
    const double q3 = r.hi / b.hi;
    return add(fast_two_sum(q1, q2), q3);
}

DD negative(DD a) {
    return DD{-a.hi, -a.lo};
}

// 2^n for -1022 <= n <= 1023, from its bits.
double power_of_two(int n) {
    const uint64_t bits = static_cast<uint64_t>(n + 1023) << 52;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// ln 2, 1 / ln 2 and pi / 2 in three parts, the first two of 33 bits (Cody and Waite), so
// that k times them is exact for the few k the kernels reduce by; all from 300-bit values.
constexpr DD kLn2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr DD kInverseLn2{0x1.71547652b82fep+0, 0x1.777d0ffda0d24p-56};
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1; // only picks the quarter turn

// The logarithm's centres 1 + j / 64 and the exponential's steps 2^(j / 64).
constexpr int kSteps = 64;
// The series of sin and cos: terms to z^13, past which (pi / 4)^28 / 28! < 2^-100.
constexpr int kSeriesTerms = 14;

struct Tables {
    DD log_centre[kSteps];     // ln(1 + j / 64)
    DD exp_step[kSteps];       // 2^(j / 64)
    DD sin_term[kSeriesTerms]; // (-1)^i / (2i + 1)!
    DD cos_term[kSeriesTerms]; // (-1)^i / (2i)!
};

// ln(c) for 1 <= c <= 2 by the series of atanh in double-double: 2 (s + s^3/3 + s^5/5 ...),
// s = (c - 1) / (c + 1) <= 1/3, each term a ninth of the last at most.
DD log_by_series(double c) {
    const DD s = divide(DD{c - 1, 0}, DD{c + 1, 0});
    const DD s2 = mul(s, s);
    DD sum = s, power = s;
    for (int k = 1; k < 60; ++k) {
        power = mul(power, s2);
        const DD term = divide(power, DD{2.0 * k + 1, 0});
        sum = add(sum, term);
        if (std::fabs(term.hi) < 0x1p-112 * std::fabs(sum.hi)) {
            break;
        }
    }
    return DD{2 * sum.hi, 2 * sum.lo};
}

// e^a for |a| < 1 by its Taylor series in double-double.
DD exp_by_series(DD a) {
    DD sum{1, 0}, term{1, 0};
    for (int n = 1; n < 60; ++n) {
        term = divide(mul(term, a), DD{static_cast<double>(n), 0});
        sum = add(sum, term);
        if (std::fabs(term.hi) < 0x1p-112) {
            break;
        }
    }
    return sum;
}

Tables make_tables() {
    Tables t;
    for (int j = 0; j < kSteps; ++j) {
        t.log_centre[j] = j == 0 ? DD{0, 0} : log_by_series(1.0 + j / 64.0);
        t.exp_step[j] = exp_by_series(mul(kLn2, j / 64.0));
    }
    DD inverse_factorial{1, 0}; // 1 / n!
    for (int n = 0; n < 2 * kSeriesTerms; ++n) {
        if (n > 0) {
            inverse_factorial = divide(inverse_factorial, DD{static_cast<double>(n), 0});
        }
        const DD signed_term = (n / 2) % 2 == 0 ? inverse_factorial : negative(inverse_factorial);
        (n % 2 == 0 ? t.cos_term : t.sin_term)[n / 2] = signed_term;
    }
    return t;
}

const Tables& tables() {
    static const Tables t = make_tables();
    return t;
}

// ln(x) for a positive finite float, in double-double: x = 2^e m, m within 1/128 of a centre
// c = 1 + j / 64, and ln(m / c) = 2 atanh(u), u = (m - c) / (m + c), |u| <= 2^-8.
DD log_of(float x) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>(bits >> 23) - 127;
    uint32_t fraction = bits & 0x7FFFFF;
    if (bits >> 23 == 0) { // below the normal floats: shift the fraction up
        e = -126;
        while (!(fraction & 0x800000)) {
            fraction <<= 1;
            --e;
        }
        fraction &= 0x7FFFFF;
    }
    double m = 1.0 + fraction / 8388608.0; // exactly
    int j = static_cast<int>(fraction >> 17) + static_cast<int>((fraction >> 16) & 1);
    if (j == kSteps) { // just below a power of two: as m / 2 near 1, with no cancellation
        m /= 2;
        ++e;
        j = 0;
    }
    const double c = 1.0 + j / 64.0;
    const double num = m - c, den = m + c; // both exact
    const double u = num / den;
    const DD product = two_prod(u, den);
    const double u_low = ((num - product.hi) - product.lo) / den;
    const double z = u * u;
    const double tail = 2 * u * z * (1.0 / 3 + z * (1.0 / 5 + z * (1.0 / 7 + z * (1.0 / 9))));
    const DD near_centre = fast_two_sum(2 * u, 2 * u_low + tail);
    return add(add(mul(kLn2, static_cast<double>(e)), tables().log_centre[j]), near_centre);
}

// e^t for a double-double t, |t| < 700: t = (64 n + j) ln2 / 64 + r, |r| <= ln2 / 128, and
// e^t = 2^n 2^(j / 64) e^r, the last by its series to r^6.
DD exp_of(DD t) {
    const double k = std::round(t.hi * (kSteps * kInverseLn2.hi));
    const int whole = static_cast<int>(k);
    const int j = ((whole % kSteps) + kSteps) % kSteps;
    const int n = (whole - j) / kSteps;
    const DD k_ln2 = two_prod(k, kLn2.hi / kSteps); // exact
    DD r = add(t, negative(k_ln2));
    r = add(r, -k * (kLn2.lo / kSteps));
    const double h = r.hi;
    const double q =
        h * h *
        (1.0 / 2 +
         h * (1.0 / 6 + h * (1.0 / 24 + h * (1.0 / 120 + h * (1.0 / 720 + h * (1.0 / 5040))))));
    DD e = fast_two_sum(1.0, h);
    e = add(e, r.lo + (q + h * r.lo));
    const DD y = mul(tables().exp_step[j], e);
    // 2^n in two steps where one would leave the doubles' range.
    const int first = n < -1000 ? -1000 : (n > 1000 ? 1000 : n);
    const double scale = power_of_two(first) * power_of_two(n - first);
    return DD{y.hi * scale, y.lo * scale};
}

// The float next to f towards `towards` (f positive or negative, not zero).
float next_float(float f, double towards) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    const bool away_from_zero = (towards > f) == (f > 0);
    bits = away_from_zero ? bits + 1 : bits - 1;
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The series of sin(r) and cos(r) for a double-double |r| <= pi / 4, in double-double.
DD sin_series(DD r) {
    const Tables& t = tables();
    const DD z = mul(r, r);
    DD sum = t.sin_term[kSeriesTerms - 1];
    for (int i = kSeriesTerms - 2; i >= 0; --i) {
        sum = add(mul(sum, z), t.sin_term[i]);
    }
    return mul(sum, r);
}

DD cos_series(DD r) {
    const Tables& t = tables();
    const DD z = mul(r, r);
    DD sum = t.cos_term[kSeriesTerms - 1];
    for (int i = kSeriesTerms - 2; i >= 0; --i) {
        sum = add(mul(sum, z), t.cos_term[i]);
    }
    return sum;
}

// sin(x) and cos(x) for 0 <= x <= 10, in double-double: x = k pi / 2 + r, |r| <= pi / 4,
// r exact to 2^-110 or so (k pi / 2 in three parts: k times the first two is exact).
void sin_cos(double x, DD* sin_x, DD* cos_x) {
    const double k = std::round(x * kTwoOverPi);
    DD r = two_sum(x - k * kHalfPi1, -k * kHalfPi2);
    r = add(r, -k * kHalfPi3);
    const DD s = sin_series(r), c = cos_series(r);
    switch (static_cast<int>(k) & 3) {
    case 0:
        *sin_x = s;
        *cos_x = c;
        break;
    case 1:
        *sin_x = c;
        *cos_x = negative(s);
        break;
    case 2:
        *sin_x = negative(s);
        *cos_x = negative(c);
        break;
    default:
        *sin_x = negative(c);
        *cos_x = s;
        break;
    }
}

// Arm's powf (optimized-routines; the one glibc and musl have, and so Linux and the page had
// from their C libraries), its tables and its steps as they are, with no fused operations:
// x = 2^k z, log2(x) = k + log2(c) + log1p(z / c - 1) / ln2 by a polynomial, c one of 16
// centres; then 2^(y log2 x) = 2^(j / 32) 2^r, the first from a table, the second by a
// polynomial. Not correctly rounded (0.82 ulp at most), but the values glibc gives, for every
// float, and so what the grey pictures were made with.
//
// Copyright (c) 2017-2018, Arm Limited.
// SPDX-License-Identifier: MIT
namespace arm {

struct Log2Centre {
    double invc, logc;
};
constexpr Log2Centre kLog2Table[16] = {
    {0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2}, {0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2},
    {0x1.49539f0f010bp+0, -0x1.7418b0a1fb77bp-2},  {0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2},
    {0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2}, {0x1.25e227b0b8eap+0, -0x1.97c1d1b3b7afp-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3}, {0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4},
    {0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},  {0x1.ca4b31f026aap-1, 0x1.476a9543891bap-3},
    {0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2},
    {0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2},  {0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2},
};
constexpr double kLog2Poly[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                 -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp0};
// kExp2Table[i] = bits of 2^(i / 32), less i << 47.
constexpr uint64_t kExp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr double kExp2Shift = 0x1.8p+52 / 32;
constexpr double kExp2Poly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};

double as_double(uint64_t bits) {
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint64_t bits_of(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// log2 of the float whose bits are ix (a subnormal's normalised, its exponent below zero).
double log2_of(uint32_t ix) {
    constexpr uint32_t kOff = 0x3f330000;
    const uint32_t tmp = ix - kOff;
    const uint32_t i = (tmp >> (23 - 4)) % 16;
    const uint32_t top = tmp & 0xff800000;
    const uint32_t iz = ix - top;
    const int k = static_cast<int32_t>(top) >> 23; // arithmetic shift
    float zf = 0;
    std::memcpy(&zf, &iz, sizeof zf);
    const double z = zf;
    const double r = z * kLog2Table[i].invc - 1;
    const double y0 = kLog2Table[i].logc + static_cast<double>(k);
    const double r2 = r * r;
    double y = kLog2Poly[0] * r + kLog2Poly[1];
    const double p = kLog2Poly[2] * r + kLog2Poly[3];
    const double r4 = r2 * r2;
    double q = kLog2Poly[4] * r + y0;
    q = p * r2 + q;
    y = y * r4 + q;
    return y;
}

// 2^xd for xd in -150..128, rounded to a float.
float exp2_of(double xd) {
    double kd = xd + kExp2Shift;
    const uint64_t ki = bits_of(kd);
    kd -= kExp2Shift; // k / 32
    const double r = xd - kd;
    uint64_t t = kExp2Table[ki % 32];
    t += ki << (52 - 5);
    const double s = as_double(t);
    const double z = kExp2Poly[0] * r + kExp2Poly[1];
    const double r2 = r * r;
    double y = kExp2Poly[2] * r + 1;
    y = z * r2 + y;
    y = y * s;
    return static_cast<float>(y);
}

} // namespace arm

} // namespace

float exact_cbrt(float x) {
    if (x == 0 || !std::isfinite(x)) {
        return x;
    }
    if (x < 0) {
        return -exact_cbrt(-x);
    }
    // x = m 2^(3q), 1 <= m < 8, in doubles (exact, for every float).
    const double xd = x;
    uint64_t bits = 0;
    std::memcpy(&bits, &xd, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    const int q = e >= 0 ? e / 3 : -((2 - e) / 3);
    const double m = xd * power_of_two(-3 * q);
    // A start within 1.1% of cbrt(m), then two of Halley's steps, each cubing the error: to
    // 2e-6, then past the double's own rounding.
    double y =
        m < 4 ? 0.70597 + m * (0.33299 + m * -0.028721) : 0.99196 + m * (0.17286 + m * -0.0058839);
    for (int i = 0; i < 2; ++i) {
        const double y3 = y * y * y;
        y = y * (y3 + 2 * m) / (2 * y3 + m);
    }
    const double root = y * power_of_two(q); // within 2^-50 of the root
    const float near = static_cast<float>(root);
    const double back = near;
    if (back == root) {
        return near;
    }
    // The rounding boundary between `near` and its neighbour on root's side. Where root is
    // clear of it, near is the answer; else which side of it the exact root lies on, from its
    // cube against x, exactly: the boundary has 25 bits, so its square is exact in a double
    // and its cube a double-double.
    const float other = next_float(near, root);
    const double boundary = (back + static_cast<double>(other)) / 2;
    if (std::fabs(root - boundary) > 0x1p-45 * root) {
        return near;
    }
    const DD cube = two_prod(boundary * boundary, boundary);
    const double over = cube.hi - xd; // exact: the two are within a float's ulp
    const bool root_below = over > -cube.lo;
    return root_below == (other < near) ? other : near;
}

float exact_powf(float x, float y) {
    uint32_t ix = 0, iy = 0;
    std::memcpy(&ix, &x, sizeof ix);
    std::memcpy(&iy, &y, sizeof iy);
    if (x == 1.0f || y == 0.0f) {
        return 1.0f;
    }
    if (std::isnan(x) || std::isnan(y) || x < 0) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (x == 0) {
        return y > 0 ? 0.0f : std::numeric_limits<float>::infinity();
    }
    if (std::isinf(x) || std::isinf(y)) {
        return (x > 1) == (y > 0) ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    if (ix < 0x00800000) { // below the normal floats: normalised, the exponent below zero
        const float scaled = x * 0x1p23f;
        std::memcpy(&ix, &scaled, sizeof ix);
        ix -= 23u << 23;
    }
    const double ylogx = static_cast<double>(y) * arm::log2_of(ix);
    if (ylogx > 0x1.fffffffd1d571p+6) {
        return std::numeric_limits<float>::infinity();
    }
    if (ylogx <= -150.0) {
        return 0.0f;
    }
    return arm::exp2_of(ylogx);
}

double exact_pow(float x, double y) {
    if (x == 1.0f || y == 0.0) {
        return 1.0;
    }
    if (std::isnan(x) || std::isnan(y) || x < 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (x == 0) {
        return y > 0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (std::isinf(x) || std::isinf(y)) {
        return (x > 1) == (y > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    const DD t = mul(log_of(x), y);
    if (t.hi > 709) {
        return std::numeric_limits<double>::infinity();
    }
    if (t.hi < -708) {
        return 0.0;
    }
    return exp_of(t).hi;
}

double exact_log2(float x) {
    if (std::isnan(x) || x < 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (x == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    if (std::isinf(x)) {
        return x;
    }
    return mul(log_of(x), kInverseLn2).hi;
}

double exact_sin(double x) {
    DD s{0, 0}, c{0, 0};
    sin_cos(x, &s, &c);
    return s.hi;
}

double exact_tan(double x) {
    DD s{0, 0}, c{0, 0};
    sin_cos(x, &s, &c);
    return divide(s, c).hi;
}

} // namespace bmp2grey
