// Routines on 16-bit strings: the wcs* overloads for WCHAR, swprintf, and the lstr* functions.
#include <cstdio>
#include <cstring>
#include <string>
#include "kv_internal.h"

// Folds ASCII and Latin-1 letters only; other units come back unchanged, so Greek or Cyrillic
// letters still differ by case in the comparisons built on this.
WCHAR KvUpperW(WCHAR c) {
    if (c >= u'a' && c <= u'z')
        return WCHAR(c - 32);
    // In Latin-1 the small letters also lie 32 above their capitals: 0xE9 becomes 0xC9. 0xF7 is
    // the division sign and 0xD7 the multiplication sign, so that pair must not be folded.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return WCHAR(c - 32);
    // The capital of 0xFF lies outside Latin-1, so subtracting 32 would give 0xDF, a different
    // letter.
    if (c == 0xFF)
        return 0x178;
    return c;
}

size_t wcslen(const WCHAR* s) {
    return kvwin::Length16(s);
}

size_t wcsnlen(const WCHAR* s, size_t maxlen) {
    size_t n = 0;
    // The bound is tested before the unit is read, so a string without a terminator is fine as
    // long as maxlen units are readable.
    while (n < maxlen && s[n])
        ++n;
    return n;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Units compare as unsigned 16-bit values, not as code points: a surrogate such as 0xD83D
    // sorts before 0xE000. The result is exactly -1, 0 or 1.
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        // Both units are equal here, so one test finds the end of both strings and keeps the loop
        // from reading past it. An n of 0 counts as equal.
        if (!*a)
            return 0;
    }
    return 0;
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        WCHAR x = KvUpperW(*a), y = KvUpperW(*b);
        if (x != y)
            return x < y ? -1 : 1;
        // KvUpperW maps nothing but 0 to 0, so a zero here means both strings have ended.
        if (!x)
            return 0;
    }
    return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) {
    // The largest size_t serves as "no limit"; the terminator ends the comparison.
    return _wcsnicmp(a, b, size_t(-1));
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
    WCHAR* d = dst;
    while ((*d++ = *src++))
        ;
    return dst;
}

// Writes exactly n units. With n = 4, "ab" gives a, b, 0, 0, but "abcd" fills all four and leaves
// no terminator, so callers must add one when the source may be that long.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
    // dst must already be terminated and have room for both texts and one terminator.
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n) {
    WCHAR* d = dst + wcslen(dst);
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        d[i] = src[i];
    // Unlike wcsncpy this always terminates, so up to n + 1 units are written after the old text.
    d[i] = 0;
    return dst;
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
    for (;; ++s) {
        // The match is tested before the end, so searching for 0 finds the terminator instead of
        // returning null.
        if (*s == c)
            return s;
        if (!*s)
            return nullptr;
    }
}
WCHAR* wcschr(WCHAR* s, WCHAR c) {
    // Casting const away is sound because the result points into the caller's own writable string.
    // The const argument selects the other overload; without it this would call itself.
    return const_cast<WCHAR*>(wcschr(const_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
    const WCHAR* found = nullptr;
    for (;; ++s) {
        // Keeps overwriting the result until the terminator, which leaves the last match. As in
        // wcschr, searching for 0 finds the terminator.
        if (*s == c)
            found = s;
        if (!*s)
            return found;
    }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) {
    return const_cast<WCHAR*>(wcsrchr(const_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub) {
    size_t n = wcslen(sub);
    // An empty sub matches at the start, even when s is empty too.
    if (n == 0)
        return s;
    // Comparing the first unit avoids most calls. wcsncmp stops at the end of s, so a sub longer
    // than the rest of s is not read out of bounds.
    for (; *s; ++s)
        if (*s == *sub && wcsncmp(s, sub, n) == 0)
            return s;
    return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub) {
    return const_cast<WCHAR*>(wcsstr(const_cast<const WCHAR*>(s), sub));
}

namespace {

void Widen(std::u16string& out, const std::string& ascii) {
    // Going through unsigned char prevents sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9.
    for (char c : ascii)
        out.push_back(char16_t((unsigned char)c));
}

void Pad(std::u16string& out, size_t n) {
    out.append(n, u' ');
}

// snprintf of one conversion, at whatever length it needs.
template <class T> bool FormatOne(std::u16string& out, const std::string& narrowFormat, T v) {
    // The first call only measures. For "%5lld" and 42 it returns 5, the buffer gets 6 bytes for
    // the terminator, and pop_back then leaves the 5 characters. T must be the type that
    // narrowFormat names.
    int n = std::snprintf(nullptr, 0, narrowFormat.c_str(), v);
    if (n < 0)
        return false;
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), narrowFormat.c_str(), v);
    text.pop_back();
    Widen(out, text);
    return true;
}

// Formats in the Microsoft conventions for wide formats (see kvwchar.h). False for a bad
// format or %n.
bool Format(std::u16string& out, const WCHAR* f, va_list args) {
    // Each directive is read as flags, width, precision, length and conversion. Arguments are
    // taken in the same order: a starred width, a starred precision, then the value. On false, out
    // may already hold the text of earlier directives.
    while (*f) {
        if (*f != u'%') {
            out.push_back(*f++);
            continue;
        }
        ++f;
        if (*f == u'%') {
            out.push_back(u'%');
            ++f;
            continue;
        }
        // Numeric conversions are handed to snprintf through this rebuilt format. "%*.3d" with a
        // width argument of -8 becomes "%-8.3lld".
        std::string narrowFormat = "%";
        bool left = false;
        // left is also kept apart because p, c and s are padded by hand below, where the other
        // flags have no effect. Zeros are consumed here, so a width begins with 1 to 9.
        while (*f == u'-' || *f == u'+' || *f == u' ' || *f == u'#' || *f == u'0') {
            if (*f == u'-')
                left = true;
            narrowFormat.push_back(char(*f++));
        }
        int width = -1;
        if (*f == u'*') {
            width = va_arg(args, int);
            if (width < 0) {
                left = true;
                narrowFormat.push_back('-');
                // The smallest int has no positive counterpart, so it is replaced by a value that
                // the limit below rejects.
                width = width == -2147483647 - 1 ? 100001 : -width;
            }
            if (width > 100000)
                return false;
            ++f;
        } else if (*f >= u'0' && *f <= u'9') {
            width = 0;
            while (*f >= u'0' && *f <= u'9') {
                width = width * 10 + (*f++ - u'0');
                // Checking after each digit keeps the product small, so a long row of digits
                // cannot overflow int.
                if (width > 100000)
                    return false;
            }
        }
        int precision = -1;
        if (*f == u'.') {
            ++f;
            // A dot without digits means precision 0, which differs from no precision: "%.s"
            // prints nothing.
            precision = 0;
            if (*f == u'*') {
                precision = va_arg(args, int);
                if (precision < 0)
                    precision = -1; // as if none was given
                if (precision > 100000)
                    return false;
                ++f;
            } else {
                while (*f >= u'0' && *f <= u'9') {
                    precision = precision * 10 + (*f++ - u'0');
                    if (precision > 100000)
                        return false;
                }
            }
        }
        if (width >= 0)
            narrowFormat += std::to_string(width);
        if (precision >= 0)
            narrowFormat += "." + std::to_string(precision);
        // Length: 0 default, 'h' short, 'H' char, 'l' 32-bit / wide, 'q' 64-bit, 'L' long double.
        char length = 0;
        if (*f == u'h') {
            ++f;
            length = 'h';
            if (*f == u'h') {
                ++f;
                length = 'H';
            }
        } else if (*f == u'l') {
            ++f;
            length = 'l';
            if (*f == u'l') {
                ++f;
                length = 'q';
            }
        } else if (*f == u'w') {
            ++f;
            length = 'l';
        } else if (*f == u'L') {
            ++f;
            length = 'L';
        } else if (*f == u'I') {
            ++f;
            if (f[0] == u'6' && f[1] == u'4') {
                f += 2;
                length = 'q';
            } else if (f[0] == u'3' && f[1] == u'2') {
                f += 2;
                length = 0;
            } else {
                length = 'q';
            }
        } else if (*f == u'z' || *f == u't' || *f == u'j') {
            ++f;
            length = 'q';
        }
        WCHAR conv = *f;
        // A format that ends inside a directive, such as "%5", is an error.
        if (!conv)
            return false;
        ++f;
        char buf[32];
        switch (conv) {
        case u'd':
        case u'i': {
            // Every signed size is widened to long long, so one "lld" serves them all. Variable
            // arguments promote short and char to int, hence they are fetched as int and then cut:
            // "%hd" with 65535 prints -1.
            long long v;
            if (length == 'q')
                v = va_arg(args, long long);
            else if (length == 'h')
                v = short(va_arg(args, int));
            else if (length == 'H')
                v = (signed char)(va_arg(args, int));
            else
                v = va_arg(args, int);
            narrowFormat += "lld";
            if (!FormatOne(out, narrowFormat, v))
                return false;
            break;
        }
        case u'u':
        case u'o':
        case u'x':
        case u'X': {
            // The same for unsigned values, cut without a sign: "%hhx" with 0x1FF prints ff.
            unsigned long long v;
            if (length == 'q')
                v = va_arg(args, unsigned long long);
            else if (length == 'h')
                v = (unsigned short)(va_arg(args, unsigned));
            else if (length == 'H')
                v = (unsigned char)(va_arg(args, unsigned));
            else
                v = va_arg(args, unsigned);
            narrowFormat += "ll";
            narrowFormat.push_back(char(conv));
            if (!FormatOne(out, narrowFormat, v))
                return false;
            break;
        }
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            bool ok;
            // va_arg must name the type that was passed; float arrives as double, so only L needs
            // another type.
            if (length == 'L') {
                narrowFormat += "L";
                narrowFormat.push_back(char(conv));
                ok = FormatOne(out, narrowFormat, va_arg(args, long double));
            } else {
                narrowFormat.push_back(char(conv));
                ok = FormatOne(out, narrowFormat, va_arg(args, double));
            }
            if (!ok)
                return false;
            break;
        }
        case u'p': {
            // Pointers print as 16 upper-case hex digits without 0x. With the terminator that is
            // 17 bytes, within buf.
            std::snprintf(buf, sizeof buf, "%016llX", (unsigned long long)(uintptr_t)va_arg(args, void*));
            std::u16string text;
            Widen(text, buf);
            size_t w = width > 0 ? size_t(width) : 0;
            if (!left && text.size() < w)
                Pad(out, w - text.size());
            out += text;
            if (left && text.size() < w)
                Pad(out, w - text.size());
            break;
        }
        case u'c':
        case u'C': {
            // In these wide formats c is wide and C narrow; h forces narrow, and l makes C wide.
            // The s and S conversions follow the same rule.
            bool narrow = (conv == u'C' && length != 'l') || length == 'h';
            int v = va_arg(args, int);
            char16_t c = narrow ? kvwin::AnsiToUtf16(std::string(1, char(v)))[0] : char16_t(v);
            size_t w = width > 0 ? size_t(width) : 0;
            if (!left && w > 1)
                Pad(out, w - 1);
            out.push_back(c);
            if (left && w > 1)
                Pad(out, w - 1);
            break;
        }
        case u's':
        case u'S': {
            bool narrow = (conv == u'S' && length != 'l') || length == 'h';
            std::u16string text;
            if (narrow) {
                const char* s = va_arg(args, const char*);
                if (!s)
                    text = u"(null)";
                else if (precision >= 0)
                    text = kvwin::AnsiToUtf16(std::string(s, strnlen(s, size_t(precision))));
                else
                    text = kvwin::AnsiToUtf16(s);
            } else {
                const WCHAR* s = va_arg(args, const WCHAR*);
                if (!s)
                    text = u"(null)";
                else
                    text.assign(s, precision >= 0 ? wcsnlen(s, size_t(precision)) : wcslen(s));
            }
            // Wide text is already short enough; this cuts converted narrow text and the null
            // marker: "%.3s" with a null pointer prints "(nu".
            if (precision >= 0 && text.size() > size_t(precision))
                text.resize(size_t(precision));
            size_t w = width > 0 ? size_t(width) : 0;
            // Width is a minimum and pads with spaces: "%5s" with "ab" gets three in front, "%-5s"
            // three behind. Longer text is not cut.
            if (!left && text.size() < w)
                Pad(out, w - text.size());
            out += text;
            if (left && text.size() < w)
                Pad(out, w - text.size());
            break;
        }
        default:
            return false; // %n and unknown conversions
        }
    }
    return true;
}

} // namespace

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
    if (!buffer || count == 0 || !format)
        return -1;
    std::u16string out;
    va_list copy;
    // Format works on a copy, so the caller's args keep their position.
    va_copy(copy, args);
    bool ok;
    try {
        ok = Format(out, format, copy);
    } catch (...) {
        ok = false; // out of memory
    }
    va_end(copy);
    // Both failures return -1 but leave different buffers: a bad format gives an empty string, a
    // text that is too long gives its beginning.
    if (!ok) {
        buffer[0] = 0;
        return -1;
    }
    // out.size() leaves out the terminator, so a size equal to count is already too long: with
    // count 4, "abcd" is stored as "abc".
    if (out.size() >= count) {
        std::copy(out.begin(), out.begin() + (count - 1), buffer);
        buffer[count - 1] = 0;
        return -1;
    }
    std::copy(out.begin(), out.end(), buffer);
    buffer[out.size()] = 0;
    return int(out.size());
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int r = vswprintf(buffer, count, format, args);
    va_end(args);
    return r;
}

extern "C" {

int WINAPI lstrlenW(LPCWSTR lpString) {
    // Null counts as an empty string.
    return lpString ? int(wcslen(lpString)) : 0;
}
int WINAPI lstrlenA(LPCSTR lpString) {
    return lpString ? int(std::strlen(lpString)) : 0;
}

LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2)
        return nullptr;
    return wcscpy(lpString1, lpString2);
}
LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
    if (!lpString1 || !lpString2)
        return nullptr;
    return std::strcpy(lpString1, lpString2);
}

LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    // A length of 0 returns the destination untouched; a negative length or a null pointer gives
    // null.
    if (!lpString1 || !lpString2 || iMaxLength <= 0)
        return iMaxLength == 0 ? lpString1 : nullptr;
    int i = 0;
    // iMaxLength includes the terminator: 4 stores "abc" from "abcdef", and 1 stores just the
    // terminator. Unlike wcsncpy, the rest of the buffer is not filled.
    for (; i < iMaxLength - 1 && lpString2[i]; ++i)
        lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
    if (!lpString1 || !lpString2 || iMaxLength <= 0)
        return iMaxLength == 0 ? lpString1 : nullptr;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i]; ++i)
        lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2)
        return nullptr;
    return wcscat(lpString1, lpString2);
}
LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
    if (!lpString1 || !lpString2)
        return nullptr;
    return std::strcat(lpString1, lpString2);
}

// lstrcmp and lstrcmpi compare by code unit here (Windows compares by locale); NULL sorts first.
int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2)
        return lpString1 ? 1 : (lpString2 ? -1 : 0);
    return wcscmp(lpString1, lpString2);
}
int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
    if (!lpString1 || !lpString2)
        return lpString1 ? 1 : (lpString2 ? -1 : 0);
    int r = std::strcmp(lpString1, lpString2);
    // strcmp promises only the sign of its result; this brings it to the -1, 0 or 1 that wcscmp
    // gives.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2)
        return lpString1 ? 1 : (lpString2 ? -1 : 0);
    return _wcsicmp(lpString1, lpString2);
}
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    if (!lpString1 || !lpString2)
        return lpString1 ? 1 : (lpString2 ? -1 : 0);
    return kvwin::Shielded(0, [&] {
        // Both texts are converted before comparing, so case is judged on UTF-16 units, whereas
        // lstrcmpA compares the bytes.
        std::u16string a = kvwin::AnsiToUtf16(lpString1), b = kvwin::AnsiToUtf16(lpString2);
        return kvwin::CompareNoCase(a, b);
    });
}
}
