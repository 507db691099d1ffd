// CStringA and CStringW: strings of narrow (ANSI) and UTF-16 characters. Each converts from the
// other character type on the thread's ANSI code page (Windows-1252). A null pointer makes an
// empty string. Format follows printf: CStringA through the C library, CStringW through the
// layer's 16-bit swprintf (%s takes a WCHAR string there, as on Windows).
//
// As with ATL, the strings throw on running out of memory (std::bad_alloc); code at a COM or C
// boundary catches it there.
//
// - CStringT keeps a std::basic_string; Format is printf (the C library for CStringA, the
//   layer's 16-bit vswprintf for CStringW, where %s takes a wide string as on Windows);
//   GetBuffer(n)/ReleaseBuffer(-1 | n) as ATL documents them. It throws std::bad_alloc when
//   memory runs out, as ATL's throws.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

namespace ATL {

template <class T> struct CAtlKvStringTraits;

template <> struct CAtlKvStringTraits<char> {
    typedef WCHAR YCHAR;
    static int Convert(const YCHAR* src, int srcLen, char* dst, int dstLen) {
        return WideCharToMultiByte(CP_THREAD_ACP, 0, src, srcLen, dst, dstLen, nullptr, nullptr);
    }
    static int FormatV(char* buffer, size_t count, const char* format, va_list args) {
        return std::vsnprintf(buffer, count, format, args);
    }
    static char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
};

template <> struct CAtlKvStringTraits<WCHAR> {
    typedef char YCHAR;
    static int Convert(const YCHAR* src, int srcLen, WCHAR* dst, int dstLen) {
        return MultiByteToWideChar(CP_THREAD_ACP, 0, src, srcLen, dst, dstLen);
    }
    static int FormatV(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
        return ::vswprintf(buffer, count, format, args);
    }
    static WCHAR ToLower(WCHAR c) { return (c >= u'A' && c <= u'Z') ? WCHAR(c - u'A' + u'a') : c; }
};

template <typename BaseType> class CStringT {
    typedef CAtlKvStringTraits<BaseType> Traits;

public:
    typedef BaseType XCHAR;
    typedef BaseType* PXSTR;
    typedef const BaseType* PCXSTR;
    typedef typename Traits::YCHAR YCHAR;
    typedef YCHAR* PYSTR;
    typedef const YCHAR* PCYSTR;

    CStringT() = default;
    CStringT(const CStringT&) = default;
    CStringT(CStringT&&) noexcept = default;
    CStringT(PCXSTR psz) {
        if (psz != nullptr)
            m_str = psz;
    }
    CStringT(PCXSTR pch, int nLength) {
        if (pch != nullptr && nLength > 0)
            m_str.assign(pch, size_t(nLength));
    }
    CStringT(PCYSTR psz) { AssignConverted(psz, -1); }
    CStringT(PCYSTR pch, int nLength) {
        if (nLength > 0)
            AssignConverted(pch, nLength);
    }
    explicit CStringT(XCHAR ch, int nRepeat = 1) {
        if (nRepeat > 0)
            m_str.assign(size_t(nRepeat), ch);
    }
    // The other character type's string, converted.
    CStringT(const CStringT<YCHAR>& other) { AssignConverted(other.GetString(), other.GetLength()); }

    CStringT& operator=(const CStringT&) = default;
    CStringT& operator=(CStringT&&) noexcept = default;
    CStringT& operator=(PCXSTR psz) {
        if (psz == nullptr)
            m_str.clear();
        else
            m_str = psz; // also right when psz points into this string
        return *this;
    }
    CStringT& operator=(PCYSTR psz) {
        m_str.clear();
        AssignConverted(psz, -1);
        return *this;
    }
    CStringT& operator=(XCHAR ch) {
        m_str.assign(1, ch);
        return *this;
    }
    CStringT& operator=(const CStringT<YCHAR>& other) {
        m_str.clear();
        AssignConverted(other.GetString(), other.GetLength());
        return *this;
    }

    CStringT& operator+=(const CStringT& str) {
        m_str += str.m_str;
        return *this;
    }
    CStringT& operator+=(PCXSTR psz) {
        Append(psz);
        return *this;
    }
    CStringT& operator+=(PCYSTR psz) {
        *this += CStringT(psz);
        return *this;
    }
    CStringT& operator+=(XCHAR ch) {
        m_str.push_back(ch);
        return *this;
    }

    void Append(PCXSTR psz) {
        if (psz != nullptr)
            m_str += psz;
    }
    void Append(PCXSTR psz, int nLength) {
        if (psz != nullptr && nLength > 0)
            m_str.append(psz, size_t(nLength));
    }

    int GetLength() const { return int(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    PCXSTR GetString() const { return m_str.c_str(); }
    operator PCXSTR() const { return m_str.c_str(); }
    XCHAR GetAt(int iChar) const { return m_str.at(size_t(iChar)); }
    XCHAR operator[](int iChar) const { return m_str.at(size_t(iChar)); }
    void SetAt(int iChar, XCHAR ch) { m_str.at(size_t(iChar)) = ch; }

    // A writable buffer of at least nMinBufferLength characters plus the terminator, holding the
    // string. ReleaseBuffer ends the writing: with -1 the string ends at the first null character
    // in the buffer, otherwise it is nNewLength characters long (at most the buffer's length).
    PXSTR GetBuffer() { return m_str.data(); }
    PXSTR GetBuffer(int nMinBufferLength) {
        if (nMinBufferLength > GetLength())
            m_str.resize(size_t(nMinBufferLength), XCHAR(0));
        return m_str.data();
    }
    PXSTR GetBufferSetLength(int nLength) {
        m_str.resize(size_t(nLength < 0 ? 0 : nLength), XCHAR(0));
        return m_str.data();
    }
    void ReleaseBuffer(int nNewLength = -1) {
        size_t n = 0;
        if (nNewLength < 0) {
            while (n < m_str.size() && m_str[n] != 0)
                ++n;
        } else {
            n = size_t(nNewLength) < m_str.size() ? size_t(nNewLength) : m_str.size();
        }
        m_str.resize(n);
    }
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength < 0 ? 0 : nNewLength); }

    // printf formatting; a bad format leaves the string empty.
    void Format(PCXSTR pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        FormatV(pszFormat, args);
        va_end(args);
    }
    void AppendFormat(PCXSTR pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        CStringT formatted;
        formatted.FormatV(pszFormat, args);
        va_end(args);
        m_str += formatted.m_str;
    }
    void FormatV(PCXSTR pszFormat, va_list args) {
        m_str.clear();
        if (pszFormat == nullptr)
            return;
        std::vector<XCHAR> buffer(256);
        for (;;) {
            va_list copy;
            va_copy(copy, args);
            int n = Traits::FormatV(buffer.data(), buffer.size(), pszFormat, copy);
            va_end(copy);
            if (n >= 0 && size_t(n) < buffer.size()) {
                m_str.assign(buffer.data(), size_t(n));
                return;
            }
            // The narrow form reports the length it needs; the 16-bit form only that it did not
            // fit, so the buffer doubles (up to a limit that only a bad format reaches).
            size_t next = n >= 0 ? size_t(n) + 1 : buffer.size() * 2;
            if (next > (size_t(1) << 26))
                return;
            buffer.assign(next, XCHAR(0));
        }
    }

    // Ordinal comparison; CompareNoCase ignores the case of ASCII letters.
    int Compare(PCXSTR psz) const {
        const XCHAR* a = m_str.c_str();
        const XCHAR* b = psz != nullptr ? psz : EmptyString();
        for (;; ++a, ++b) {
            if (*a != *b)
                return Unsigned(*a) < Unsigned(*b) ? -1 : 1;
            if (*a == 0)
                return 0;
        }
    }
    int CompareNoCase(PCXSTR psz) const {
        const XCHAR* a = m_str.c_str();
        const XCHAR* b = psz != nullptr ? psz : EmptyString();
        for (;; ++a, ++b) {
            XCHAR ca = Traits::ToLower(*a);
            XCHAR cb = Traits::ToLower(*b);
            if (ca != cb)
                return Unsigned(ca) < Unsigned(cb) ? -1 : 1;
            if (ca == 0)
                return 0;
        }
    }

    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
    friend bool operator!=(const CStringT& a, PCXSTR b) { return !(a == b); }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b.GetString()) < 0; }
    friend bool operator<(const CStringT& a, PCXSTR b) { return a.Compare(b) < 0; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return a.Compare(b.GetString()) > 0; }
    friend bool operator>(const CStringT& a, PCXSTR b) { return a.Compare(b) > 0; }
    friend bool operator<=(const CStringT& a, const CStringT& b) { return a.Compare(b.GetString()) <= 0; }
    friend bool operator<=(const CStringT& a, PCXSTR b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const CStringT& a, const CStringT& b) { return a.Compare(b.GetString()) >= 0; }
    friend bool operator>=(const CStringT& a, PCXSTR b) { return a.Compare(b) >= 0; }

    friend CStringT operator+(const CStringT& a, const CStringT& b) {
        CStringT s(a);
        s += b;
        return s;
    }
    friend CStringT operator+(const CStringT& a, PCXSTR b) {
        CStringT s(a);
        s += b;
        return s;
    }
    friend CStringT operator+(PCXSTR a, const CStringT& b) {
        CStringT s(a);
        s += b;
        return s;
    }
    friend CStringT operator+(const CStringT& a, XCHAR b) {
        CStringT s(a);
        s += b;
        return s;
    }

private:
    static const XCHAR* EmptyString() {
        static const XCHAR empty[1] = {0};
        return empty;
    }
    static unsigned Unsigned(XCHAR c) { return unsigned(static_cast<std::make_unsigned_t<XCHAR>>(c)); }

    // Appends the conversion of nLength characters of the other type (-1: up to the terminator).
    void AssignConverted(PCYSTR psz, int nLength) {
        if (psz == nullptr || nLength == 0)
            return;
        int n = Traits::Convert(psz, nLength, nullptr, 0);
        if (n <= 0)
            return;
        size_t old = m_str.size();
        m_str.resize(old + size_t(n));
        int written = Traits::Convert(psz, nLength, m_str.data() + old, n);
        if (written <= 0) {
            m_str.resize(old);
            return;
        }
        m_str.resize(old + size_t(written));
        // A conversion of a terminated text counts its terminator.
        if (nLength < 0 && !m_str.empty() && m_str.back() == 0)
            m_str.pop_back();
    }

    std::basic_string<XCHAR> m_str;
};

typedef CStringT<char> CStringA;
typedef CStringT<WCHAR> CStringW;
typedef CStringT<TCHAR> CString;
typedef CStringA CAtlStringA;
typedef CStringW CAtlStringW;
typedef CString CAtlString;

} // namespace ATL

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
