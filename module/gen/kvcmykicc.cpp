// kvcmykicc OUT.icc: writes the CMYK output profile that the filter module carries as its
// resource "BINARY" 214 (ICC version 2.1, output class, CMYK data, Lab connection space).
//
// The profile describes a naive printer whose inks act as ideal filters over an sRGB display:
//
//   R = (1 - C)(1 - K),  G = (1 - M)(1 - K),  B = (1 - Y)(1 - K)
//
// and the sRGB colour is taken to Lab (D50) through Little CMS's own sRGB profile. That is
// the CMYK to Lab table (A2B0). The Lab to CMYK table (B2A0) inverts the model exactly with
// full grey-component replacement: Lab to sRGB (clipped to the sRGB gamut), c = 1 - R,
// m = 1 - G, y = 1 - B, K = min(c, m, y) and C = (c - K) / (1 - K) and so on (C = M = Y = 0
// when K = 1). The gamut tag marks the Lab colours outside sRGB. The colorimetric and
// saturation intents use the same tables as the perceptual one.
//
// The tables are version 2 16-bit LUTs, so their Lab values are in the version 2 encoding.
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const char kDescription[] = "CMYK";
const char kCopyright[] = "Copyright Kestrovan Software a.s";
const cmsUInt32Number kCmykToLabPoints = 11; // per CMYK channel
const cmsUInt32Number kLabToCmykPoints = 33; // per Lab channel
const cmsUInt32Number kGamutPoints = 17;     // per Lab channel

// The two colour transforms the samplers use.
struct Transforms {
    cmsHTRANSFORM rgbToLab = nullptr;
    cmsHTRANSFORM labToRgb = nullptr;
};

cmsUInt16Number Word(double v) {
    return cmsUInt16Number(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5);
}

cmsInt32Number CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const Transforms* t = static_cast<const Transforms*>(cargo);
    const double k = in[3] / 65535.0;
    const double rgb[3] = {(1.0 - in[0] / 65535.0) * (1.0 - k), (1.0 - in[1] / 65535.0) * (1.0 - k),
                           (1.0 - in[2] / 65535.0) * (1.0 - k)};
    cmsCIELab lab;
    cmsDoTransform(t->rgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab);
    return TRUE;
}

// The sRGB colour of a version 2 encoded Lab value, not clipped.
void LabToRgb(const Transforms* t, const cmsUInt16Number in[], double rgb[3]) {
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, in);
    cmsDoTransform(t->labToRgb, &lab, rgb, 1);
}

cmsInt32Number LabToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    double rgb[3];
    LabToRgb(static_cast<const Transforms*>(cargo), in, rgb);
    double cmy[3];
    for (int i = 0; i < 3; ++i) {
        cmy[i] = 1.0 - std::clamp(rgb[i], 0.0, 1.0);
    }
    const double k = std::min({cmy[0], cmy[1], cmy[2]});
    for (int i = 0; i < 3; ++i) {
        out[i] = k < 1.0 ? Word((cmy[i] - k) / (1.0 - k)) : 0;
    }
    out[3] = Word(k);
    return TRUE;
}

// 0 inside the gamut, rising with the distance outside it.
cmsInt32Number Gamut(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    double rgb[3];
    LabToRgb(static_cast<const Transforms*>(cargo), in, rgb);
    const double tolerance = 1e-3;
    double outside = 0.0;
    for (double v : rgb) {
        outside = std::max({outside, -v - tolerance, v - 1.0 - tolerance});
    }
    out[0] = outside > 0.0 ? Word(0.1 + outside) : 0;
    return TRUE;
}

// A pipeline of one CLUT filled by sampler; nullptr when it cannot be made.
cmsPipeline* Table(cmsUInt32Number inputs, cmsUInt32Number outputs, cmsUInt32Number points,
                   cmsSAMPLER16 sampler, Transforms* transforms) {
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, points, inputs, outputs, nullptr);
    if (clut == nullptr) {
        return nullptr;
    }
    cmsPipeline* pipeline = nullptr;
    if (!cmsStageSampleCLut16bit(clut, sampler, transforms, 0) ||
        (pipeline = cmsPipelineAlloc(nullptr, inputs, outputs)) == nullptr) {
        cmsStageFree(clut);
        return nullptr;
    }
    if (!cmsPipelineInsertStage(pipeline, cmsAT_END, clut)) {
        cmsStageFree(clut);
        cmsPipelineFree(pipeline);
        return nullptr;
    }
    return pipeline;
}

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const bool ok = mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    if (mlu != nullptr) {
        cmsMLUfree(mlu);
    }
    return ok;
}

bool WriteTable(cmsHPROFILE profile, cmsTagSignature tag, cmsPipeline* pipeline) {
    const bool ok = pipeline != nullptr && cmsWriteTag(profile, tag, pipeline);
    if (pipeline != nullptr) {
        cmsPipelineFree(pipeline);
    }
    return ok;
}

bool Build(cmsHPROFILE profile, Transforms* t) {
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    return WriteText(profile, cmsSigProfileDescriptionTag, kDescription) &&
           WriteText(profile, cmsSigCopyrightTag, kCopyright) &&
           cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
           WriteTable(profile, cmsSigAToB0Tag, Table(4, 3, kCmykToLabPoints, CmykToLab, t)) &&
           WriteTable(profile, cmsSigBToA0Tag, Table(3, 4, kLabToCmykPoints, LabToCmyk, t)) &&
           WriteTable(profile, cmsSigGamutTag, Table(3, 1, kGamutPoints, Gamut, t)) &&
           cmsLinkTag(profile, cmsSigAToB1Tag, cmsSigAToB0Tag) &&
           cmsLinkTag(profile, cmsSigAToB2Tag, cmsSigAToB0Tag) &&
           cmsLinkTag(profile, cmsSigBToA1Tag, cmsSigBToA0Tag) &&
           cmsLinkTag(profile, cmsSigBToA2Tag, cmsSigBToA0Tag);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvcmykicc OUT.icc\n");
        return 2;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr); // D50
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    Transforms t;
    if (srgb != nullptr && lab != nullptr) {
        const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
        t.rgbToLab =
            cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
        t.labToRgb =
            cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, flags);
    }
    // Written to a temporary name first, so that a failed run leaves no partial profile.
    const std::string path = argv[1];
    const std::string partial = path + ".part";
    bool ok = profile != nullptr && t.rgbToLab != nullptr && t.labToRgb != nullptr && Build(profile, &t) &&
              cmsSaveProfileToFile(profile, partial.c_str());
    if (ok && std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "kvcmykicc: the CMYK profile %s could not be made\n", path.c_str());
        std::remove(partial.c_str());
    }
    for (cmsHTRANSFORM transform : {t.rgbToLab, t.labToRgb}) {
        if (transform != nullptr) {
            cmsDeleteTransform(transform);
        }
    }
    for (cmsHPROFILE p : {profile, lab, srgb}) {
        if (p != nullptr) {
            cmsCloseProfile(p);
        }
    }
    return ok ? 0 : 1;
}
