// Colour management: a picture that says what its colours mean (an embedded ICC profile, or
// PNG's gAMA and cHRM) is turned into sRGB as it is decoded, before any light is added up, so
// it comes out as a viewer that honours the profile shows it. A picture that says nothing is
// sRGB, as browsers take it. Through Little CMS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "status.h"

namespace bmp2grey {

// What the decoded samples are, for the profile to describe.
enum class SampleKind { rgba, grey_in_rgba, cmyk_inverted };

struct ColourTransformDeleter {
    void operator()(void* transform) const;
};

// Turns one decoded row into sRGB, in place; empty when the picture is sRGB already.
struct ColourTransform {
    std::unique_ptr<void, ColourTransformDeleter> handle;
    SampleKind kind = SampleKind::rgba;
};

// From an ICC profile's bytes. A profile that cannot be read, or one for other samples than
// the picture's (a CMYK profile on an RGB picture), is profile_unreadable.
Status colour_from_icc(const uint8_t* profile, size_t size, SampleKind kind, ColourTransform* out);

// From PNG's chunks: `gamma` the file's gamma (gAMA, 0.45455 for 1/2.2), `chromaticities`
// white x, y, then red, green and blue x, y (cHRM), or null for sRGB's. A gamma near 1/2.2
// with sRGB's primaries is taken as sRGB itself, as PNG writers mean it, and left alone.
Status colour_from_png_chunks(double gamma, const double* chromaticities, ColourTransform* out);

// `width` pixels: 4 bytes each (RGBA, or grey repeated in RGB, alpha kept), or for
// cmyk_inverted 4 bytes of inverted inks in `row` turned into RGBA in `rgba`.
void to_srgb(const ColourTransform& transform, const uint8_t* row, uint32_t width, uint8_t* rgba);

} // namespace bmp2grey
