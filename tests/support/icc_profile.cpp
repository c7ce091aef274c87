#include "icc_profile.h"

#include <lcms2.h>

namespace {

// The profile's bytes; the profile and its curve are closed.
std::vector<uint8_t> saved(cmsHPROFILE profile, cmsToneCurve* curve = nullptr) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    if (curve) {
        cmsFreeToneCurve(curve);
    }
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

std::vector<uint8_t> srgb_profile() {
    return saved(cmsCreate_sRGBProfile());
}

std::vector<uint8_t> rgb_profile(double red_x_shift, double gamma) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {0.64 + red_x_shift, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    // sRGB's curve as ICC's parametric type 4: a power of 2.4 with its straight foot.
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve =
        gamma > 0 ? cmsBuildGamma(nullptr, gamma) : cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return saved(cmsCreateRGBProfile(&white, &primaries, curves), curve);
}

std::vector<uint8_t> srgb_profile_with_table() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(profile, 2.1); // the table kept as version 2's lut16Type
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    // A 2 x 2 x 2 grid; what it holds does not matter, only that the profile has it.
    cmsPipelineInsertStage(table, cmsAT_BEGIN, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsPipelineFree(table);
    return saved(profile);
}
