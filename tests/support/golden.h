// The golden pictures (tests/golden): drawings in the panel's three greys in every format
// bmp2grey-prepare reads, and what they must give, made with ImageMagick (make-golden.sh), so
// every build of ours is held to values none of them produced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One run of bmp2grey-prepare on a golden picture, and the levels it must give: "W H" and a
// line of B, G and W a row.
struct GoldenCase {
    std::string picture;           // a file name in golden_folder()
    std::vector<std::string> args; // the options, before the input (--dither none and more)
    std::string levels;            // what the prepared BMP must hold
};

std::string golden_folder();

// Every golden picture with --dither none, and the orientation options on one of them, the
// expected levels turned by a plain rotation written here.
std::vector<GoldenCase> golden_cases();

// The picture and its options, for a test's trace.
std::string golden_case_name(const GoldenCase& c);

// A prepared BMP's pixels in the levels' form; "not a prepared BMP" if it is none.
std::string levels_of_prepared(const std::vector<uint8_t>& bmp);

// The converter's golden pictures: a 24-bit BMP and its Grey_2BPP values, in order.
std::string golden_converter_picture();
std::vector<uint8_t> golden_converter_values();
