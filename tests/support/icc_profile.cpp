#include "icc_profile.h"

#include <lcms2.h>

std::vector<uint8_t> adobe_rgb_profile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE adobe = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(adobe, nullptr, &size);
    std::vector<uint8_t> profile(size);
    cmsSaveProfileToMem(adobe, profile.data(), &size);
    cmsFreeToneCurve(curve);
    cmsCloseProfile(adobe);
    return profile;
}

std::vector<uint8_t> linear_grey_profile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(grey, nullptr, &size);
    std::vector<uint8_t> profile(size);
    cmsSaveProfileToMem(grey, profile.data(), &size);
    cmsFreeToneCurve(curve);
    cmsCloseProfile(grey);
    return profile;
}
