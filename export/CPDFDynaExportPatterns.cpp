// Fill patterns of the PDF-library back end: a bitmap becomes one tiling cell, and the cell
// the fill of the shapes that follow.
#include "CPDFDynaExport.h"

#include "DibUtil.h"

#include <cstring>
#include <new>

namespace {

// The colour-table entries of the hatch DIB; the library takes their count, not their bytes.
const int32_t kHatchColors = 2;

} // namespace

HRESULT CPDFDynaExport::SetFillPattern(BOOL enable, COLORREF, COLORREF, int32_t width, int32_t height,
                                       const BYTE* rows) {
    if (pdf == nullptr) {
        return S_OK;
    }
    if (!enable) {
        return ResetGraphicsState();
    }
    if (rows == nullptr || width < 1 || height < 1) {
        return S_OK;
    }
    // Source rows: (width + 7) div 8 bytes rounded up to an even count, top row first. DIB rows:
    // padded to 4 bytes, bottom row first. A source row always fits in a DIB row.
    size_t sourceRow = (size_t(width) + 7) / 8;
    sourceRow += sourceRow & 1;
    const size_t stride = (size_t(width) + 31) / 32 * 4;
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
    // Bytes past the copied source bytes and the reserved bytes of the entries are zero.
    BYTE* block = new (std::nothrow) BYTE[stride * size_t(height) + headerBytes]();
    if (block == nullptr) {
        return S_OK;
    }
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 1;
    header->biCompression = 0;
    header->biClrUsed = 2;
    header->biClrImportant = 2;
    // Entry 0 black (a source bit 0), entry 1 white (a bit 1).
    auto* entries = reinterpret_cast<RGBQUAD*>(block + sizeof(BITMAPINFOHEADER));
    entries[1].rgbBlue = entries[1].rgbGreen = entries[1].rgbRed = 255;
    BYTE* bits = FindDibBits(block);
    for (int32_t i = 0; i < height; ++i) {
        std::memcpy(bits + size_t(height - 1 - i) * stride, rows + size_t(i) * sourceRow, sourceRow);
    }

    // The compression of the last image or pattern applies to this one too. Transparency is
    // off for the cell: with a transparent colour left on by an image the library would draw
    // the 1-bit cell as a stencil in the fill colour, not as its black and white.
    const int32_t handle = pdfBeginPattern(pdf, 1, 0, width, height);
    if (handle >= 0) {
        pdfSetUseTransparency(pdf, 0);
        pdfInsertRawImage(pdf, bits, 1, kHatchColors, width, height, 0.0, 0.0, width, height);
        pdfEndPattern(pdf);
        pdfApplyPattern(pdf, handle, 0, 0);
    }
    delete[] block;
    return S_OK;
}

HRESULT CPDFDynaExport::SetFillPatternDib(int32_t width, int32_t height, const BITMAPINFO* dib) {
    if (pdf == nullptr || dib == nullptr) {
        return S_OK;
    }
    const BITMAPINFOHEADER header = ReadDibHeader(dib);
    const int32_t handle = pdfBeginPattern(pdf, 0, 0, width, height);
    if (handle >= 0) {
        pdfSetCompressionFilter(pdf, DYNAPDF_FILTER_FLATE);
        pdfSetUseTransparency(pdf, 0);
        pdfInsertRawImage(pdf, FindDibBits(reinterpret_cast<const BYTE*>(dib)), header.biBitCount,
                          DibNumColors(&header), header.biWidth, header.biHeight, 0.0, 0.0, width, height);
        pdfEndPattern(pdf);
        pdfApplyPattern(pdf, handle, 0, 0);
    }
    return S_OK;
}
