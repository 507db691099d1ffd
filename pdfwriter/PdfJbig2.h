// JBIG2 generic-region encoding of 1-bit DIB rows for the direct writer's JBIG2Decode images: the
// rows are put into the word layout of a Leptonica image and handed to the encoder, which gives
// the embedded stream (page information and one generic region, no file header) that a PDF
// JBIG2Decode filter reads without global segments.
#pragma once

#include <windows.h>

#include <cstdint>

// Encodes the height rows of a bottom-up 1-bit DIB (bits: the DIB's last row in memory is the
// top of the picture; stride bytes a row, a multiple of 4 holding at least (width + 7) / 8). A set
// bit is coded as a black JBIG2 pixel. S_OK with the encoded bytes in a new buffer in *out (free it
// with FreeJbig2Buffer) and their count in *outLength; E_POINTER for a null pointer,
// E_INVALIDARG for sizes that do not describe rows, E_OUTOFMEMORY, or E_FAIL when the encoder
// gives nothing.
HRESULT EncodeDibJbig2(uint32_t width, uint32_t height, uint32_t stride, const BYTE* bits, BYTE** out,
                       uint32_t* outLength);

// Encodes height top-down rows of stride bytes (a multiple of 4), changing them in place: each
// group of four bytes is complemented unless keepBits is set, and its bytes reversed so that it
// reads as a Leptonica word. Returns the encoder's buffer (malloc'ed) and its length, or null.
BYTE* EncodeRowsJbig2(uint32_t width, uint32_t height, uint32_t stride, BOOL keepBits, BYTE* rows,
                      uint32_t* length);

// Frees a buffer from EncodeDibJbig2 (the encoder allocates with malloc). Returns 0.
int FreeJbig2Buffer(BYTE* buffer);
