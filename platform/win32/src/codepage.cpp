// Code pages: Windows-1252 as the ANSI code page, and UTF-8.
#include <climits>
#include <cstring>
#include <string>
#include "kv_internal.h"

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves undefined map to the C1
// controls of the same value, as Windows maps them, so that every byte converts back.
const char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F a byte's value is already its code point: 0xE9 gives U+00E9, while 0x80 goes
// through the table to U+20AC.
char16_t FromAnsi(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kHigh1252[b - 0x80] : char16_t(b);
}

// The byte for a UTF-16 unit, or -1 when Windows-1252 has none.
int ToAnsi(char16_t c) {
    // Units 0x80-0x9F must not pass here, since they need the table search: U+0081 is found at
    // index 1 and gives 0x81, but U+0080 is not in the table and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == c)
            return 0x80 + i;
    return -1;
}

// All three values select the Windows-1252 table, in step with GetACP, which reports 1252.
bool IsAnsiPage(UINT cp) {
    return cp == CP_ACP || cp == CP_THREAD_ACP || cp == 1252;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Decodes one UTF-8 sequence at s[i..n). Returns the code point, or -1 for an ill-formed
// sequence; *used is the number of bytes consumed (the maximal subpart for a bad one).
long DecodeUtf8(const unsigned char* s, size_t n, size_t i, size_t* used) {
    // The caller must ensure i < n, as this byte is read unchecked. *used is set to 1 before any
    // return, so a loop that adds it moves on even after a bad lead byte.
    unsigned char b = s[i];
    *used = 1;
    if (b < 0x80)
        return b;
    int extra;
    long cp;
    // Bounds for the second byte alone; later bytes take the full 0x80-0xBF. Raising lo for E0 and
    // F0 rejects overlong forms, and lowering hi for F4 stops at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could encode just values below 0x80, which must take one
    // byte.
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        if (b == 0xED)
            hi = 0x9F; // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 0; k < extra; ++k) {
        size_t j = i + 1 + k;
        // Input cut short: *used covers the bytes accepted so far, so E2 82 at the end of the data
        // counts as one bad sequence of two bytes.
        if (j >= n)
            return -1;
        unsigned char c = s[j];
        unsigned char l = (k == 0) ? lo : 0x80, h = (k == 0) ? hi : 0xBF;
        // The offending byte is not counted in *used, so decoding resumes on it: E2 82 41 fails
        // with *used = 2 and 41 is then read as 'A'.
        if (c < l || c > h)
            return -1;
        // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
        *used = j - i + 1;
    }
    return cp;
}

// Appends a code point as UTF-16 to out (when not null) and returns the units it takes.
int PutUtf16(long cp, char16_t* out) {
    if (cp < 0x10000) {
        if (out)
            out[0] = char16_t(cp);
        return 1;
    }
    // The 20 bits left are split ten and ten. U+1F600 leaves 0xF600, which gives 0xD800 + 0x3D =
    // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    cp -= 0x10000;
    if (out) {
        out[0] = char16_t(0xD800 + (cp >> 10));
        out[1] = char16_t(0xDC00 + (cp & 0x3FF));
    }
    return 2;
}

// Writes one to four bytes without a terminator and returns how many. Surrogate values are not
// checked here; callers replace unpaired ones with U+FFFD first. With out null it just gives the
// length.
int PutUtf8(long cp, char* out) {
    unsigned char b[4];
    int n;
    if (cp < 0x80) {
        b[0] = (unsigned char)cp;
        n = 1;
    } else if (cp < 0x800) {
        // The lead byte takes the high bits and each later byte six more: U+00E9 becomes 0xC0 | 3
        // = C3, then 0x80 | 0x29 = A9.
        b[0] = (unsigned char)(0xC0 | (cp >> 6));
        b[1] = (unsigned char)(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = (unsigned char)(0xE0 | (cp >> 12));
        b[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        b[2] = (unsigned char)(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = (unsigned char)(0xF0 | (cp >> 18));
        b[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        b[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        b[3] = (unsigned char)(0x80 | (cp & 0x3F));
        n = 4;
    }
    if (out)
        std::memcpy(out, b, n);
    return n;
}

// Output sink that counts, and writes while the buffer has room.
template <class T> struct Sink {
    T* buf;
    size_t cap; // 0: count only
    size_t len = 0;
    bool overflow = false;
    // False has two meanings, which callers tell apart by overflow: a counting call leaves it
    // unset and goes on, a full buffer sets it and ends the loop. The caller advances len itself.
    bool Room(size_t n) {
        if (cap == 0)
            return false;
        // Tests the whole character at once, so a surrogate pair or a multi-byte sequence is never
        // written in part.
        if (len + n > cap) {
            overflow = true;
            return false;
        }
        return true;
    }
};

} // namespace

extern "C" UINT WINAPI GetACP(void) {
    return 1252;
}

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                          int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    bool ansi = IsAnsiPage(CodePage);
    if (!ansi && CodePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of 0 is an error rather than an empty string, and -1 is the one negative length
    // accepted. Converting in place is refused because output would overwrite input not yet read.
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (cchWideChar > 0 && (const void*)lpMultiByteStr == (const void*)lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // For the ANSI page these flags are accepted but do not alter the result, as every byte has a
    // mapping.
    DWORD allowed = ansi ? (MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)
                         : DWORD(MB_ERR_INVALID_CHARS);
    if ((dwFlags & ~allowed) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminating null is converted and counted too; with an explicit length the
    // output is terminated only if the input holds the null.
    size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    Sink<char16_t> out{lpWideCharStr, size_t(cchWideChar)};
    for (size_t i = 0; i < n;) {
        long cp;
        size_t used = 1;
        if (ansi) {
            cp = FromAnsi(s[i]);
        } else {
            cp = DecodeUtf8(s, n, i, &used);
            if (cp < 0) {
                if (dwFlags & MB_ERR_INVALID_CHARS) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                // One U+FFFD stands for each bad sequence as DecodeUtf8 measures it, not for each
                // bad byte.
                cp = 0xFFFD;
            }
        }
        i += used;
        int units = cp >= 0x10000 ? 2 : 1;
        if (out.Room(units))
            PutUtf16(cp, out.buf + out.len);
        else if (out.overflow)
            break;
        out.len += units;
    }
    if (out.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Just a counting call can get this far with such a length, since Room keeps len within cap,
    // which came from an int.
    if (out.len > size_t(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return int(out.len);
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                          int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                          LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    bool ansi = IsAnsiPage(CodePage);
    if (!ansi && CodePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (cbMultiByte > 0 && (const void*)lpMultiByteStr == (const void*)lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (ansi) {
        DWORD allowed =
            WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
        if (dwFlags & ~allowed) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
    } else {
        if (dwFlags & ~DWORD(WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // A default character makes sense only for a page that lacks some characters; UTF-8 has
        // them all, so passing either pointer is an error.
        if (lpDefaultChar || lpUsedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    // Just the first byte of the caller's string is used; a null or empty string gives '?'.
    char defaultChar = (lpDefaultChar && lpDefaultChar[0]) ? lpDefaultChar[0] : '?';
    bool usedDefault = false;
    size_t n = cchWideChar == -1 ? kvwin::Length16(lpWideCharStr) + 1 : size_t(cchWideChar);
    Sink<char> out{lpMultiByteStr, size_t(cbMultiByte)};
    for (size_t i = 0; i < n;) {
        char16_t c = lpWideCharStr[i];
        long cp = c;
        size_t used = 1;
        bool bad = false;
        // The i + 1 < n test comes before the look at the next unit, so a high surrogate at the
        // very end counts as unpaired.
        if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(lpWideCharStr[i + 1])) {
            // Reverses the split in PutUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((long(c) - 0xD800) << 10) + (lpWideCharStr[i + 1] - 0xDC00);
            used = 2;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            bad = true;
        }
        i += used;
        char bytes[4];
        int count;
        if (ansi) {
            // A character beyond U+FFFF has no ANSI byte. Its pair was consumed as one step, so it
            // yields one default character, not two.
            int b = (bad || cp >= 0x10000) ? -1 : ToAnsi(char16_t(cp));
            if (b < 0) {
                usedDefault = true;
                bytes[0] = defaultChar;
            } else {
                bytes[0] = char(b);
            }
            count = 1;
        } else {
            if (bad) {
                if (dwFlags & WC_ERR_INVALID_CHARS) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                cp = 0xFFFD;
            }
            count = PutUtf8(cp, bytes);
        }
        if (out.Room(count))
            std::memcpy(out.buf + out.len, bytes, count);
        else if (out.overflow)
            break;
        out.len += count;
    }
    // Set before the overflow test, so a call that runs out of room still reports on the
    // characters looked at up to that point.
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (out.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A UTF-16 unit can take three UTF-8 bytes, so counting can pass INT_MAX although the input
    // length fits.
    if (out.len > size_t(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return int(out.len);
}

namespace kvwin {

// Counts units, not characters, without the terminator. The string must not be null and must end
// in a zero unit.
size_t Length16(const WCHAR* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string r;
    // Enough for any input, as no sequence gives more units than it has bytes: four bytes make two
    // units, and a bad byte makes one.
    r.reserve(s.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        size_t used;
        long cp = DecodeUtf8(p, s.size(), i, &used);
        i += used;
        char16_t u[2];
        int k = PutUtf16(cp < 0 ? 0xFFFD : cp, u);
        r.append(u, k);
    }
    return r;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string r;
    // A starting size only; U+20AC is one unit but three bytes, so append may still grow the
    // string.
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char16_t c = s[i];
        long cp = c;
        if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            cp = 0x10000 + ((long(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i += 2;
        } else {
            if (IsHighSurrogate(c) || IsLowSurrogate(c))
                cp = 0xFFFD;
            ++i;
        }
        char b[4];
        int k = PutUtf8(cp, b);
        r.append(b, k);
    }
    return r;
}

std::u16string AnsiToUtf16(std::string_view s) {
    std::u16string r(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i)
        r[i] = FromAnsi((unsigned char)s[i]);
    return r;
}

std::string Utf16ToAnsi(std::u16string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // Steps over both halves so that a pair gives one '?'. An unpaired half falls through to
        // ToAnsi, which has no byte for it, and gives one as well.
        if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            r.push_back('?');
            ++i;
            continue;
        }
        int b = ToAnsi(c);
        r.push_back(b < 0 ? '?' : char(b));
    }
    return r;
}

std::string PathFromW(const WCHAR* path) {
    std::string r = Utf16ToUtf8(std::u16string_view(path, Length16(path)));
    // Working on UTF-8 bytes cannot damage other characters, because every byte of a multi-byte
    // sequence is 0x80 or above. A drive prefix stays: C:\a becomes C:/a.
    for (char& c : r)
        if (c == '\\')
            c = '/';
    return r;
}

std::string PathFromA(const char* path) {
    // Goes through UTF-16 so that the file system gets UTF-8 names: the ANSI byte 0xE9 becomes C3
    // A9, the same name PathFromW gives for U+00E9.
    std::string r = Utf16ToUtf8(AnsiToUtf16(path));
    for (char& c : r)
        if (c == '\\')
            c = '/';
    return r;
}

} // namespace kvwin
