#include "icc_profile.h"

#include <lcms2.h>

namespace {

// The profile's bytes; the profile and its curve are closed.
std::vector<uint8_t> saved(cmsHPROFILE profile, cmsToneCurve* curve) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsFreeToneCurve(curve);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

std::vector<uint8_t> adobe_rgb_profile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return saved(cmsCreateRGBProfile(&white, &primaries, curves), curve);
}

std::vector<uint8_t> linear_grey_profile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    return saved(cmsCreateGrayProfile(cmsD50_xyY(), curve), curve);
}
