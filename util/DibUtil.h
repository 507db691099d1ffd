// DIB routines of the utility library: the colour table and pixel bits of a packed DIB (a
// BITMAPINFOHEADER, its colour table of RGBQUAD entries, then the rows), and conversions
// between DIBs, device-dependent bitmaps and logical palettes.
#pragma once

#include <windows.h>

#include <cstdint>

// The header at the start of a packed DIB, copied out: a host's DIB need not be aligned for
// the header's 32-bit fields (a DIB 14 bytes into a bitmap file is not), so no caller reads
// them through a header pointer. Every routine here reads its header this way.
BITMAPINFOHEADER ReadDibHeader(const void* block);

// Number of colour-table entries: biClrUsed's low 16 bits when it is set, else 2, 16 or 256
// for 1, 4 or 8 bits per pixel, else 0. A null header has none (and a null block no bits).
WORD DibNumColors(const BITMAPINFOHEADER* header);
// Entries of the full colour table of a depth: 2, 16 or 256 for 1, 4 or 8 bits per pixel, none
// for any other depth.
WORD DibTableEntries(int bitCount);
// Size of the colour table in bytes (four per entry).
DWORD DibPaletteSize(const BITMAPINFOHEADER* header);
// Bytes of the three colour masks that follow a 40-byte header of a BI_BITFIELDS DIB (longer
// headers hold the masks themselves); 0 for every other DIB.
DWORD DibMaskBytes(const BITMAPINFOHEADER* header);
// The pixel bits: biSize bytes, the colour masks of a BI_BITFIELDS DIB and the colour table
// after the start of the block.
BYTE* FindDibBits(BYTE* block);
const BYTE* FindDibBits(const BYTE* block);
BYTE* FindDibBitsHdr(BITMAPINFOHEADER* header);
const BYTE* FindDibBitsHdr(const BITMAPINFOHEADER* header);

// Where the parts of a host's packed DIB lie, from CheckPackedDib.
struct PackedDibLayout {
    BITMAPINFOHEADER header;
    uint64_t tableEntries; // colour-table entries after biSize and the masks
    uint64_t bitsOffset;   // first byte of the rows, from the start of the block
    uint64_t stride;       // bytes of one row
    uint64_t rows;         // number of rows (|biHeight|)
};

// Checks a host's packed DIB of size bytes before anything reads it: S_OK (and the layout when
// asked for) when the header, the masks, the colour table and every row lie within the bytes,
// the depth is 1, 4, 8, 16, 24 or 32 bits, the size is at least 1 x 1, the rows are
// uncompressed (BI_RGB, or BI_BITFIELDS for 16 and 32 bits) and the colour count is at most
// 2^bits for 1, 4 and 8 bits (at most 16,383 entries for the others, whose table FindDibBits
// can still step over). E_POINTER for a null block, E_INVALIDARG for anything else. Every size
// is computed in 64 bits.
HRESULT CheckPackedDib(const void* block, uint64_t size, PackedDibLayout* layout = nullptr);

// A logical palette of the DIB's colour table; for a 24-bit DIB without one, a palette of 256
// generated colours (8 reds, 8 greens, 4 blues). Null for a null header, for other DIBs without a
// colour table and when memory runs out. The caller deletes the palette.
HPALETTE CreateDibPalette(const BITMAPINFOHEADER* header);
// A device-dependent bitmap of the screen's format from the packed DIB in a global-memory block,
// with the palette (when given) selected and realised meanwhile. Null when the block is no valid
// DIB (too small for its header, colour table and rows) or the bitmap cannot be made.
HBITMAP DibToBitmap(HGLOBAL dib, HPALETTE palette);
// A packed DIB in a new movable global-memory block (the caller frees it) from a
// device-dependent bitmap, through the palette (the default palette when null). A bit count of
// 0 takes the bitmap's own depth; the depth is raised to 1, 4, 8 or 24 bits. The image size is
// worked out in 64 bits; an image too large for a DWORD's bytes is refused. Null on failure.
HGLOBAL BitmapToDib(HBITMAP bitmap, HPALETTE palette, DWORD compression, WORD bitCount);
// TRUE when the device has more than 8 bits per pixel over all its planes.
BOOL IsTrueColorDevice(HDC dc);
