/*
 * Turns numbers, text and raw bytes into the forms a PDF file holds. Incoming text takes one
 * route: UTF-16 and Windows-1252 are both decoded to UTF-32 code points, and a single encoder
 * writes those as UTF-8. That UTF-8 is in turn the input from which PDF text strings are made. No
 * state is kept between calls; a function either appends to the caller's string or returns a new
 * one.
 */
#include "pdf_text_util.h"

#include <charconv>

namespace dynapdf {

void appendNumber(std::string& out, double v) {
    // Round to four decimals in integer arithmetic: faster than printf and never produces an
    // exponent, which PDF numbers cannot have.
    double scaled = std::nearbyint(v * 10000.0);
    // Negative zero compares equal as well, so -0.00003, which rounds to -0.0, comes out as a
    // plain 0 without a sign.
    if (scaled == 0.0) {
        out.push_back('0');
        return;
    }
    int64_t n = static_cast<int64_t>(scaled);
    if (n < 0) {
        out.push_back('-');
        n = -n;
    }
    // With the sign already written, both parts are non-negative: -3.14159 scales to 31416, giving
    // whole 3 and frac 1416, so "-3.1416".
    int64_t whole = n / 10000;
    int64_t frac = n % 10000;
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, whole);
    out.append(buf, res.ptr);
    if (frac != 0) {
        char digits[5] = {char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10),
                          char('0' + frac % 10), 0};
        int len = 4;
        // Needs no lower bound, because frac is not zero and so one digit stops it. 12.05 has frac
        // 500, digits "0500", and is cut to "05"; the leading zero must stay.
        while (digits[len - 1] == '0')
            --len;
        out.push_back('.');
        out.append(digits, len);
    }
}

std::string formatNumber(double v) {
    std::string s;
    appendNumber(s, v);
    return s;
}

int64_t boundedLength16(const char16_t* s, int64_t maxUnits) {
    // The bound is inclusive: a string of exactly maxUnits units is accepted with its terminator
    // at s[maxUnits], so that unit must be readable when no earlier one is zero.
    for (int64_t i = 0; i <= maxUnits; ++i)
        if (s[i] == 0)
            return i;
    return -1;
}

std::u32string utf16ToUtf32(const char16_t* s, size_t n) {
    std::u32string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra increment then steps over the low half, which would otherwise be taken for an
            // unpaired one.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

std::string utf32ToUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        // Replaced before the length is chosen, so that the branches below see only code points
        // UTF-8 can express. U+20AC, for example, takes the three-byte branch and becomes E2 82
        // AC.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string utf16ToUtf8(const char16_t* s, size_t n) {
    return utf32ToUtf8(utf16ToUtf32(s, n));
}

std::string cp1252ToUtf8(std::string_view s) {
    // 0x80..0x9F of Windows-1252; 0xFFFD marks the five unassigned bytes.
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::u32string u;
    u.reserve(s.size());
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and miss
    // the table range. Outside 0x80..0x9F the byte value is the code point, as with 0xE9 for
    // U+00E9.
    for (unsigned char b : s)
        u.push_back(b >= 0x80 && b < 0xA0 ? char32_t(high[b - 0x80]) : char32_t(b));
    return utf32ToUtf8(u);
}

std::string pdfTextString(const std::string& utf8) {
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c >= 0x20 && c < 0x7F;
    // Control characters such as a line feed also count as not ASCII here and lead to UTF-16BE. An
    // empty string is returned empty, without a byte-order mark.
    if (ascii)
        return utf8;
    // Decode UTF-8 (as our own conversions produced it) and encode UTF-16BE.
    std::string out = "\xFE\xFF";
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        char32_t cp;
        int n;
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c >> 5) == 6)
            cp = c & 0x1F, n = 2;
        else if ((c >> 4) == 14)
            cp = c & 0x0F, n = 3;
        else
            cp = c & 0x07, n = 4;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and then
        // 0x20AC. The size check keeps a sequence cut off at the end from reading past the string.
        for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(n);
        auto unit = [&out](char16_t u) {
            out.push_back(char(u >> 8));
            out.push_back(char(u & 0xFF));
        };
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            unit(char16_t(0xD800 + (cp >> 10)));
            unit(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            unit(cp > 0xFFFF ? char16_t(0xFFFD) : char16_t(cp));
        }
    }
    return out;
}

void appendHex(std::string& out, const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
}

} // namespace dynapdf
