// Arithmetic coding of a bitmap as a JBIG2 generic region (template 0, nominal adaptive pixels).
#pragma once

#include <cstdint>
#include <vector>

namespace kvjbig2 {

// The adaptive pixels that go with template 0 when none is moved: A1 to A4 as (x, y) pairs, in the order
// of the generic region segment's AT flags.
inline constexpr int8_t kNominalAdaptivePixels[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// Appends the arithmetic code of a width x height bitmap to out. rows holds the bitmap in Leptonica's
// layout: wordsPerLine 32-bit words per row, top row first, the leftmost pixel of a word in its most
// significant bit, 1 for black. Bits past width in a row are ignored. typicalPrediction codes, before
// each row, whether it repeats the row above (TPGDON), and then leaves out the pixels of such a row.
void EncodeGenericRegion(const uint32_t* rows, uint32_t wordsPerLine, uint32_t width, uint32_t height,
                         bool typicalPrediction, std::vector<uint8_t>& out);

} // namespace kvjbig2
