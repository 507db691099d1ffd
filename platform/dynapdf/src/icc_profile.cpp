/*
 * Builds a complete sRGB ICC profile in memory and reads a few facts out of profiles supplied by
 * others. The matrix helpers derive the three D50-adapted colorants, buildProfile serialises them
 * with the text and curve tags, and the header is filled in last, when the total size is known.
 * ICC numbers are big-endian, so writing goes through the put and push helpers and reading through
 * get32. builtInSrgbProfile keeps one shared copy, while inspectIccProfile checks sizes and
 * offsets against the buffer before it follows them.
 */
#include "icc_profile.h"

#include <array>
#include <cmath>
#include <cstring>

namespace dynapdf {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Row-by-column product, accumulated into a zeroed result. With column vectors b acts first and a
// second, so argument order matters.
Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Vec3 apply(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            r[i] += m[i][k] * v[k];
    return r;
}

// Adjugate divided by the determinant. There is no test for a zero determinant, so the matrix must
// be invertible; the fixed primaries and Bradford matrices passed here are.
Mat3 inverse(const Mat3& m) {
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Scales a chromaticity to luminance Y = 1, so y must not be zero. Red (0.64, 0.33) becomes about
// (1.939, 1, 0.091).
Vec3 xyToXYZ(double x, double y) {
    return {x / y, 1.0, (1.0 - x - y) / y};
}

// The sRGB colorants adapted to the D50 connection space with the Bradford transform, as ICC
// version 2 display profiles carry them: the columns of the RGB-to-XYZ matrix.
Mat3 srgbColorantsD50() {
    const Vec3 red = xyToXYZ(0.64, 0.33), green = xyToXYZ(0.30, 0.60), blue = xyToXYZ(0.15, 0.06);
    const Vec3 d65 = xyToXYZ(0.3127, 0.3290);
    const Vec3 d50 = {0.9642, 1.0, 0.8249}; // the ICC connection-space illuminant
    Mat3 primaries = {
        {{red[0], green[0], blue[0]}, {red[1], green[1], blue[1]}, {red[2], green[2], blue[2]}}};
    // Solves for the amount of each primary that makes RGB (1, 1, 1) add up to the D65 white; each
    // column is then multiplied by its amount.
    Vec3 scale = apply(inverse(primaries), d65);
    Mat3 rgbToXyz{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rgbToXyz[i][j] = primaries[i][j] * scale[j];
    const Mat3 bradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    Vec3 src = apply(bradford, d65), dst = apply(bradford, d50);
    Mat3 gain = {{{dst[0] / src[0], 0, 0}, {0, dst[1] / src[1], 0}, {0, 0, dst[2] / src[2]}}};
    // Read from right to left: into Bradford cone space, scale each cone response from D65 to D50,
    // and back to XYZ. White therefore lands on the connection-space illuminant.
    Mat3 adapt = multiply(inverse(bradford), multiply(gain, bradford));
    return multiply(adapt, rgbToXyz);
}

// Overwrites four existing bytes, most significant first; the vector must already reach at + 4.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}
void push32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}
void push16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void pushSig(std::vector<uint8_t>& b, const char* sig) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(sig[i]));
}
// Signed 15.16 fixed point, rounded to nearest: 0.9642 * 65536 = 63189.8 gives 63190. The cast
// through int32_t keeps negative values in two's complement.
uint32_t s15Fixed16(double v) {
    return uint32_t(int32_t(std::lround(v * 65536.0)));
}
uint32_t sig(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

std::vector<uint8_t> xyzTag(const Vec3& v) {
    std::vector<uint8_t> t;
    pushSig(t, "XYZ ");
    push32(t, 0);
    for (double c : v)
        push32(t, s15Fixed16(c));
    return t;
}

std::vector<uint8_t> buildProfile() {
    const Mat3 m = srgbColorantsD50();
    const char* description = "sRGB built-in";
    const char* copyright = "No copyright, use freely";

    // The curve tag must stay the last one added, because the shared gTRC and bTRC entries are
    // taken from the final table entry.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tags;
    {
        std::vector<uint8_t> t;
        pushSig(t, "desc");
        push32(t, 0);
        // The count includes the terminating NUL: 13 characters give 14.
        uint32_t n = uint32_t(std::strlen(description) + 1);
        push32(t, n);
        t.insert(t.end(), description, description + n);
        push32(t, 0);             // Unicode language code
        push32(t, 0);             // Unicode count
        push16(t, 0);             // ScriptCode code
        t.push_back(0);           // ScriptCode count
        t.insert(t.end(), 67, 0); // Macintosh description
        tags.push_back({sig("desc"), t});
    }
    {
        std::vector<uint8_t> t;
        pushSig(t, "text");
        push32(t, 0);
        t.insert(t.end(), copyright, copyright + std::strlen(copyright) + 1);
        tags.push_back({sig("cprt"), t});
    }
    tags.push_back({sig("wtpt"), xyzTag({0.9642, 1.0, 0.8249})});
    // A colorant is a column of the matrix, hence the varying first index.
    tags.push_back({sig("rXYZ"), xyzTag({m[0][0], m[1][0], m[2][0]})});
    tags.push_back({sig("gXYZ"), xyzTag({m[0][1], m[1][1], m[2][1]})});
    tags.push_back({sig("bXYZ"), xyzTag({m[0][2], m[1][2], m[2][2]})});
    {
        // The sRGB transfer function sampled at 1024 points: linear below 0.04045, a 2.4 power
        // curve with offset above.
        std::vector<uint8_t> t;
        pushSig(t, "curv");
        push32(t, 0);
        const int n = 1024;
        push32(t, n);
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 makes the ends exact: i = 0 gives 0 and i = 1023 gives 65535.
            double v = double(i) / (n - 1);
            double lin = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            push16(t, uint16_t(std::lround(lin * 65535.0)));
        }
        tags.push_back({sig("rTRC"), t});
    }

    const size_t tagCount = tags.size() + 2; // gTRC and bTRC share the rTRC data
    std::vector<uint8_t> p(128, 0);
    push32(p, uint32_t(tagCount));
    size_t tableAt = p.size();
    // Reserves the tag table before the data, since offsets are known only once the data is
    // placed. Nine tags take 108 bytes, so data starts at 132 + 108 = 240.
    p.resize(p.size() + 12 * tagCount);
    std::vector<std::array<uint32_t, 3>> entries;
    for (auto& [tagSig, data] : tags) {
        while (p.size() % 4)
            p.push_back(0);
        entries.push_back({tagSig, uint32_t(p.size()), uint32_t(data.size())});
        p.insert(p.end(), data.begin(), data.end());
    }
    auto trc = entries.back();
    entries.push_back({sig("gTRC"), trc[1], trc[2]});
    entries.push_back({sig("bTRC"), trc[1], trc[2]});
    for (size_t i = 0; i < entries.size(); ++i)
        for (int k = 0; k < 3; ++k)
            put32(p, tableAt + 12 * i + 4 * k, entries[i][k]);
    while (p.size() % 4)
        p.push_back(0);

    // Written after the final padding so that the header's size equals the vector's length. Header
    // fields not set below stay zero.
    put32(p, 0, uint32_t(p.size()));
    put32(p, 8, 0x02100000); // version 2.1
    put32(p, 12, sig("mntr"));
    put32(p, 16, sig("RGB "));
    put32(p, 20, sig("XYZ "));
    // Creation date 2024-01-01 00:00:00: fixed, so that the profile is the same in every file.
    const uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        p[24 + 2 * i] = uint8_t(date[i] >> 8);
        p[25 + 2 * i] = uint8_t(date[i]);
    }
    put32(p, 36, sig("acsp"));
    put32(p, 64, 0); // perceptual
    put32(p, 68, s15Fixed16(0.9642));
    put32(p, 72, s15Fixed16(1.0));
    put32(p, 76, s15Fixed16(0.8249));
    return p;
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

} // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<uint8_t>& builtInSrgbProfile() {
    static const std::vector<uint8_t> profile = buildProfile();
    return profile;
}

IccInfo inspectIccProfile(const std::vector<uint8_t>& data) {
    IccInfo info;
    // 132 bytes are the 128-byte header plus the tag count.
    if (data.size() < 132)
        return info;
    uint32_t size = get32(data, 0);
    if (size < 132 || size > data.size() || std::memcmp(&data[36], "acsp", 4) != 0)
        return info;
    uint32_t count = get32(data, 128);
    // Dividing the available space, instead of multiplying the count by 12, keeps a huge count
    // from overflowing.
    if (count > (size - 132) / 12)
        return info;
    info.valid = true;
    info.majorVersion = data[8];
    info.colourSpace.assign(reinterpret_cast<const char*>(&data[16]), 4);
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = 132 + 12 * size_t(i);
        if (get32(data, e) != sig("desc"))
            continue;
        uint32_t off = get32(data, e + 4), len = get32(data, e + 8);
        // Comparing len with size - off avoids the wrap that off + len could have. Twelve bytes
        // cover the type signature, reserved word and character count.
        if (off > size || len > size - off || len < 12)
            break;
        // A description stored as another type, such as the multi-language type of version 4
        // profiles, leaves the string empty while the profile still counts as valid.
        if (std::memcmp(&data[off], "desc", 4) == 0) {
            uint32_t n = get32(data, off + 8);
            if (n > 0 && n <= len - 12) {
                const char* s = reinterpret_cast<const char*>(&data[off + 12]);
                // Stops at the first NUL or after n bytes, so text without a terminator is not
                // read beyond its count.
                info.description.assign(s, strnlen(s, n));
            }
        }
        break;
    }
    return info;
}

} // namespace dynapdf
