// The converter's level codes: the two bits a pixel takes in the packed plane. A type of
// their own, so the panel levels of preparing (panel_level.h), which count 0, 1, 2, can never
// be packed or drawn as if they were codes.
#pragma once

#include <cstdint>

namespace bmp2grey {

enum class GreyCode : uint8_t {
    light = 0, // near white, or strong red
    mid = 1,   // mid grey
    dark = 3,  // every other pixel; 2 is never written
};

// The two bits as they stand in the plane.
constexpr uint8_t code_bits(GreyCode code) {
    return static_cast<uint8_t>(code);
}

// The code held in two bits of a plane the reader accepted (which never holds 2).
constexpr GreyCode code_from_bits(uint8_t bits) {
    return bits == 0 ? GreyCode::light : bits == 1 ? GreyCode::mid : GreyCode::dark;
}

// The grey the panel shows for each code: light 255, mid grey 128, dark 0 (the preview draws
// these, and preparing writes them).
constexpr uint8_t preview_grey(GreyCode code) {
    return code == GreyCode::light ? 255 : code == GreyCode::mid ? 128 : 0;
}

} // namespace bmp2grey
