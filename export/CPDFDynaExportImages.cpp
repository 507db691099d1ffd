// Images of the PDF-library back end: a packed DIB placed in a box of the page.
//
// 24- and 32-bit DIBs go to the library as raw DIB rows; 1-, 4- and 8-bit DIBs as a raw-image
// record over an indexed colour space made from the DIB's colour table.
//
// Transparency of 1-bit images: while transparency is on with black or white as the
// transparent colour, the library draws a 1-bit image as a stencil in the fill colour, its
// sample 0 standing for black and 1 for white whatever the colour table says. So the rows go
// in with sample 0 on the darker colour-table entry and 1 on the brighter one (an inverted copy
// when entry 0 is the brighter), and the fill colour is the colour the painted pixels must
// show: the darker entry's for a transparent image (its brighter pixels let the page through),
// white for SRCPAINT (its black pixels leave the page as it is).
#include "CPDFDynaExport.h"

#include "DibUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

const uint32_t kSrcAnd = 0x8800C6;
const uint32_t kSrcPaint = 0xEE0086;
const uint32_t kWhite = 0xFFFFFF;
const uint32_t kBlack = 0x000000;

// Bytes of one DIB row of the depth: padded to a multiple of 4.
uint64_t DibStride(int32_t bitsPerPixel, int32_t width) {
    return (uint64_t(bitsPerPixel) * uint64_t(width) + 31) / 32 * 4;
}

// The library's limits of one image: a side of 65,535 pixels, 2^28 pixels, and 2^29 bytes of
// samples as it reads them (3 a pixel for true colour).
constexpr int64_t kMaxImageSide = 65535;
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;
constexpr int64_t kMaxTrueColorPixels = (int64_t(1) << 29) / 3;

// The size a DIB of w x h pixels is resampled to so that the library takes it, in the same
// proportions; w x h itself when it fits already.
void FittedSize(int64_t w, int64_t h, int32_t depth, int64_t& fw, int64_t& fh) {
    const int64_t maxPixels = depth >= 24 ? kMaxTrueColorPixels : kMaxImagePixels;
    fw = w;
    fh = h;
    if (w <= kMaxImageSide && h <= kMaxImageSide && w * h <= maxPixels) {
        return;
    }
    const double s = std::min({double(kMaxImageSide) / double(w), double(kMaxImageSide) / double(h),
                               std::sqrt(double(maxPixels) / (double(w) * double(h)))});
    fw = std::clamp<int64_t>(int64_t(double(w) * s), 1, kMaxImageSide);
    fh = std::clamp<int64_t>(int64_t(double(h) * s), 1, kMaxImageSide);
    while (fw * fh > maxPixels) {
        (fw >= fh ? fw : fh) -= 1;
    }
}

// A copy of the DIB at fw x fh pixels: the header and colour table as they are (with the new
// size), each new pixel the source pixel under its centre. Indexed samples stay exact colour
// indexes. Empty when the copy cannot be allocated.
std::vector<BYTE> ResampledDib(const BYTE* block, const BITMAPINFOHEADER& header, int64_t fw, int64_t fh) {
    const int32_t depth = header.biBitCount;
    const int64_t w = header.biWidth;
    const int64_t h = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
    const BYTE* bits = FindDibBits(block);
    const size_t prefix = size_t(bits - block);
    const uint64_t fromStride = (uint64_t(depth) * uint64_t(w) + 31) / 32 * 4;
    const uint64_t toStride = (uint64_t(depth) * uint64_t(fw) + 31) / 32 * 4;
    std::vector<BYTE> out;
    try {
        out.assign(prefix + size_t(toStride * uint64_t(fh)), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::memcpy(out.data(), block, prefix);
    BITMAPINFOHEADER fitted = header;
    fitted.biWidth = int32_t(fw);
    fitted.biHeight = header.biHeight < 0 ? -int32_t(fh) : int32_t(fh);
    fitted.biSizeImage = 0;
    std::memcpy(out.data(), &fitted, sizeof fitted);
    BYTE* to = out.data() + prefix;
    const int bytesPerPixel = depth / 8;
    for (int64_t y = 0; y < fh; ++y) {
        const BYTE* fromRow = bits + uint64_t((2 * y + 1) * h / (2 * fh)) * fromStride;
        BYTE* toRow = to + uint64_t(y) * toStride;
        for (int64_t x = 0; x < fw; ++x) {
            const int64_t sx = (2 * x + 1) * w / (2 * fw);
            if (depth >= 8) {
                std::memcpy(toRow + x * bytesPerPixel, fromRow + sx * bytesPerPixel, size_t(bytesPerPixel));
            } else {
                const int perByte = 8 / depth;
                const unsigned mask = (1u << depth) - 1;
                const unsigned value =
                    (fromRow[sx / perByte] >> (depth * (perByte - 1 - int(sx % perByte)))) & mask;
                toRow[x / perByte] |= BYTE(value << (depth * (perByte - 1 - int(x % perByte))));
            }
        }
    }
    return out;
}

// The library's colour form of a colour-table entry: red in the low byte.
uint32_t EntryColor(const uint8_t* rgb) {
    return rgb[0] + rgb[1] * 256u + rgb[2] * 65536u;
}

// The red, green and blue masks of a BI_BITFIELDS DIB: right after a 40-byte header, and at the
// same place inside the longer headers.
void ReadMasks(const BYTE* block, uint32_t (&masks)[3]) {
    std::memcpy(masks, block + sizeof(BITMAPINFOHEADER), sizeof masks);
}

// True when the masks of a 32-bit BI_BITFIELDS DIB are those of its uncompressed form.
bool IsBgrMasks(const BYTE* block) {
    uint32_t masks[3];
    ReadMasks(block, masks);
    return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
}

// One colour channel of a BI_BITFIELDS pixel: its mask, where the mask starts and the largest
// value it holds. A mask whose bits do not run together cannot be read.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0;
};

bool ReadChannel(uint32_t mask, Channel* channel) {
    if (mask == 0) {
        return false;
    }
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    const uint32_t top = mask >> shift;
    if ((top & (top + 1)) != 0) {
        return false;
    }
    *channel = Channel{mask, shift, top};
    return true;
}

uint8_t ChannelValue(uint32_t pixel, const Channel& c) {
    return static_cast<uint8_t>((uint64_t((pixel & c.mask) >> c.shift) * 255 + c.top / 2) / c.top);
}

// The rows of a 32-bit BI_BITFIELDS DIB as the library reads 32-bit rows (blue, green, red and
// an unused byte a pixel), in a new buffer the caller frees; null when the masks cannot be read
// or memory runs out.
uint8_t* UnpackBitfields(const BYTE* block, const BYTE* bits, uint32_t byteSize) {
    uint32_t masks[3];
    ReadMasks(block, masks);
    Channel red, green, blue;
    if (!ReadChannel(masks[0], &red) || !ReadChannel(masks[1], &green) || !ReadChannel(masks[2], &blue)) {
        return nullptr;
    }
    uint8_t* copy = new (std::nothrow) uint8_t[byteSize];
    if (copy == nullptr) {
        return nullptr;
    }
    for (uint32_t at = 0; at + 4 <= byteSize; at += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, bits + at, sizeof pixel);
        copy[at] = ChannelValue(pixel, blue);
        copy[at + 1] = ChannelValue(pixel, green);
        copy[at + 2] = ChannelValue(pixel, red);
        copy[at + 3] = 0;
    }
    return copy;
}

// Fills rgb (3 bytes an entry, red first) from the first count RGBQUAD entries of the table;
// entries past count stay as they are.
void ConvertColorTable(const RGBQUAD* table, uint32_t count, uint8_t* rgb) {
    for (uint32_t i = 0; i < count; ++i) {
        rgb[3 * i] = table[i].rgbRed;
        rgb[3 * i + 1] = table[i].rgbGreen;
        rgb[3 * i + 2] = table[i].rgbBlue;
    }
}

} // namespace

int32_t CPDFDynaExport::MonoCompressionFilter() const {
    switch (monoCompression) {
    case 0:
        return DYNAPDF_FILTER_FLATE;
    case 1:
        return DYNAPDF_FILTER_JBIG2;
    default:
        return DYNAPDF_FILTER_CCITT_G4;
    }
}

int32_t CPDFDynaExport::TrueColorCompressionFilter() const {
    switch (trueColorCompression) {
    case 1:
        return DYNAPDF_FILTER_JPEG;
    case 2:
        return DYNAPDF_FILTER_JPEG2000;
    default:
        return DYNAPDF_FILTER_FLATE;
    }
}

int32_t CPDFDynaExport::IndexedCompressionFilter() const {
    return DYNAPDF_FILTER_FLATE;
}

void CPDFDynaExport::InvertBits16(int32_t byteCount, const uint16_t* source, uint16_t* target) {
    if (byteCount < 2 || source == nullptr || target == nullptr) {
        return;
    }
    // Unit by unit through memcpy: a DIB in a host's buffer need not be 2-byte aligned.
    const auto* from = reinterpret_cast<const unsigned char*>(source);
    auto* to = reinterpret_cast<unsigned char*>(target);
    const size_t units = size_t(byteCount) / 2;
    for (size_t i = 0; i < units; ++i) {
        uint16_t unit;
        std::memcpy(&unit, from + 2 * i, sizeof unit);
        unit = static_cast<uint16_t>(~unit);
        std::memcpy(to + 2 * i, &unit, sizeof unit);
    }
}

HRESULT CPDFDynaExport::DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib, int32_t,
                                uint32_t rop, bool transparent) {
    if (pdf == nullptr || dib == nullptr) {
        return S_OK;
    }
    // An image beyond the library's limits (a large-format scan) is resampled to fit them and
    // drawn in the same box, as the library itself resamples above the resolution ceiling.
    const BITMAPINFOHEADER header = ReadDibHeader(dib);
    const int32_t depth = header.biBitCount;
    const bool plainRows =
        header.biCompression == BI_RGB || (depth == 32 && header.biCompression == BI_BITFIELDS);
    const bool drawable = (depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32) &&
                          plainRows && header.biWidth > 0 && header.biHeight != 0 &&
                          header.biHeight != INT32_MIN;
    const int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
    int64_t fw = header.biWidth, fh = rows;
    if (drawable) {
        FittedSize(header.biWidth, rows, depth, fw, fh);
    }
    HRESULT hr = S_OK;
    if (fw != header.biWidth || fh != rows) {
        const std::vector<BYTE> fitted = ResampledDib(reinterpret_cast<const BYTE*>(dib), header, fw, fh);
        hr = fitted.empty() ? E_OUTOFMEMORY
                            : PlaceDib(x0, y0, x1, y1, reinterpret_cast<const BITMAPINFO*>(fitted.data()),
                                       rop, transparent);
    } else {
        hr = PlaceDib(x0, y0, x1, y1, dib, rop, transparent);
    }
    if (FAILED(hr) && lostImages < INT32_MAX) {
        ++lostImages;
    }
    return hr;
}

HRESULT CPDFDynaExport::PlaceDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib,
                                 uint32_t rop, bool transparent) {
    HRESULT result = S_OK;
    const BITMAPINFOHEADER header = ReadDibHeader(dib);
    const BYTE* block = reinterpret_cast<const BYTE*>(dib);
    const int32_t depth = header.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) {
        return S_OK; // 16-bit and other depths draw nothing
    }
    // Encoded rows are not decoded; the colour masks of a 32-bit image are.
    const bool bitfields = depth == 32 && header.biCompression == BI_BITFIELDS;
    if (header.biCompression != BI_RGB && !bitfields) {
        return S_OK;
    }
    // The rows are read by the library: a DIB without rows, or with more row bytes than the
    // record can describe, draws nothing.
    if (header.biWidth < 1 || header.biHeight == 0 || header.biHeight == INT32_MIN) {
        return S_OK;
    }
    const int32_t rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    const uint64_t stride = DibStride(depth, header.biWidth);
    if (stride * uint64_t(rows) > UINT32_MAX || stride > uint64_t(INT32_MAX)) {
        return S_OK;
    }
    const uint32_t byteSize = static_cast<uint32_t>(stride * uint64_t(rows));

    if (y0 > y1) {
        std::swap(y0, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
    }
    const double width = x1 - x0;
    const double height = y1 - y0;

    const bool allowed = transparencyAllowed != 0;
    const BYTE* bits = FindDibBits(block);
    const RGBQUAD* colorTable = reinterpret_cast<const RGBQUAD*>(block + header.biSize);
    const uint32_t tableCount = DibNumColors(&header);
    bool ropTransparency = false;
    bool restoreFill = false;
    DynaPdfExtGState darken{};
    bool darkened = false;

    if (rop == kSrcAnd) {
        if (allowed) {
            pdfInitExtGState(&darken);
            darken.blendMode = DYNAPDF_BLEND_DARKEN;
            pdfSetExtGState(pdf, pdfCreateExtGState(pdf, &darken));
            darkened = true;
        }
    } else if (rop == kSrcPaint) {
        if (depth != 1) {
            return S_OK;
        }
        pdfSetTransparentColor(pdf, kBlack);
        pdfSetUseTransparency(pdf, 1);
        ropTransparency = true;
        restoreFill = true;
        pdfSetFillColor(pdf, kWhite);
    }

    // Every image sets the library's transparency for itself, so that nothing of the previous
    // image's setting carries over: SRCPAINT's black key, else white for a transparent image,
    // else none. SRCPAINT leaves the black pixels as they are also in a transparent block.
    const bool keyed = transparent && allowed && !ropTransparency;
    if (keyed) {
        pdfSetTransparentColor(pdf, kWhite);
        pdfSetUseTransparency(pdf, 1);
    } else if (!ropTransparency) {
        pdfSetUseTransparency(pdf, 0);
    }
    if (depth == 32) {
        pdfSetCompressionFilter(pdf, TrueColorCompressionFilter());
        if (!bitfields || IsBgrMasks(block)) {
            if (pdfInsertRawImage(pdf, bits, 32, tableCount, header.biWidth, header.biHeight, x0, y0, width,
                                  height) < 0) {
                result = E_FAIL;
            }
        } else if (uint8_t* copy = UnpackBitfields(block, bits, byteSize)) {
            if (pdfInsertRawImage(pdf, copy, 32, tableCount, header.biWidth, header.biHeight, x0, y0, width,
                                  height) < 0) {
                result = E_FAIL;
            }
            delete[] copy;
        } else {
            result = E_OUTOFMEMORY;
        }
    } else {
        // Rows bottom-up as a DIB stores them, or top-down for a negative height.
        DynaPdfRawImage record{};
        record.size = sizeof(DynaPdfRawImage);
        record.buffer = bits;
        record.bufferSize = byteSize;
        record.bitsPerComponent = static_cast<uint32_t>(depth);
        record.numComponents = 1;
        record.colorSpaceKind = DYNAPDF_CS_KIND_INDEXED;
        record.stride = header.biHeight > 0 ? -static_cast<int32_t>(stride) : static_cast<int32_t>(stride);
        record.width = static_cast<uint32_t>(header.biWidth);
        record.height = static_cast<uint32_t>(rows);

        if (depth == 1) {
            // Entries the DIB does not have are black.
            uint8_t table[6] = {};
            ConvertColorTable(colorTable, tableCount < 2 ? tableCount : 2, table);
            record.colorSpaceHandle = pdfCreateIndexedColorSpace(pdf, DYNAPDF_CS_DEVICE_RGB, -1, table, 2);
            pdfSetCompressionFilter(pdf, MonoCompressionFilter());
            const bool stencil = keyed || ropTransparency;
            const bool entry0Brighter = table[0] > table[3] || table[1] > table[4] || table[2] > table[5];
            if (stencil && entry0Brighter) {
                // Sample 0 must be the darker entry, so the rows are inverted.
                if (keyed) {
                    pdfSetFillColor(pdf, EntryColor(table + 3));
                    restoreFill = true;
                }
                if (uint8_t* copy = new (std::nothrow) uint8_t[byteSize]) {
                    InvertBits16(static_cast<int32_t>(byteSize), reinterpret_cast<const uint16_t*>(bits),
                                 reinterpret_cast<uint16_t*>(copy));
                    record.buffer = copy;
                    if (pdfInsertRawImageEx(pdf, x0, y0, width, height, &record) < 0) {
                        result = E_FAIL;
                    }
                    delete[] copy;
                } else {
                    result = E_OUTOFMEMORY;
                }
            } else {
                if (keyed) {
                    pdfSetFillColor(pdf, EntryColor(table));
                    restoreFill = true;
                }
                if (pdfInsertRawImageEx(pdf, x0, y0, width, height, &record) < 0) {
                    result = E_FAIL;
                }
            }
        } else if (depth == 8 || depth == 4) {
            const uint32_t entries = DibTableEntries(depth);
            // Entries past the DIB's own are black; a longer table is cut to the depth's.
            if (uint8_t* table = new (std::nothrow) uint8_t[3 * entries]()) {
                const uint32_t n = std::min(tableCount, entries);
                ConvertColorTable(colorTable, n, table);
                record.colorSpaceHandle = pdfCreateIndexedColorSpace(pdf, DYNAPDF_CS_DEVICE_RGB, -1, table,
                                                                     static_cast<int32_t>(entries));
                pdfSetCompressionFilter(pdf, IndexedCompressionFilter());
                const int32_t image = pdfInsertRawImageEx(pdf, x0, y0, width, height, &record);
                if (image < 0) {
                    result = E_FAIL;
                } else if (depth == 8 && keyed) {
                    int32_t white = 255;
                    for (uint32_t i = 0; i < n; ++i) {
                        if (table[3 * i] == 255 && table[3 * i + 1] == 255 && table[3 * i + 2] == 255) {
                            white = static_cast<int32_t>(i);
                            break;
                        }
                    }
                    const int32_t range[2] = {white, white};
                    pdfSetColorMask(pdf, image, range, 2);
                }
                delete[] table;
            } else {
                result = E_OUTOFMEMORY;
            }
        } else {
            pdfSetCompressionFilter(pdf, TrueColorCompressionFilter());
            if (pdfInsertRawImage(pdf, bits, 24, tableCount, header.biWidth, header.biHeight, x0, y0, width,
                                  height) < 0) {
                result = E_FAIL;
            }
        }
    }

    if (drawModesEnabled) {
        pdfSetExtGState(pdf, normalState);
    } else if (darkened) {
        // Without draw modes no normal state exists; the darkening holds for this image only.
        darken.blendMode = DYNAPDF_BLEND_NORMAL;
        pdfSetExtGState(pdf, pdfCreateExtGState(pdf, &darken));
    }
    if (restoreFill) {
        pdfSetFillColor(pdf, fillColor);
    }
    return result;
}
