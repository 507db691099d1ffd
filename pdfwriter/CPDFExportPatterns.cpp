// Hatched fills: a monochrome tile becomes an image mask of the page and a coloured tiling
// pattern whose cell paints it in black, half a unit of the page's default space per tile pixel.
#include "CPDFExport.h"
#include "PdfText.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

const int32_t kMaxPatterns = 63;

} // namespace

HRESULT CPDFExport::SetFillPattern(BOOL enable, COLORREF backColor, COLORREF foreColor, int32_t width,
                                   int32_t height, const BYTE* rows) {
    // The pattern always paints black on what lies below it.
    (void)backColor;
    (void)foreColor;
    if (pageRecords == nullptr || !contentOpen_) {
        return E_FAIL;
    }
    if (!enable) {
        return AppendContent("/DeviceRGB cs\r\n");
    }
    if (rows == nullptr) {
        return E_POINTER;
    }
    if (width < 1 || height < 1) {
        return E_INVALIDARG;
    }
    const uint64_t stride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
    const uint64_t dibSize = stride * static_cast<uint64_t>(height) + 48;
    if (dibSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return E_INVALIDARG;
    }
    PageRecord& page = pageRecords[currentPage];
    if (page.patternCount >= kMaxPatterns) {
        return S_FALSE;
    }
    ImageRecord* image = AddImage();
    if (image == nullptr) {
        return S_FALSE;
    }
    PatternRecord& pattern = page.patterns[page.patternCount];
    pattern = PatternRecord{};
    pattern.width = width;
    pattern.height = height;

    BYTE* dib = new (std::nothrow) BYTE[static_cast<size_t>(dibSize)]();
    if (dib == nullptr) {
        --page.imageCount;
        return E_OUTOFMEMORY;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biCompression = 0;
    header.biClrUsed = 2;
    header.biClrImportant = 2;
    std::memcpy(dib, &header, sizeof(header));
    // Entry 0 black, entry 1 white (blue, green, red, reserved).
    static const BYTE table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(dib + sizeof(header), table, sizeof(table));

    // The caller's rows: top row first, (width + 7) / 8 bytes made even; the DIB's bottom-up.
    size_t sourceBytes = (static_cast<size_t>(width) + 7) / 8;
    sourceBytes += sourceBytes % 2;
    BYTE* bits = dib + 48;
    for (int32_t k = 0; k < height; ++k) {
        std::memcpy(bits + static_cast<size_t>(height - 1 - k) * stride,
                    rows + static_cast<size_t>(k) * sourceBytes, sourceBytes);
    }
    image->dib = dib;
    image->dibSize = static_cast<int32_t>(dibSize);
    image->imageMask = TRUE;
    pattern.tileImage = image->index;

    const HRESULT hr = AppendContent(PdfFormat("/Pattern cs\r\n/P%d scn\r\n", page.patternCount + 1));
    if (FAILED(hr)) {
        return E_OUTOFMEMORY;
    }
    ++page.patternCount;
    return S_OK;
}

HRESULT CPDFExport::WritePagePatterns() {
    if (pageRecords == nullptr || currentPage < 0 || currentPage >= pageCount) {
        return E_FAIL;
    }
    PageRecord& page = pageRecords[currentPage];
    for (int32_t i = 0; i < page.patternCount; ++i) {
        PatternRecord& pattern = page.patterns[i];
        const int32_t k = nextObjectNumber;
        int32_t tileObject = 0;
        if (page.images != nullptr && pattern.tileImage >= 0 && pattern.tileImage < page.imageCount) {
            tileObject = page.images[pattern.tileImage].objectNumber;
        }

        pattern.resourcesOffset = StreamPosition();
        WriteOut(PdfFormat("%d 0 obj\r\n", k));
        WriteOut("<<\r\n");
        WriteOut("/ProcSet [/PDF /ImageB ]\r\n");
        WriteOut("/XObject<<\r\n");
        WriteOut(PdfFormat("/Im%d %d 0 R\r\n", pattern.tileImage, tileObject));
        WriteOut(">>\r\n");
        WriteOut(">>\r\n");
        WriteOut("endobj\r\n");

        // A tile pixel is half a unit; a tile of one pixel keeps a cell of one unit, since a
        // pattern cell and its steps cannot be empty.
        int32_t hw = pattern.width / 2;
        int32_t hh = pattern.height / 2;
        hw = hw < 1 ? 1 : hw;
        hh = hh < 1 ? 1 : hh;
        const std::string data =
            PdfFormat("q\r\n/DeviceRGB cs 0 0 0 scn\r\n%d 0 0 %d 0 0 cm\r\n/Im%d Do\r\nQ\r\n", hw, hh,
                      pattern.tileImage);

        pattern.patternOffset = StreamPosition();
        WriteOut(PdfFormat("%d 0 obj\r\n", k + 1));
        WriteOut("<<\r\n/Type /Pattern\r\n");
        WriteOut("/PatternType 1\r\n");
        WriteOut(PdfFormat("/Resources %d 0 R\r\n", k));
        WriteOut("/PaintType 1\r\n");
        WriteOut("/TilingType 1\r\n");
        WriteOut(PdfFormat("/BBox [ 0 0 %d %d ]\r\n", hw, hh));
        WriteOut(PdfFormat("/XStep %d\r\n/YStep %d\r\n", hw, hh));
        WriteOut(PdfFormat("/Length %d\r\n", static_cast<int>(data.size())));
        WriteOut(">>\r\n");
        WriteOut("stream\r\n");
        WriteOut(data);
        WriteOut("endstream\r\n");
        WriteOut("endobj\r\n");
        nextObjectNumber += 2;
    }
    return S_OK;
}
