// The raster receiver's storage and its placing on the page; the lines are in
// CKvSaveRasterDataRows.cpp.
#include "CKvSaveRasterData.h"

#include "DibUtil.h"
#include "GeometryUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// Every raster block is copied onto the page.
constexpr uint32_t kSrcCopy = 0xCC0020;

constexpr int64_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

} // namespace

CKvSaveRasterData::CKvSaveRasterData()
    : Width(0), Height(0), BitsPerPixel(0), NoColors(0), DpiX(0), DpiY(0), Stride(0), TransparentColor(-1),
      FlipY(0), MediaMaxY(0.0), Bits(nullptr), RowCursor(nullptr), Header(nullptr), Storage(nullptr),
      StorageSize(0), SkipDrawing(0), DirectionY(0), DropFourthByte(0), InHostCall(0) {}

// A host that lets go of the receiver without ending the block leaves nothing behind.
CKvSaveRasterData::~CKvSaveRasterData() {
    FreeStorage();
}

HRESULT CKvSaveRasterData::SetExport(CExport* exportEngine) {
    Export = exportEngine;
    return exportEngine != nullptr ? S_OK : S_FALSE;
}

HRESULT CKvSaveRasterData::SetDescriptor(IKvDescriptorNative* descriptor) {
    Descriptor = descriptor;
    return descriptor != nullptr ? S_OK : S_FALSE;
}

HRESULT CKvSaveRasterData::SetFlipY(BOOL flipY, double mediaMaxY) {
    FlipY = flipY;
    MediaMaxY = mediaMaxY;
    return S_OK;
}

void CKvSaveRasterData::FreeStorage() {
    if (Storage != nullptr) {
        if (Header != nullptr) {
            GlobalUnlock(Storage);
        }
        GlobalFree(Storage);
    }
    Storage = nullptr;
    Header = nullptr;
    Bits = nullptr;
    RowCursor = nullptr;
}

STDMETHODIMP CKvSaveRasterData::PutAttribute(BSTR, VARIANT) {
    return S_OK;
}

// Builds an empty DIB of the raster's size: header, colour table, zeroed rows.
STDMETHODIMP CKvSaveRasterData::CreateRasterStorage(LONG width, LONG height, LONG bitsPerPixel, LONG dpiX,
                                                    LONG dpiY, BSTR, LONG noColors, LONG* colorTable) {
    if (InHostCall) {
        return E_UNEXPECTED;
    }
    // A second storage replaces the first: the rows of the earlier block are gone, and no
    // line can reach a block sized for other numbers.
    FreeStorage();
    Width = width;
    Height = height;
    BitsPerPixel = bitsPerPixel;
    NoColors = noColors;
    DpiX = dpiX;
    DpiY = dpiY;
    Stride = 0;
    StorageSize = 0;

    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
        DropFourthByte = 0;
        break;
    case 32:
        // Stored as 24 bits: the host's fourth byte of every pixel is left out.
        BitsPerPixel = 24;
        DropFourthByte = 1;
        break;
    default:
        return E_FAIL;
    }
    if (width <= 0 || height <= 0 || noColors < 0 || noColors > kMaxColors) {
        return E_INVALIDARG;
    }

    if (Descriptor) {
        BSTR name = SysAllocString(u"TransparentColor");
        if (name != nullptr) {
            VARIANT value;
            VariantInit(&value);
            // The colour is taken from the integer member, whatever the value's type. Clearing
            // the value may release a host object, which is a call into the host too.
            InHostCall = 1;
            if (SUCCEEDED(Descriptor->GetAttribute(name, nullptr, &value))) {
                TransparentColor = value.lVal;
            }
            VariantClear(&value);
            InHostCall = 0;
            SysFreeString(name);
        }
    }

    // The entries the host declared; only these are read from its table.
    const int32_t hostColors = NoColors;
    if (BitsPerPixel == 1 && NoColors == 0) {
        NoColors = 2;
    }
    // The size in 64 bits: it must fit the 32-bit size the DIB is handed on with. The colour
    // table always has the full size of the depth, since biClrUsed is 0 and the rows follow
    // that table; the four bytes beyond the header and the table are kept as a spare entry.
    const int64_t stride = ((int64_t(BitsPerPixel) * width + 31) / 32) * 4;
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    if (stride > kLimit) {
        return E_OUTOFMEMORY;
    }
    const int64_t tableBytes = 4 * int64_t(std::max(NoColors, int32_t(DibTableEntries(BitsPerPixel))));
    const int64_t size = stride * height + tableBytes + kHeaderBytes + 4;
    if (size > kLimit) {
        return E_OUTOFMEMORY;
    }
    Stride = int32_t(stride);

    Storage = GlobalAlloc(GHND, SIZE_T(size));
    if (Storage == nullptr) {
        return E_OUTOFMEMORY;
    }
    StorageSize = int32_t(size);
    Header = static_cast<BITMAPINFOHEADER*>(GlobalLock(Storage));
    if (Header == nullptr) {
        return E_POINTER;
    }

    // The block comes zeroed (GHND): the header's other fields, the table past the host's
    // entries and the rows start at 0 without being cleared again.
    Header->biSize = sizeof(BITMAPINFOHEADER);
    Header->biWidth = Width;
    Header->biHeight = Height; // positive: the rows run bottom-up
    Header->biPlanes = 1;
    Header->biBitCount = WORD(BitsPerPixel);
    Header->biCompression = BI_RGB;

    BYTE* table = reinterpret_cast<BYTE*>(Header) + kHeaderBytes;
    if (hostColors != 0 && colorTable != nullptr) {
        // Each entry's bytes in memory order: blue, green, red, reserved.
        std::memcpy(table, colorTable, 4 * size_t(hostColors));
    }
    if (BitsPerPixel == 1) {
        // A bi-level raster is black on white whatever colours the host sent: a bit 0 is
        // white, a bit 1 black. The reserved bytes stay as they are.
        std::memset(table, 255, 3);
        std::memset(table + 4, 0, 3);
    }

    Bits = FindDibBits(reinterpret_cast<BYTE*>(Header));
    RowCursor = Bits;
    return S_OK;
}

// Places the DIB, unless the page is skipped, and frees the storage in any case.
STDMETHODIMP CKvSaveRasterData::EndObject() {
    if (InHostCall) {
        return E_UNEXPECTED;
    }
    // The placing asks the host's descriptor, which may call back into the filter: the back end
    // is held and the storage cannot change until the drawing is done.
    CExportHold hold(Export);
    CExport* exportEngine = Export.get();
    HRESULT hr = S_OK;
    if (!SkipDrawing && Bits != nullptr && exportEngine != nullptr) {
        InHostCall = 1;
        hr = Draw(exportEngine);
        InHostCall = 0;
    }
    FreeStorage();
    // An image the back end could not draw is reported: the host's document is incomplete.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CKvSaveRasterData::Draw(CExport* exportEngine) {
    const bool transparent = TransparentColor != -1;
    const BITMAPINFO* dib = reinterpret_cast<const BITMAPINFO*>(Header);
    if (!Descriptor) {
        // No placement known: the pixel size is taken as points, at the page's origin.
        return exportEngine->DrawDib(0.0, 0.0, Width, Height, dib, StorageSize, kSrcCopy, transparent);
    }

    // The image's corners on the page, in drawing units. The host's results are not
    // examined: a failed transform leaves a corner in pixel units.
    LONG x0 = 0, y0 = 0, x1 = Width, y1 = Height;
    Descriptor->TransformPoint2D(KV_MATRIX_NORMAL, &x0, &y0);
    Descriptor->TransformPoint2D(KV_MATRIX_NORMAL, &x1, &y1);

    // A turned image is drawn upright; its scale comes from the bounding box of the turn,
    // whose angle is the direction of the image's bottom edge on the page.
    double angle = 0.0;
    VARIANT_BOOL rotated = VARIANT_FALSE;
    Descriptor->IsRotated(&rotated);
    if (rotated != VARIANT_FALSE) {
        LONG ax = 0, ay = 0, bx = Width, by = 0;
        Descriptor->TransformPoint2D(KV_MATRIX_NORMAL, &ax, &ay);
        Descriptor->TransformPoint2D(KV_MATRIX_NORMAL, &bx, &by);
        angle = std::atan2(double(by) - double(ay), double(bx) - double(ax)) * 180.0 / std::numbers::pi;
    }
    double w = Width, h = Height;
    if (angle != 0.0) {
        GetRotatedExtent(angle, w, h);
    }
    // Drawing units per pixel. The differences are taken in doubles, so that corners far
    // apart cannot overflow 32 bits.
    const double sx = std::fabs((double(x1) - double(x0)) / w);
    const double sy = std::fabs((double(y1) - double(y0)) / h);

    // The page mapping, with the shift added in 64 bits for the same reason.
    const int64_t px0 = int64_t(x0) + exportEngine->originX, px1 = int64_t(x1) + exportEngine->originX;
    const int64_t py0 = int64_t(y0) + exportEngine->originY, py1 = int64_t(y1) + exportEngine->originY;
    const double s = exportEngine->scale;
    double left, bottom;
    if (DirectionY) {
        // The Y axis points up: the image's top-left pixel maps to its top edge.
        left = double(px0) / s;
        bottom = double(py1) / s;
    } else {
        bottom = (MediaMaxY - double(std::max(py0, py1))) / s;
        left = double(std::min(px0, px1)) / s;
    }
    const double width = Width * sx / s;
    const double height = Height * sy / s;
    return exportEngine->DrawDib(left, bottom, left + width, bottom + height, dib, StorageSize, kSrcCopy,
                                 transparent);
}

// Neither the second way of sending lines nor clip regions change a raster block.

STDMETHODIMP CKvSaveRasterData::AddScanline2(KV_RASTER_TYPE, LONG, LONG, LONG*, LONG, unsigned char*) {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::StartPolyClipRegion(LONG, LONG*, LONG, LONG*, LONG) {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::AppendPolyClipRegion(LONG, LONG*, LONG, LONG*, LONG) {
    return S_OK;
}
