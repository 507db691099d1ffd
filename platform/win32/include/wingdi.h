// GDI records with their Windows layouts: the font record and the device-independent bitmap
// header, colour entry and info block; and the headless GDI subset of palettes, device-dependent
// bitmaps and the screen's device context (24 bits per pixel, one plane).
//
// gdi.cpp keeps logical palettes, device-dependent bitmaps and screen device contexts as objects
// in memory, in one table under one mutex. Handles are tokens of their own (never pointers to
// the objects) and are never reused, so a stale or foreign handle, or one of the wrong kind,
// fails with ERROR_INVALID_HANDLE. The screen is a true-colour device of 24 bits per pixel on
// one plane (GetDeviceCaps answers BITSPIXEL and PLANES, every other index 0); a bitmap holds
// one RGB colour per pixel.
//
// - Palettes: CreatePalette copies the entries (none: ERROR_INVALID_PARAMETER). A DC starts
//   with the stock DEFAULT_PALETTE, the 20 static colours in their Windows order.
//   SelectPalette returns the palette it replaces and counts selections; RealizePalette maps
//   nothing (0).
// - DeleteObject fails for an invalid handle, a DC and a palette that a DC still has selected;
//   for the stock palette it succeeds and deletes nothing. GetObject gives a bitmap's BITMAP
//   (24 bits, one plane, rows of whole words, bmBits NULL) or a palette's entry count; a null
//   buffer asks for the size.
// - CreateDIBitmap takes uncompressed (BI_RGB) DIBs of 1, 4, 8, 16 (5-5-5), 24 and 32 bits
//   with literal colours (DIB_RGB_COLORS), bottom-up or top-down, with CBM_INIT copying as
//   many rows and columns as the DIB and the bitmap share; an index beyond the colour table
//   (of biClrUsed entries, or the depth's full table) gives black. Row bytes over 4 GiB are
//   refused with ERROR_INVALID_PARAMETER, bitmaps over 2^28 pixels with
//   ERROR_NOT_ENOUGH_MEMORY.
// - GetDIBits writes DIBs of the same depths: with biBitCount 0 and no bit buffer it fills in
//   the bitmap's own format; otherwise it sets biSizeImage, writes the colour table (the DC's
//   palette, or for the default palette black and white, the 16 standard colours, or the
//   static colours at both ends of 256 entries) and, with a buffer, the rows, each colour
//   mapped to the nearest table entry (squared distance, the first of equals). It returns the
//   number of rows, 0 on failure.
// - GetDC(NULL) makes a new screen DC and ReleaseDC frees it (1, then 0 for the same handle);
//   GetDC of a window fails with ERROR_INVALID_WINDOW_HANDLE.
#pragma once

#include "windef.h"

#define LF_FACESIZE 32

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW has its Windows size");
static_assert(sizeof(RGBQUAD) == 4 && sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44,
              "DIB records have their Windows sizes");

// Bitmap compression and colour-table kinds.
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L

// Stock objects and device capabilities.
#define DEFAULT_PALETTE 15
#define BITSPIXEL 12
#define PLANES 14

#define GDI_ERROR (0xFFFFFFFFL)

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

static_assert(sizeof(PALETTEENTRY) == 4 && sizeof(LOGPALETTE) == 8 && sizeof(BITMAP) == 32,
              "palette and bitmap records have their Windows sizes");

#ifdef __cplusplus
extern "C" {
#endif

// Logical palettes. A DC starts with the stock DEFAULT_PALETTE (the 20 static colours) selected.
// SelectPalette returns the palette it replaces, or NULL for an invalid DC or palette.
// RealizePalette returns the number of entries mapped into the system palette: 0 on the
// true-colour screen, which has none; GDI_ERROR for an invalid DC.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
UINT WINAPI RealizePalette(HDC hdc);

// Stock objects (DEFAULT_PALETTE) are never deleted; DeleteObject of one succeeds. DeleteObject
// fails for an invalid handle and for an object that is selected into a DC.
HGDIOBJ WINAPI GetStockObject(int i);
BOOL WINAPI DeleteObject(HGDIOBJ ho);
// A bitmap gives its BITMAP (bmBits NULL: the bits of a device-dependent bitmap are not
// addressable), a palette its WORD entry count; a null buffer asks for the size needed.
int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);
int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);

// Device-dependent bitmaps have the format of the DC they are made for. CreateDIBitmap takes
// uncompressed (BI_RGB) DIBs of 1, 4, 8, 16, 24 or 32 bits with literal colours (DIB_RGB_COLORS),
// bottom-up or top-down; a colour index beyond the table gives black. GetDIBits gives BI_RGB DIBs
// of those depths: with no bit buffer it completes the header (biBitCount 0: the bitmap's own
// format; otherwise biSizeImage) and writes the colour table; with one it also writes the rows.
// Colours map to the nearest entry of the colour table, which comes from the DC's palette (with
// the default palette: black and white for 1 bit, the 16 standard colours for 4 bits, the 20
// static colours at both ends of 256 entries for 8). It returns the number of rows, 0 on failure.
HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage);
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                     UINT usage);

// The screen's device context: GetDC(NULL) gives a new one, ReleaseDC frees it (1 released,
// 0 not). There are no windows, so GetDC of a window fails.
HDC WINAPI GetDC(HWND hWnd);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
// BITSPIXEL and PLANES of the screen (24 and 1); other capabilities are not kept and give 0.
int WINAPI GetDeviceCaps(HDC hdc, int index);

#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define GetObject GetObjectW
#else
#define GetObject GetObjectA
#endif
