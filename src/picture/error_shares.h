// Where error diffusion sends a pixel's error, for the grey dither and the grey-and-red one
// alike: to (forward * dx, dy), the share `weight`. The shares reach two rows down and two
// columns across at most, which the dithers' error rows and margins are sized for.
#pragma once

namespace bmp2grey {

struct ErrorShare {
    int dx;
    int dy;
    float weight;
};

// Floyd-Steinberg: 7, 3, 5 and 1 sixteenths.
constexpr ErrorShare kFloydSteinberg[] = {
    {1, 0, 7.0f / 16}, {-1, 1, 3.0f / 16}, {0, 1, 5.0f / 16}, {1, 1, 1.0f / 16}};

// Atkinson: six neighbours an eighth each; a quarter is let go.
constexpr ErrorShare kAtkinson[] = {{1, 0, 1.0f / 8}, {2, 0, 1.0f / 8}, {-1, 1, 1.0f / 8},
                                    {0, 1, 1.0f / 8}, {1, 1, 1.0f / 8}, {0, 2, 1.0f / 8}};

// The 8x8 ordered pattern: thresholds 0..63, each used once in a tile.
constexpr unsigned char kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

} // namespace bmp2grey
