// JBIG2 (ITU-T T.88) encoding of a bi-level image as one lossless generic region.
#pragma once

#include <cstdint>

// Leptonica's image record; callers that build one include Leptonica's own headers.
struct Pix;
typedef struct Pix PIX;

// Encodes the 1-bit image bw (1 = black) as one page with one immediate lossless generic region
// (template 0, nominal adaptive pixels, arithmetic coding). The pad bits at the end of every row of bw
// are cleared first.
//
// full_headers false gives the embedded stream that a PDF JBIG2Decode filter reads without global
// segments: a page information segment and the generic region segment, nothing else. full_headers true
// adds the file header and the end-of-page and end-of-file segments, a standalone .jb2 file.
// xres and yres go into the page information segment (0 means unknown; a negative value is written as 0).
// duplicate_line_removal turns on typical prediction, which codes a row equal to the one above it in a
// single decision.
//
// Returns a buffer allocated with malloc (the caller frees it with free) and its byte count in *length,
// or null when bw is null, not 1 bit deep or malformed, when length is null, or when memory runs out.
uint8_t* jbig2_encode_generic(PIX* bw, bool full_headers, int xres, int yres, bool duplicate_line_removal,
                              int* length);
