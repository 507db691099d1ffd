// The library's own sRGB profile (ICC version 2.1, display class, RGB data, XYZ connection
// space), computed from the sRGB primaries, white point and transfer curve, for documents
// that need an output intent when the caller's profile cannot be used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dynapdf {

const std::vector<uint8_t>& builtInSrgbProfile();

// What the library needs to know of a profile the caller names.
struct IccInfo {
    bool valid = false; // a complete ICC header with the 'acsp' signature
    uint32_t majorVersion = 0;
    std::string colourSpace; // data colour space signature, e.g. "RGB "
    std::string description; // from the 'desc' tag when it can be read
};
IccInfo inspectIccProfile(const std::vector<uint8_t>& data);

} // namespace dynapdf
