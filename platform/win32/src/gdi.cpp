// The headless GDI: logical palettes, device-dependent bitmaps and the screen's device context,
// kept as objects in memory. The screen is a true-colour device of 24 bits per pixel and one
// plane, so a device-dependent bitmap holds one RGB colour per pixel. Handles are tokens of their
// own (never pointers to the objects) and are not reused, so a stale or foreign handle fails as
// an invalid handle does on Windows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "kv_internal.h"

namespace {

constexpr DWORD kErrorInvalidWindowHandle = 1400;

// What callers are told about the device. In memory each pixel takes a whole 32-bit word.
constexpr int kScreenBitsPixel = 24;
constexpr int kScreenPlanes = 1;
// Bitmaps of more pixels than this are refused as Windows refuses what it cannot allocate: a
// 24-bit DIB of such a bitmap stays far below 4 GiB, so every image size fits in a DWORD.
constexpr uint64_t kMaxBitmapPixels = uint64_t(1) << 28;

// All handles live in one map, so the kind is what stops a palette handle from being used as a
// bitmap.
enum class Kind { Palette, Bitmap, Dc };

// One type serves all three kinds; the fields of the other kinds keep their defaults.
struct Object {
    Kind kind = Kind::Palette;
    // Set for the default palette. DeleteObject leaves such an object alone, and SynthesizedTable
    // then uses the fixed colours instead of its entries.
    bool stock = false;
    // Palette: its entries and the number of DCs it is selected into.
    std::vector<PALETTEENTRY> entries;
    // Raised by GetDC and SelectPalette, lowered by SelectPalette and ReleaseDC; DeleteObject
    // refuses while it is above zero.
    int selections = 0;
    // Bitmap: its size and its pixels as 0x00RRGGBB, top row first.
    LONG width = 0;
    LONG height = 0;
    // Holds width * height values, with row y starting at y * width.
    std::vector<uint32_t> pixels;
    // DC: the selected palette.
    HPALETTE palette = nullptr;
};

struct Gdi {
    // Guards the map, next and the contents of the objects. Find, FindAny and AddLocked do not
    // take it, so their callers must hold it.
    std::mutex mutex;
    // Each object has its own allocation, so a pointer from Find survives growth of the map; it is
    // valid until the object is erased.
    std::unordered_map<uintptr_t, std::unique_ptr<Object>> objects;
    uintptr_t next = 0x10000;
    // Set once while the state is built and not changed after, so GetStockObject reads it without
    // the lock.
    HPALETTE defaultPalette = nullptr;
};

// The 20 static colours of the default palette, in their Windows order.
constexpr BYTE kStaticColours[20][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// Takes ownership and hands out the next token: 0x10000 goes to the default palette, then 0x10010,
// 0x10020 and so on.
void* AddLocked(Gdi& g, std::unique_ptr<Object> obj) {
    uintptr_t h = g.next;
    g.next += 0x10;
    g.objects[h] = std::move(obj);
    return reinterpret_cast<void*>(h);
}

Gdi& TheGdi() {
    // A local static is initialised once even if several threads arrive together, so AddLocked
    // needs no lock here.
    static Gdi* gdi = [] {
        auto* g = new Gdi; // never destroyed: objects may be released during exit
        auto pal = std::make_unique<Object>();
        pal->kind = Kind::Palette;
        pal->stock = true;
        for (const auto& c : kStaticColours)
            pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        g->defaultPalette = static_cast<HPALETTE>(AddLocked(*g, std::move(pal)));
        return g;
    }();
    return *gdi;
}

// The object of a handle when it is of the kind asked for; null, with ERROR_INVALID_HANDLE,
// otherwise.
Object* Find(Gdi& g, const void* h, Kind kind) {
    // The handle is just a number to look up and is not dereferenced, so any value may be passed
    // in.
    auto it = g.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == g.objects.end() || it->second->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

// For GetObjectAny, which accepts more than one kind and branches on it afterwards.
Object* FindAny(Gdi& g, const void* h) {
    auto it = g.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == g.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

bool IsDibDepth(WORD bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

uint64_t Stride(uint64_t width, uint64_t bits) {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes. The 64-bit arguments keep the product from overflowing.
    return (width * bits + 31) / 32 * 4;
}

// Checks a BITMAPINFOHEADER that describes uncompressed rows; gives the stride and row count.
bool CheckDibHeader(const BITMAPINFOHEADER* h, uint64_t* stride, uint64_t* rows) {
    // A negative height is valid and means the top row comes first; the row count handed back is
    // its absolute value, widened first so that the smallest LONG can be negated.
    if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0 ||
        h->biCompression != BI_RGB || !IsDibDepth(h->biBitCount)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *rows = h->biHeight < 0 ? -int64_t(h->biHeight) : int64_t(h->biHeight);
    *stride = Stride(uint64_t(h->biWidth), h->biBitCount);
    // Keeps the image size within a DWORD, which GetDIBits relies on when it fills in biSizeImage.
    if (*stride * *rows > 0xFFFFFFFFu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Entries of the colour table of a DIB of up to 8 bits: biClrUsed when set (at most the depth's
// full table), else the full table.
uint32_t TableEntries(const BITMAPINFOHEADER* h) {
    // Call it for depths up to 8 only. At 8 bits, biClrUsed of 0 gives 256 entries, 16 gives 16
    // and 300 gives 256.
    uint32_t full = 1u << h->biBitCount;
    return h->biClrUsed != 0 && h->biClrUsed < full ? h->biClrUsed : full;
}

uint32_t Rgb(BYTE r, BYTE g, BYTE b) {
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

uint32_t Expand5(uint32_t v) {
    // Repeats the top bits at the bottom so that the full range is reached: 31 gives 248 | 7 = 255
    // and 16 gives 132, where a plain shift would stop at 248.
    return (v << 3) | (v >> 2);
}

// The colour table that GetDIBits gives for a depth of up to 8 bits through a DC: the DC's
// palette, or for the default palette black and white, the 16 standard colours or the static
// colours at both ends of 256 entries.
std::vector<RGBQUAD> SynthesizedTable(Gdi& g, const Object& dc, WORD bits, uint32_t entries) {
    // Entries that nothing fills stay black. put turns red, green, blue into RGBQUAD order and
    // ignores an index past the table, which may be shorter than the depth allows.
    std::vector<RGBQUAD> table(entries, RGBQUAD{0, 0, 0, 0});
    auto put = [&](uint32_t i, const BYTE* c) {
        if (i < entries)
            table[i] = RGBQUAD{c[2], c[1], c[0], 0};
    };
    Object* pal = Find(g, dc.palette, Kind::Palette);
    if (pal && !pal->stock) {
        // Stops at the shorter of the two, so a small palette leaves the tail black and a large
        // one is cut.
        for (uint32_t i = 0; i < entries && i < pal->entries.size(); ++i) {
            const PALETTEENTRY& e = pal->entries[i];
            table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
        }
        return table;
    }
    if (bits == 1) {
        put(0, kStaticColours[0]);
        put(1, kStaticColours[19]);
    } else if (bits == 4) {
        // The 16 standard colours: the static colours without the four special ones (8 to 11).
        for (uint32_t i = 0; i < 16; ++i)
            put(i, kStaticColours[i < 8 ? i : i + 4]);
    } else {
        // The static colours at both ends of the table, as in the system palette.
        for (uint32_t i = 0; i < 10; ++i) {
            // Fills 0 to 9 and 246 to 255. For a table of 16 entries put drops the upper ten, and
            // 10 to 15 stay black.
            put(i, kStaticColours[i]);
            put(246 + i, kStaticColours[10 + i]);
        }
    }
    return table;
}

// Index of the table entry nearest to a colour (the first of equally near entries).
BYTE NearestIndex(const std::vector<RGBQUAD>& table, uint32_t rgb) {
    int r = (rgb >> 16) & 0xFF, gr = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    long best = -1;
    size_t bestIndex = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        long dr = r - table[i].rgbRed, dg = gr - table[i].rgbGreen, db = b - table[i].rgbBlue;
        // Squared distance in RGB; no square root is needed just to compare. A best of -1 means
        // nothing was compared yet, and an empty table gives index 0.
        long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
            best = d;
            bestIndex = i;
            if (d == 0)
                break;
        }
    }
    return BYTE(bestIndex);
}

// Bitmap row of a DIB row: row 0 of a bottom-up DIB is the bitmap's bottom row.
LONG BitmapRow(const Object& bm, LONG dibHeight, uint64_t dibRow) {
    // Counts from the bitmap's height, not the DIB's: in a bitmap 10 high, row 0 of a bottom-up
    // DIB is row 9. dibRow must be below bm.height or the result is negative.
    return dibHeight > 0 ? bm.height - 1 - LONG(dibRow) : LONG(dibRow);
}

} // namespace

extern "C" HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
    return kvwin::Shielded<HPALETTE>(HPALETTE(nullptr), [&]() -> HPALETTE {
        if (!plpal || plpal->palNumEntries == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto pal = std::make_unique<Object>();
        pal->kind = Kind::Palette;
        // The entries are copied, so the caller may free its LOGPALETTE afterwards.
        pal->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
        Gdi& g = TheGdi();
        std::lock_guard<std::mutex> lock(g.mutex);
        return static_cast<HPALETTE>(AddLocked(g, std::move(pal)));
    });
}

extern "C" HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> lock(g.mutex);
    Object* dc = Find(g, hdc, Kind::Dc);
    // Both handles are checked before anything changes, so a failed call leaves the DC with its
    // old palette.
    Object* pal = dc ? Find(g, hPal, Kind::Palette) : nullptr;
    if (!pal)
        return nullptr;
    HPALETTE previous = dc->palette;
    // Lowering the old count before raising the new one keeps the total right when the same
    // palette is selected again.
    if (Object* old = Find(g, previous, Kind::Palette))
        --old->selections;
    ++pal->selections;
    dc->palette = hPal;
    return previous;
}

extern "C" UINT WINAPI RealizePalette(HDC hdc) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> lock(g.mutex);
    // The error value has to differ from 0, which is a valid count of mapped entries.
    if (!Find(g, hdc, Kind::Dc))
        return UINT(GDI_ERROR);
    return 0; // a true-colour device has no system palette to map entries into
}

extern "C" HGDIOBJ WINAPI GetStockObject(int i) {
    Gdi& g = TheGdi();
    if (i == DEFAULT_PALETTE)
        return g.defaultPalette;
    return nullptr;
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    Gdi& g = TheGdi();
    // Declared outside the locked block, so a large pixel array is freed after the mutex is
    // released.
    std::unique_ptr<Object> doomed;
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        auto it = g.objects.find(reinterpret_cast<uintptr_t>(ho));
        // A DC is refused here because ReleaseDC must also lower the count of its palette.
        if (it == g.objects.end() || it->second->kind == Kind::Dc) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        Object* obj = it->second.get();
        // Deleting a stock object reports success but keeps it, as other DCs depend on the default
        // palette.
        if (obj->stock)
            return TRUE;
        // Erasing a selected palette would leave a DC holding a dead handle; another palette has
        // to be selected first.
        if (obj->selections > 0)
            return FALSE;
        doomed = std::move(it->second);
        g.objects.erase(it);
    }
    return TRUE;
}

static int GetObjectAny(HANDLE h, int c, LPVOID pv) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> lock(g.mutex);
    Object* obj = FindAny(g, h);
    if (!obj)
        return 0;
    if (obj->kind == Kind::Bitmap) {
        // A null buffer asks for the size needed, so c is not looked at.
        if (!pv)
            return sizeof(BITMAP);
        if (c < int(sizeof(BITMAP))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = obj->width;
        bm.bmHeight = obj->height;
        // Rows here are padded to 2 bytes, unlike a DIB's 4: 3 pixels give (72 + 15) / 16 * 2 = 10
        // bytes, where Stride gives 12.
        bm.bmWidthBytes = LONG((uint64_t(obj->width) * kScreenBitsPixel + 15) / 16 * 2);
        bm.bmPlanes = kScreenPlanes;
        bm.bmBitsPixel = kScreenBitsPixel;
        bm.bmBits = nullptr;
        std::memcpy(pv, &bm, sizeof bm);
        return sizeof(BITMAP);
    }
    if (obj->kind == Kind::Palette) {
        if (!pv)
            return sizeof(WORD);
        if (c < int(sizeof(WORD))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        WORD n = WORD(obj->entries.size());
        // Copied bytewise, so the caller's buffer needs no particular alignment. The result is the
        // number of entries, not the entries themselves.
        std::memcpy(pv, &n, sizeof n);
        return sizeof(WORD);
    }
    // Reached for a DC, which is a known handle but has nothing to describe here.
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

extern "C" int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    // Neither structure holds text, so the A and W forms can share one body.
    return GetObjectAny(h, c, pv);
}

extern "C" int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
    return GetObjectAny(h, c, pv);
}

extern "C" HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                         const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage) {
    return kvwin::Shielded<HBITMAP>(HBITMAP(nullptr), [&]() -> HBITMAP {
        Gdi& g = TheGdi();
        {
            std::lock_guard<std::mutex> lock(g.mutex);
            // The DC is just checked, not used further, so the lock is dropped before the long
            // conversion below.
            if (!Find(g, hdc, Kind::Dc))
                return nullptr;
        }
        uint64_t stride = 0, rows = 0;
        if (!CheckDibHeader(pbmih, &stride, &rows))
            return nullptr;
        uint64_t pixels = uint64_t(pbmih->biWidth) * rows;
        // Needed besides the size limit in CheckDibHeader: at 1 bit per pixel, 4 GiB of rows would
        // be about 2^35 pixels, each taking 4 bytes here.
        if (pixels > kMaxBitmapPixels) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto bm = std::make_unique<Object>();
        bm->kind = Kind::Bitmap;
        bm->width = pbmih->biWidth;
        bm->height = LONG(rows);
        // Starts all black, which is also what remains where the source image is smaller.
        bm->pixels.assign(pixels, 0);
        if (flInit & CBM_INIT) {
            uint64_t srcStride = 0, srcRows = 0;
            // pbmih gives the size of the new bitmap and pbmi the layout of the data, so the
            // second header is checked on its own.
            if (!pjBits || iUsage != DIB_RGB_COLORS || !pbmi ||
                !CheckDibHeader(&pbmi->bmiHeader, &srcStride, &srcRows)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            const BITMAPINFOHEADER& src = pbmi->bmiHeader;
            std::vector<uint32_t> table;
            if (src.biBitCount <= 8) {
                // The colour table is found through biSize and not sizeof, so a longer header
                // version works too.
                const auto* quads =
                    reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(pbmi) + src.biSize);
                for (uint32_t i = 0, n = TableEntries(&src); i < n; ++i)
                    table.push_back(Rgb(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue));
            }
            const auto* bits = static_cast<const BYTE*>(pjBits);
            // Limiting rows and columns to the smaller image keeps both the reads and the writes
            // within bounds.
            uint64_t copyRows = std::min<uint64_t>(srcRows, rows);
            LONG copyCols = std::min(src.biWidth, bm->width);
            for (uint64_t r = 0; r < copyRows; ++r) {
                const BYTE* line = bits + r * srcStride;
                uint32_t* out = &bm->pixels[uint64_t(BitmapRow(*bm, src.biHeight, r)) * bm->width];
                for (LONG x = 0; x < copyCols; ++x) {
                    uint32_t c = 0;
                    switch (src.biBitCount) {
                    case 1:
                    case 4:
                    case 8: {
                        unsigned bpp = src.biBitCount;
                        uint64_t bit = uint64_t(x) * bpp;
                        // The leftmost pixel is in the highest bits. At 4 bits, x = 0 shifts by 4
                        // and takes the high half, x = 1 shifts by 0 and takes the low half.
                        unsigned index = (line[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                        // With a shortened table an index can lie past its end; such a pixel
                        // becomes black.
                        c = index < table.size() ? table[index] : 0;
                        break;
                    }
                    case 16: {
                        uint32_t v = line[x * 2] | (uint32_t(line[x * 2 + 1]) << 8);
                        // Five bits per channel with red on top: 0x7C00 gives red 31, which
                        // expands to 0xFF0000.
                        c = (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
                        break;
                    }
                    case 24:
                        c = Rgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
                        break;
                    default: // 32
                        c = Rgb(line[x * 4 + 2], line[x * 4 + 1], line[x * 4]);
                        break;
                    }
                    out[x] = c;
                }
            }
        }
        // The bitmap gets its handle only when complete, so no other thread can see it half
        // filled.
        std::lock_guard<std::mutex> lock(g.mutex);
        return static_cast<HBITMAP>(AddLocked(g, std::move(bm)));
    });
}

extern "C" int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                                LPBITMAPINFO lpbmi, UINT usage) {
    return kvwin::Shielded<int>(0, [&]() -> int {
        Gdi& g = TheGdi();
        // Held for the whole call, because the pixels are read directly and DeleteObject in
        // another thread would free them.
        std::lock_guard<std::mutex> lock(g.mutex);
        Object* dc = Find(g, hdc, Kind::Dc);
        Object* bm = dc ? Find(g, hbm, Kind::Bitmap) : nullptr;
        if (!bm)
            return 0;
        if (!lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        BITMAPINFOHEADER& h = lpbmi->bmiHeader;
        if (h.biBitCount == 0) {
            // A query of the bitmap's own format, without a colour table.
            if (lpvBits) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            h.biWidth = bm->width;
            h.biHeight = bm->height;
            h.biPlanes = 1;
            h.biBitCount = kScreenBitsPixel;
            h.biCompression = BI_RGB;
            h.biSizeImage = DWORD(Stride(uint64_t(bm->width), kScreenBitsPixel) * uint64_t(bm->height));
            return bm->height;
        }
        uint64_t stride = 0, rows = 0;
        if (!CheckDibHeader(&h, &stride, &rows))
            return 0;
        std::vector<RGBQUAD> table;
        if (h.biBitCount <= 8) {
            // Written even when lpvBits is null, so the caller's structure needs room for
            // TableEntries entries after the header in every such call.
            table = SynthesizedTable(g, *dc, h.biBitCount, TableEntries(&h));
            std::memcpy(reinterpret_cast<BYTE*>(lpbmi) + h.biSize, table.data(),
                        table.size() * sizeof(RGBQUAD));
        }
        // The size of the whole image the header describes, not of the lines asked for.
        h.biSizeImage = DWORD(stride * rows);
        uint64_t available = std::min<uint64_t>(rows, uint64_t(bm->height));
        // Testing start first keeps the unsigned subtraction from wrapping. With 10 rows, start 8
        // and 5 lines asked for, 2 are copied.
        uint64_t lines = start < available ? std::min<uint64_t>(cLines, available - start) : 0;
        if (!lpvBits)
            return int(lines);
        auto* out = static_cast<BYTE*>(lpvBits);
        LONG cols = std::min(h.biWidth, bm->width);
        for (uint64_t k = 0; k < lines; ++k) {
            uint64_t dibRow = start + k;
            // The first line asked for goes to the start of the buffer; start moves the source row
            // only.
            BYTE* line = out + k * stride;
            // Clears the padding and the columns beyond the bitmap, and is required for the
            // indices below, which are combined with OR.
            std::memset(line, 0, stride);
            const uint32_t* in = &bm->pixels[uint64_t(BitmapRow(*bm, h.biHeight, dibRow)) * bm->width];
            uint32_t lastColour = 0;
            // Remembers the last colour's index, so a run of equal pixels is searched once. It
            // starts with the index of black to match lastColour = 0.
            BYTE lastIndex = table.empty() ? 0 : NearestIndex(table, 0);
            for (LONG x = 0; x < cols; ++x) {
                uint32_t c = in[x];
                switch (h.biBitCount) {
                case 1:
                case 4:
                case 8: {
                    if (c != lastColour) {
                        lastColour = c;
                        lastIndex = NearestIndex(table, c);
                    }
                    unsigned bpp = h.biBitCount;
                    uint64_t bit = uint64_t(x) * bpp;
                    line[bit / 8] |= BYTE(lastIndex << (8 - bpp - bit % 8));
                    break;
                }
                case 16: {
                    // Keeps the top five bits of each channel, so 0xFF0000 becomes 0x7C00; the low
                    // three bits are lost.
                    uint32_t v = (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
                    line[x * 2] = BYTE(v);
                    line[x * 2 + 1] = BYTE(v >> 8);
                    break;
                }
                case 24:
                    line[x * 3] = BYTE(c);
                    line[x * 3 + 1] = BYTE(c >> 8);
                    line[x * 3 + 2] = BYTE(c >> 16);
                    break;
                default: // 32
                    line[x * 4] = BYTE(c);
                    line[x * 4 + 1] = BYTE(c >> 8);
                    line[x * 4 + 2] = BYTE(c >> 16);
                    break;
                }
            }
        }
        return int(lines);
    });
}

extern "C" HDC WINAPI GetDC(HWND hWnd) {
    return kvwin::Shielded<HDC>(HDC(nullptr), [&]() -> HDC {
        if (hWnd) {
            SetLastError(kErrorInvalidWindowHandle); // no windows exist
            return nullptr;
        }
        Gdi& g = TheGdi();
        auto dc = std::make_unique<Object>();
        dc->kind = Kind::Dc;
        std::lock_guard<std::mutex> lock(g.mutex);
        dc->palette = g.defaultPalette;
        // The default palette cannot be deleted, so Find does not return null here. ReleaseDC
        // takes this count back.
        ++Find(g, g.defaultPalette, Kind::Palette)->selections;
        return static_cast<HDC>(AddLocked(g, std::move(dc)));
    });
}

extern "C" int WINAPI ReleaseDC(HWND, HDC hDC) {
    Gdi& g = TheGdi();
    // Declared before the lock, so it is destroyed after it and the object is freed with the mutex
    // released.
    std::unique_ptr<Object> doomed;
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!Find(g, hDC, Kind::Dc))
        return 0;
    auto it = g.objects.find(reinterpret_cast<uintptr_t>(hDC));
    // Without this the palette would count as selected for good and DeleteObject would keep
    // refusing it.
    if (Object* pal = Find(g, it->second->palette, Kind::Palette))
        --pal->selections;
    doomed = std::move(it->second);
    g.objects.erase(it);
    return 1;
}

extern "C" int WINAPI GetDeviceCaps(HDC hdc, int index) {
    Gdi& g = TheGdi();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!Find(g, hdc, Kind::Dc))
        return 0;
    switch (index) {
    case BITSPIXEL:
        return kScreenBitsPixel;
    case PLANES:
        return kScreenPlanes;
    // Any other index gives 0 and leaves the last error alone, so 0 by itself does not show a bad
    // handle.
    default:
        return 0;
    }
}
