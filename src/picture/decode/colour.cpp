#include "colour.h"

#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

#include "exact_maths.h"

namespace bmp2grey {

namespace {

Status unreadable(const std::string& why) {
    Status status = failure(Reason::profile_unreadable);
    status.message = why;
    return status;
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Status make_transform(cmsHPROFILE source, SampleKind kind, ColourTransform* out) {
    Profile srgb(cmsCreate_sRGBProfile());
    const cmsUInt32Number in = kind == SampleKind::rgba           ? TYPE_RGBA_8
                               : kind == SampleKind::grey_in_rgba ? TYPE_GRAY_8
                                                                  : TYPE_CMYK_8_REV;
    const cmsUInt32Number out_format = kind == SampleKind::grey_in_rgba ? TYPE_RGB_8 : TYPE_RGBA_8;
    cmsHTRANSFORM transform =
        srgb ? cmsCreateTransform(source, in, srgb.get(), out_format, INTENT_PERCEPTUAL,
                                  kind == SampleKind::rgba ? cmsFLAGS_COPY_ALPHA : 0)
             : nullptr;
    if (!transform) {
        return unreadable("Little CMS cannot build a transform from it");
    }
    out->handle.reset(transform);
    out->kind = kind;
    return Status{};
}

// How near a profile's numbers must be to sRGB's for the profile to be sRGB: its colorants as
// the profile connection space holds them (published sRGB profiles differ in the fourth
// decimal, from rounding and from the adaptation to D50 each maker chose; 0.0015 of XYZ is
// far under a step a viewer can see), and its curves, turned back through sRGB's, within a
// quarter of an 8-bit step.
constexpr double kColorantTolerance = 0.0015;
constexpr double kCurveTolerance = 0.25 / 255;

// Whether an RGB profile does what sRGB does: a matrix and three curves (a profile with
// lookup tables would be used through them, so it is never taken for sRGB) whose colorants and
// curves are sRGB's. Such a picture is sRGB already: transforming it would spend a fifth of a
// camera JPEG's time to change nothing a viewer sees.
bool is_srgb(cmsHPROFILE profile) {
    static const cmsTagSignature kTables[] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag,
                                              cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag};
    if (!cmsIsMatrixShaper(profile)) {
        return false;
    }
    for (const cmsTagSignature table : kTables) {
        if (cmsIsTag(profile, table)) {
            return false;
        }
    }
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) {
        return false;
    }
    static const cmsTagSignature kColorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                                 cmsSigBlueColorantTag};
    for (const cmsTagSignature tag : kColorants) {
        const auto* have = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
        const auto* want = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), tag));
        if (!have || !want || std::fabs(have->X - want->X) > kColorantTolerance ||
            std::fabs(have->Y - want->Y) > kColorantTolerance ||
            std::fabs(have->Z - want->Z) > kColorantTolerance) {
            return false;
        }
    }
    static const cmsTagSignature kCurves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                              cmsSigBlueTRCTag};
    for (const cmsTagSignature tag : kCurves) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
        if (!curve) {
            return false;
        }
        for (int i = 0; i <= 255; ++i) {
            const double v = i / 255.0;
            const cmsFloat32Number light =
                cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v));
            const double back = light <= 0.0031308 ? light * 12.92
                                                   : 1.055 * exact_pow(light, 1 / 2.4) - 0.055;
            if (!(std::fabs(back - v) <= kCurveTolerance)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void ColourTransformDeleter::operator()(void* transform) const {
    cmsDeleteTransform(transform);
}

Status colour_from_icc(const uint8_t* bytes, size_t size, SampleKind kind, ColourTransform* out) {
    Profile profile(cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size)));
    if (!profile) {
        return unreadable("it is not an ICC profile Little CMS reads");
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    const cmsColorSpaceSignature wanted = kind == SampleKind::rgba           ? cmsSigRgbData
                                          : kind == SampleKind::grey_in_rgba ? cmsSigGrayData
                                                                             : cmsSigCmykData;
    if (space != wanted) {
        const char* picture = kind == SampleKind::rgba           ? "an RGB"
                              : kind == SampleKind::grey_in_rgba ? "a grey"
                                                                 : "a CMYK";
        return unreadable(std::string("it does not describe ") + picture + " picture's samples");
    }
    if (kind == SampleKind::rgba && is_srgb(profile.get())) {
        out->handle.reset();
        out->kind = kind;
        return Status{};
    }
    return make_transform(profile.get(), kind, out);
}

Status colour_from_png_chunks(double gamma, const double* c, ColourTransform* out) {
    if (!(gamma > 0.01 && gamma < 100)) {
        return unreadable("its gAMA chunk holds no usable gamma");
    }
    // sRGB's white and primaries, the ones PNG means when cHRM is absent.
    static const double kSrgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const double* chroma = c ? c : kSrgb;
    bool srgb_primaries = true;
    for (int i = 0; i < 8; ++i) {
        srgb_primaries = srgb_primaries && std::fabs(chroma[i] - kSrgb[i]) < 0.0015;
    }
    if (srgb_primaries && std::fabs(gamma - 1 / 2.2) < 0.005) {
        out->handle.reset();
        return Status{};
    }
    const cmsCIExyY white = {chroma[0], chroma[1], 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {chroma[2], chroma[3], 1.0}, {chroma[4], chroma[5], 1.0}, {chroma[6], chroma[7], 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1 / gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(curve ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr);
    if (curve) {
        cmsFreeToneCurve(curve);
    }
    if (!profile) {
        return unreadable("its gAMA and cHRM chunks describe no colours");
    }
    return make_transform(profile.get(), SampleKind::rgba, out);
}

void to_srgb(const ColourTransform& t, const uint8_t* row, uint32_t width, uint8_t* rgba) {
    if (!t.handle) {
        return;
    }
    if (t.kind == SampleKind::grey_in_rgba) {
        // One grey a pixel in, three out; alpha stays where it is.
        std::vector<uint8_t> grey(width), rgb(static_cast<size_t>(width) * 3);
        for (uint32_t x = 0; x < width; ++x) {
            grey[x] = row[4 * x];
        }
        cmsDoTransform(t.handle.get(), grey.data(), rgb.data(), width);
        for (uint32_t x = 0; x < width; ++x) {
            rgba[4 * x] = rgb[3 * x];
            rgba[4 * x + 1] = rgb[3 * x + 1];
            rgba[4 * x + 2] = rgb[3 * x + 2];
        }
        return;
    }
    cmsDoTransform(t.handle.get(), row, rgba, width);
    if (t.kind == SampleKind::cmyk_inverted) {
        for (uint32_t x = 0; x < width; ++x) {
            rgba[4 * x + 3] = 255;
        }
    }
}

} // namespace bmp2grey
