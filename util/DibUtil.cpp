// DIB routines: colour counts and pixel offsets of packed DIBs, and the conversions between
// DIBs, device-dependent bitmaps and logical palettes.
#include "DibUtil.h"

#include <cstdint>
#include <cstring>

WORD DibTableEntries(int bitCount) {
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

BITMAPINFOHEADER ReadDibHeader(const void* block) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, block, sizeof header);
    return header;
}

WORD DibNumColors(const BITMAPINFOHEADER* header) {
    // A null header has no colour table (and so no bits offset beyond the header).
    if (!header)
        return 0;
    const BITMAPINFOHEADER h = ReadDibHeader(header);
    if (h.biClrUsed != 0)
        return LOWORD(h.biClrUsed);
    return DibTableEntries(h.biBitCount);
}

DWORD DibMaskBytes(const BITMAPINFOHEADER* header) {
    if (!header)
        return 0;
    const BITMAPINFOHEADER h = ReadDibHeader(header);
    return h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER) ? 3 * sizeof(DWORD) : 0;
}

DWORD DibPaletteSize(const BITMAPINFOHEADER* header) {
    return DWORD(DibNumColors(header)) * sizeof(RGBQUAD);
}

const BYTE* FindDibBits(const BYTE* block) {
    if (!block)
        return nullptr;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    return block + ReadDibHeader(block).biSize + DibMaskBytes(header) + LOWORD(DibPaletteSize(header));
}

BYTE* FindDibBits(BYTE* block) {
    return const_cast<BYTE*>(FindDibBits(static_cast<const BYTE*>(block)));
}

const BYTE* FindDibBitsHdr(const BITMAPINFOHEADER* header) {
    return FindDibBits(reinterpret_cast<const BYTE*>(header));
}

BYTE* FindDibBitsHdr(BITMAPINFOHEADER* header) {
    return FindDibBits(reinterpret_cast<BYTE*>(header));
}

HRESULT CheckPackedDib(const void* block, uint64_t size, PackedDibLayout* layout) {
    if (!block)
        return E_POINTER;
    if (size < sizeof(BITMAPINFOHEADER))
        return E_INVALIDARG;
    const BITMAPINFOHEADER h = ReadDibHeader(block);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size)
        return E_INVALIDARG;
    if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return E_INVALIDARG;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (h.biCompression != BI_RGB)
            return E_INVALIDARG; // run-length and other encoded rows are not decoded
        break;
    case 16:
    case 32:
        if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)
            return E_INVALIDARG;
        break;
    default:
        return E_INVALIDARG;
    }
    const uint64_t full = DibTableEntries(h.biBitCount);
    const uint64_t entries = h.biClrUsed != 0 ? uint64_t(h.biClrUsed) : full;
    // An indexed DIB with more entries than its pixels can name is malformed; a longer table of
    // a true-colour DIB is only stepped over, which the 16-bit offset of FindDibBits limits.
    if ((full != 0 && entries > full) || entries * 4 > 0xFFFF)
        return E_INVALIDARG;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(block);
    const uint64_t bitsOffset = uint64_t(h.biSize) + DibMaskBytes(header) + entries * 4;
    const uint64_t stride = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const uint64_t rows = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
    // The rows compared by division: for the widest and tallest headers their product comes
    // close to the 64-bit range. stride is at least 4.
    if (bitsOffset > size || rows > (size - bitsOffset) / stride)
        return E_INVALIDARG;
    if (layout) {
        layout->header = h;
        layout->tableEntries = entries;
        layout->bitsOffset = bitsOffset;
        layout->stride = stride;
        layout->rows = rows;
    }
    return S_OK;
}

namespace {

// A logical palette of n entries filled by entry(i, PALETTEENTRY&), built in a temporary
// global block as a LOGPALETTE.
template <class F> HPALETTE MakePalette(unsigned n, F&& entry) {
    HGLOBAL block = GlobalAlloc(GHND, SIZE_T(n) * sizeof(PALETTEENTRY) + 8);
    if (!block)
        return nullptr;
    auto* logPalette = static_cast<LOGPALETTE*>(GlobalLock(block));
    if (!logPalette) {
        GlobalFree(block);
        return nullptr;
    }
    logPalette->palVersion = 0x300;
    logPalette->palNumEntries = WORD(n);
    PALETTEENTRY* entries = logPalette->palPalEntry;
    for (unsigned i = 0; i < n; ++i) {
        entries[i] = PALETTEENTRY{0, 0, 0, 0};
        entry(i, entries[i]);
    }
    HPALETTE palette = CreatePalette(logPalette);
    GlobalUnlock(block);
    GlobalFree(block);
    return palette;
}

// Bytes of the pixel rows of a DIB: the padded rows for uncompressed images, biSizeImage for
// compressed ones.
uint64_t DibImageBytes(const BITMAPINFOHEADER* header) {
    if (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS)
        return header->biSizeImage;
    uint64_t rows = header->biHeight < 0 ? uint64_t(-int64_t(header->biHeight)) : uint64_t(header->biHeight);
    uint64_t width = header->biWidth < 0 ? 0 : uint64_t(header->biWidth);
    return (width * header->biBitCount + 31) / 32 * 4 * rows;
}

// True when a block of size bytes holds the whole DIB at its start: the header, the colour table
// as the bitmap functions read it (biClrUsed entries at most the full table of the depth, or the
// full table) and the rows after the colour table.
bool DibFitsBlock(const BITMAPINFOHEADER* header, SIZE_T size) {
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > size)
        return false;
    uint64_t table = 0;
    if (header->biBitCount <= 8) {
        uint64_t full = uint64_t(1) << header->biBitCount;
        table = (header->biClrUsed != 0 && header->biClrUsed < full ? header->biClrUsed : full) * 4;
    }
    uint64_t bitsOffset = uint64_t(header->biSize) + DibMaskBytes(header) + LOWORD(DibPaletteSize(header));
    return uint64_t(header->biSize) + table <= size && bitsOffset + DibImageBytes(header) <= size;
}

} // namespace

HPALETTE CreateDibPalette(const BITMAPINFOHEADER* header) {
    if (!header)
        return nullptr;
    const BITMAPINFOHEADER h = ReadDibHeader(header);
    const unsigned n = DibNumColors(header);
    if (n > 0) {
        const auto* table = reinterpret_cast<const BYTE*>(header) + h.biSize;
        return MakePalette(n, [&](unsigned i, PALETTEENTRY& e) {
            const BYTE* quad = table + SIZE_T(i) * 4;
            e.peRed = quad[2];
            e.peGreen = quad[1];
            e.peBlue = quad[0];
        });
    }
    if (h.biBitCount == 24) {
        return MakePalette(256, [](unsigned i, PALETTEENTRY& e) {
            e.peRed = BYTE((i % 8) * 32);
            e.peGreen = BYTE(((i / 8) % 8) * 32);
            e.peBlue = BYTE((i / 64) * 64);
        });
    }
    return nullptr;
}

HBITMAP DibToBitmap(HGLOBAL dib, HPALETTE palette) {
    if (!dib)
        return nullptr;
    const SIZE_T size = GlobalSize(dib);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (!header)
        return nullptr;
    if (size < sizeof(BITMAPINFOHEADER) || !DibFitsBlock(header, size)) {
        GlobalUnlock(dib);
        return nullptr;
    }
    HDC dc = GetDC(nullptr);
    if (!dc) {
        GlobalUnlock(dib);
        return nullptr;
    }
    HPALETTE oldPalette = nullptr;
    if (palette) {
        oldPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    HBITMAP bitmap = CreateDIBitmap(dc, header, CBM_INIT, FindDibBitsHdr(header),
                                    reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
    if (palette && oldPalette)
        SelectPalette(dc, oldPalette, FALSE);
    ReleaseDC(nullptr, dc);
    GlobalUnlock(dib);
    return bitmap;
}

HGLOBAL BitmapToDib(HBITMAP bitmap, HPALETTE palette, DWORD compression, WORD bitCount) {
    if (!bitmap)
        return nullptr;
    if (!palette)
        palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));

    BITMAP bm{};
    if (GetObject(bitmap, sizeof(bm), &bm) == 0)
        return nullptr;
    WORD bits = bitCount == 0 ? WORD(bm.bmPlanes * bm.bmBitsPixel) : bitCount;
    if (bits <= 1)
        bits = 1;
    else if (bits <= 4)
        bits = 4;
    else if (bits <= 8)
        bits = 8;
    else
        bits = 24;

    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = bm.bmWidth;
    bi.biHeight = bm.bmHeight;
    bi.biPlanes = 1;
    bi.biBitCount = bits;
    bi.biCompression = compression;

    const DWORD paletteSize = DibPaletteSize(&bi);
    HGLOBAL dib = GlobalAlloc(GHND, bi.biSize + paletteSize);
    if (!dib)
        return nullptr;
    auto* lpbi = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (!lpbi) {
        GlobalFree(dib);
        return nullptr;
    }
    *lpbi = bi;

    HDC dc = GetDC(nullptr);
    if (!dc) {
        GlobalUnlock(dib);
        GlobalFree(dib);
        return nullptr;
    }
    HPALETTE oldPalette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    auto restore = [&] {
        if (oldPalette)
            SelectPalette(dc, oldPalette, FALSE);
        ReleaseDC(nullptr, dc);
    };

    // Without a bit buffer GetDIBits completes the header (the image size) and the colour table.
    GetDIBits(dc, bitmap, 0, UINT(bi.biHeight), nullptr, reinterpret_cast<BITMAPINFO*>(lpbi), DIB_RGB_COLORS);
    bi = *lpbi;
    GlobalUnlock(dib);

    if (bi.biSizeImage == 0) {
        // Estimated in 64 bits: an image that a DWORD cannot size is refused.
        uint64_t width = bi.biWidth < 0 ? 0 : uint64_t(bi.biWidth);
        uint64_t height = bi.biHeight < 0 ? 0 : uint64_t(bi.biHeight);
        uint64_t image = (width * bi.biBitCount + 31) / 32 * 4 * height;
        if (compression != BI_RGB)
            image = image * 3 / 2;
        if (image > 0xFFFFFFFFu - bi.biSize - paletteSize) {
            GlobalFree(dib);
            restore();
            return nullptr;
        }
        bi.biSizeImage = DWORD(image);
    }

    HGLOBAL grown = GlobalReAlloc(dib, SIZE_T(bi.biSize) + paletteSize + bi.biSizeImage, 0);
    if (!grown) {
        GlobalFree(dib);
        restore();
        return nullptr;
    }
    dib = grown;
    lpbi = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (!lpbi ||
        GetDIBits(dc, bitmap, 0, UINT(bi.biHeight), reinterpret_cast<BYTE*>(lpbi) + bi.biSize + paletteSize,
                  reinterpret_cast<BITMAPINFO*>(lpbi), DIB_RGB_COLORS) == 0) {
        if (lpbi)
            GlobalUnlock(dib);
        GlobalFree(dib);
        restore();
        return nullptr;
    }
    GlobalUnlock(dib);
    restore();
    return dib;
}

BOOL IsTrueColorDevice(HDC dc) {
    return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) > 8;
}
