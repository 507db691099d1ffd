// Small helpers shared by the library's parts: number formatting for content streams and the
// string conversions between the caller's encodings (UTF-16, Windows-1252) and ours.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace dynapdf {

// Writes v with at most four decimals and no exponent, as content streams and dictionaries
// want it ("12", "0.5", "-3.1416"). Callers pass finite values of at most 1e9 in magnitude
// (the API checks that), so the scaled value always fits in 64 bits.
void appendNumber(std::string& out, double v);
// As appendNumber, with a trailing blank: the separator every operand needs.
inline void appendOperand(std::string& out, double v) {
    appendNumber(out, v);
    out.push_back(' ');
}
std::string formatNumber(double v);

// A finite number small enough for our number format.
inline bool isSaneNumber(double v) {
    return std::isfinite(v) && std::fabs(v) <= 1e9;
}

// UTF-16 (zero-terminated) length in units, bounded: -1 when no terminator within maxUnits.
int64_t boundedLength16(const char16_t* s, int64_t maxUnits);

// Decodes UTF-16 into code points; an unpaired surrogate becomes U+FFFD.
std::u32string utf16ToUtf32(const char16_t* s, size_t n);
std::string utf32ToUtf8(std::u32string_view s);
std::string utf16ToUtf8(const char16_t* s, size_t n);
// Windows-1252 to UTF-8; the five bytes without a character in the code page become U+FFFD.
std::string cp1252ToUtf8(std::string_view s);

// The bytes of a PDF text string: printable ASCII as it is, anything else as UTF-16BE with
// its byte-order mark, which every reader decodes the same way.
std::string pdfTextString(const std::string& utf8);

// Upper-case hex of bytes, for strings written as <...>.
void appendHex(std::string& out, const uint8_t* data, size_t n);

} // namespace dynapdf
