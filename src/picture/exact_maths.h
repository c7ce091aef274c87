// The project's own maths functions, for every result that decides a pixel, a level or a byte.
// The C libraries' cbrt, pow, log2, sin and tan differ in their last bits between glibc, MinGW
// and emscripten; these are the same sequence of IEEE-754 additions, multiplications and
// divisions (each exactly rounded, in every library) on every build, so the Linux, Windows and
// web programs give the same bytes by construction. They need floating point as IEEE-754 has
// it: no fused multiply-add (-ffp-contract=off, set for the whole project), no excess
// precision (x87) and no -ffast-math; exact_maths.cpp refuses to compile where it can tell.
//
// How exact: exact_cbrt is correctly rounded for every float. exact_powf is Arm's powf, the
// one glibc and musl (emscripten's C library) have, step for step: not correctly rounded, but
// glibc's very values for every float, so the pictures Linux made stay as they were. The
// others work in double-double (about 100 bits) and round once at the end: exact_pow's and
// exact_log2's doubles are the correctly rounded values for every input the project gives
// them (checked against quadruple precision: every odds the compressor weighs, the profile
// check's curve), exact_sin and exact_tan within a hair of half an ulp.
#pragma once

namespace bmp2grey {

// The cube root, correctly rounded: the float nearest the exact root, for every float.
float exact_cbrt(float x);

// x to the power y for x > 0 (0 for x == 0 and y > 0; NaN for x < 0): Arm's powf in floats,
// and rounded once from double-double in doubles.
float exact_powf(float x, float y);
double exact_pow(float x, double y);

// The base-2 logarithm of x > 0, rounded once to a double.
double exact_log2(float x);

// sin and tan for 0 <= x <= 10 (the resampling kernel's and the contrast's arguments), rounded
// once to a double.
double exact_sin(double x);
double exact_tan(double x);

} // namespace bmp2grey
