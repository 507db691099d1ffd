// DIB routines of the utility library: the colour table and pixel bits of a packed DIB (a
// BITMAPINFOHEADER, its colour table of RGBQUAD entries, then the rows), and conversions
// between DIBs, device-dependent bitmaps and logical palettes.
#pragma once

#include <windows.h>

// Number of colour-table entries: biClrUsed's low 16 bits when it is set, else 2, 16 or 256
// for 1, 4 or 8 bits per pixel, else 0. A null header has none (and a null block no bits).
WORD DibNumColors(const BITMAPINFOHEADER* header);
// Entries of the full colour table of a depth: 2, 16 or 256 for 1, 4 or 8 bits per pixel, none
// for any other depth.
WORD DibTableEntries(int bitCount);
// Size of the colour table in bytes (four per entry).
DWORD DibPaletteSize(const BITMAPINFOHEADER* header);
// The pixel bits: biSize bytes and the colour table after the start of the block.
BYTE* FindDibBits(BYTE* block);
const BYTE* FindDibBits(const BYTE* block);
BYTE* FindDibBitsHdr(BITMAPINFOHEADER* header);
const BYTE* FindDibBitsHdr(const BITMAPINFOHEADER* header);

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
// 0 takes the bitmap's own depth; the depth is raised to 1, 4, 8 or 24 bits. Null on failure.
HGLOBAL BitmapToDib(HBITMAP bitmap, HPALETTE palette, DWORD compression, WORD bitCount);
// TRUE when the device has more than 8 bits per pixel over all its planes.
BOOL IsTrueColorDevice(HDC dc);
