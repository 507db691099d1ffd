// The JBIG2 stream around one generic region: file header, page information, region and end segments.
#include "jbig2enc_generic.h"

#include "generic_region.h"

#include <allheaders.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using kvjbig2::EncodeGenericRegion;
using kvjbig2::kNominalAdaptivePixels;

// Segment types.
constexpr uint8_t kImmediateLosslessGenericRegion = 38;
constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kEndOfPage = 49;
constexpr uint8_t kEndOfFile = 51;

constexpr uint8_t kFileId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kSequentialKnownPages = 0x01; // file header flags: sequential, page count present

constexpr uint32_t kPageInformationLength = 19;
constexpr uint32_t kRegionInformationLength = 17;
constexpr uint8_t kPageLossless = 0x01;          // page flags: eventually lossless, default white, OR
constexpr uint8_t kCombineOr = 0x00;             // region flags: external combination operator OR
constexpr uint8_t kTypicalPredictionFlag = 0x08; // generic region flags: TPGDON (MMR off, template 0)

class Writer {
public:
    void Byte(uint8_t value) { bytes.push_back(value); }
    void Bytes(const uint8_t* data, size_t count) { bytes.insert(bytes.end(), data, data + count); }
    void U16(uint32_t value) {
        Byte(static_cast<uint8_t>(value >> 8));
        Byte(static_cast<uint8_t>(value));
    }
    void U32(uint32_t value) {
        U16(value >> 16);
        U16(value & 0xFFFF);
    }

    // A segment header that refers to no other segment, with a one-byte page association.
    void SegmentHeader(uint32_t number, uint8_t type, uint8_t page, uint32_t dataLength) {
        U32(number);
        Byte(type); // flags: the type; page association in one byte; not deferred
        Byte(0);    // no referred-to segments, nothing retained
        Byte(page);
        U32(dataLength);
    }

    std::vector<uint8_t> bytes;
};

uint32_t Resolution(int value) {
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

uint8_t* Encode(PIX* bw, bool fullHeaders, int xres, int yres, bool typicalPrediction, int* length) {
    if (pixGetDepth(bw) != 1)
        return nullptr;
    const l_int32 width = pixGetWidth(bw);
    const l_int32 height = pixGetHeight(bw);
    const l_int32 wpl = pixGetWpl(bw);
    const l_uint32* data = pixGetData(bw);
    if (width <= 0 || height <= 0 || data == nullptr || wpl < (width + 31) / 32)
        return nullptr;
    if (pixSetPadBits(bw, 0) != 0)
        return nullptr;

    std::vector<uint8_t> code;
    EncodeGenericRegion(data, static_cast<uint32_t>(wpl), static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height), typicalPrediction, code);
    const size_t regionLength = kRegionInformationLength + 1 + sizeof kNominalAdaptivePixels + code.size();
    if (regionLength > INT_MAX - 1024)
        return nullptr;

    const uint8_t page = 1;
    Writer out;
    if (fullHeaders) {
        out.Bytes(kFileId, sizeof kFileId);
        out.Byte(kSequentialKnownPages);
        out.U32(1);
    }
    out.SegmentHeader(0, kPageInformation, page, kPageInformationLength);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    out.U32(Resolution(xres));
    out.U32(Resolution(yres));
    out.Byte(kPageLossless);
    out.U16(0); // not striped

    out.SegmentHeader(1, kImmediateLosslessGenericRegion, page, static_cast<uint32_t>(regionLength));
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    out.U32(0); // placed at the page's origin
    out.U32(0);
    out.Byte(kCombineOr);
    out.Byte(typicalPrediction ? kTypicalPredictionFlag : 0);
    for (int8_t at : kNominalAdaptivePixels)
        out.Byte(static_cast<uint8_t>(at));
    out.Bytes(code.data(), code.size());

    if (fullHeaders) {
        out.SegmentHeader(2, kEndOfPage, page, 0);
        out.SegmentHeader(3, kEndOfFile, 0, 0);
    }

    auto* result = static_cast<uint8_t*>(std::malloc(out.bytes.size()));
    if (result == nullptr)
        return nullptr;
    std::memcpy(result, out.bytes.data(), out.bytes.size());
    *length = static_cast<int>(out.bytes.size());
    return result;
}

} // namespace

uint8_t* jbig2_encode_generic(PIX* bw, bool full_headers, int xres, int yres, bool duplicate_line_removal,
                              int* length) {
    if (bw == nullptr || length == nullptr)
        return nullptr;
    try {
        return Encode(bw, full_headers, xres, yres, duplicate_line_removal, length);
    } catch (...) { // out of memory while encoding
        return nullptr;
    }
}
