// String conversions between narrow text in the thread's ANSI code page (Windows-1252) and
// UTF-16. A null string converts to a null string.
//
// The macros (A2W, W2A, OLE2A, T2OLE ...) need USES_CONVERSION in an enclosing scope: it declares
// the owner of the converted buffers, which live until that scope ends, so that a converted
// string may be used anywhere in the function after the conversion, as with ATL. The buffers are
// on the heap; a conversion that cannot get memory gives a null string.
//
// The classes (CA2W, CW2A, CT2OLE ...) convert into a buffer of their own that lives as long as
// the object: used as a temporary, until the end of the full expression.
//
// TCHAR is char unless UNICODE is defined; OLECHAR is WCHAR.
//
// - Conversions run on CP_THREAD_ACP (Windows-1252) through the Windows subset's
//   MultiByteToWideChar/WideCharToMultiByte; a null string gives a null string. The macros'
//   buffers are heap blocks owned by the USES_CONVERSION object of the enclosing scope and
//   live until that scope ends (ATL's alloca buffers live until the function returns; ours
//   never overflow the stack in a loop). The conversion classes hold 128 characters inline and
//   larger texts on the heap, for the life of the object.
#pragma once

#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <oleauto.h>

namespace ATL {

inline UINT _AtlGetConversionACP() {
    return CP_THREAD_ACP;
}

// The size in characters, terminator included, of the conversion of a zero-terminated text; 0 when
// it cannot be converted.
inline int AtlKvA2WLength(LPCSTR lpa, UINT codePage) noexcept {
    return MultiByteToWideChar(codePage, 0, lpa, -1, nullptr, 0);
}
inline int AtlKvW2ALength(LPCWSTR lpw, UINT codePage) noexcept {
    return WideCharToMultiByte(codePage, 0, lpw, -1, nullptr, 0, nullptr, nullptr);
}
inline bool AtlKvA2WInto(LPCSTR lpa, UINT codePage, LPWSTR buffer, int n) noexcept {
    return MultiByteToWideChar(codePage, 0, lpa, -1, buffer, n) == n;
}
inline bool AtlKvW2AInto(LPCWSTR lpw, UINT codePage, LPSTR buffer, int n) noexcept {
    return WideCharToMultiByte(codePage, 0, lpw, -1, buffer, n, nullptr, nullptr) == n;
}

// A new BSTR from narrow text in the thread's ANSI code page (nLen bytes, or up to the terminator
// when -1); null for null or when out of memory.
inline BSTR A2WBSTR(LPCSTR lp, int nLen = -1) noexcept {
    if (lp == nullptr || nLen == 0)
        return nullptr;
    int nConvertedLen = MultiByteToWideChar(_AtlGetConversionACP(), 0, lp, nLen, nullptr, 0);
    if (nConvertedLen <= 0)
        return nullptr;
    // With nLen -1 the count includes the terminator, which SysAllocStringLen adds itself.
    int nAllocLen = nLen == -1 ? nConvertedLen - 1 : nConvertedLen;
    BSTR str = ::SysAllocStringLen(nullptr, UINT(nAllocLen));
    if (str == nullptr)
        return nullptr;
    if (MultiByteToWideChar(_AtlGetConversionACP(), 0, lp, nLen, str, nConvertedLen) != nConvertedLen) {
        ::SysFreeString(str);
        return nullptr;
    }
    str[nAllocLen] = 0;
    return str;
}

// The owner of the buffers of one USES_CONVERSION scope.
class CAtlKvConversionScope {
public:
    CAtlKvConversionScope() noexcept = default;
    CAtlKvConversionScope(const CAtlKvConversionScope&) = delete;
    CAtlKvConversionScope& operator=(const CAtlKvConversionScope&) = delete;
    ~CAtlKvConversionScope() {
        while (m_head != nullptr) {
            Block* next = m_head->next;
            std::free(m_head);
            m_head = next;
        }
    }

    LPWSTR A2W(LPCSTR lpa, UINT codePage = _AtlGetConversionACP()) noexcept {
        if (lpa == nullptr)
            return nullptr;
        int n = AtlKvA2WLength(lpa, codePage);
        LPWSTR w = n > 0 ? static_cast<LPWSTR>(Allocate(size_t(n) * sizeof(WCHAR))) : nullptr;
        return (w != nullptr && AtlKvA2WInto(lpa, codePage, w, n)) ? w : nullptr;
    }
    LPSTR W2A(LPCWSTR lpw, UINT codePage = _AtlGetConversionACP()) noexcept {
        if (lpw == nullptr)
            return nullptr;
        int n = AtlKvW2ALength(lpw, codePage);
        LPSTR a = n > 0 ? static_cast<LPSTR>(Allocate(size_t(n))) : nullptr;
        return (a != nullptr && AtlKvW2AInto(lpw, codePage, a, n)) ? a : nullptr;
    }

private:
    // Each buffer is one heap block: this header, then the text.
    struct Block {
        Block* next;
    };

    void* Allocate(size_t bytes) noexcept {
        if (bytes > size_t(0x7FFFFFFF))
            return nullptr;
        void* raw = std::malloc(sizeof(Block) + bytes);
        if (raw == nullptr)
            return nullptr;
        Block* b = static_cast<Block*>(raw);
        b->next = m_head;
        m_head = b;
        return static_cast<unsigned char*>(raw) + sizeof(Block);
    }

    Block* m_head = nullptr;
};

// Conversions that need none: the same pointer comes back.
inline LPWSTR AtlKvSame(LPWSTR p) {
    return p;
}
inline LPCWSTR AtlKvSame(LPCWSTR p) {
    return p;
}
inline LPSTR AtlKvSame(LPSTR p) {
    return p;
}
inline LPCSTR AtlKvSame(LPCSTR p) {
    return p;
}

// ---------------------------------------------------------------------------------------------
// Conversion classes with a buffer of their own (t_nBufferLength characters inline, larger texts
// on the heap).

template <int t_nBufferLength = 128> class CA2WEX {
public:
    CA2WEX(LPCSTR psz) noexcept { Init(psz, _AtlGetConversionACP()); }
    CA2WEX(LPCSTR psz, UINT nCodePage) noexcept { Init(psz, nCodePage); }
    CA2WEX(const CA2WEX&) = delete;
    CA2WEX& operator=(const CA2WEX&) = delete;
    ~CA2WEX() { Free(); }
    operator LPWSTR() const noexcept { return m_psz; }

    LPWSTR m_psz = nullptr;
    WCHAR m_szBuffer[t_nBufferLength];

private:
    void Init(LPCSTR psz, UINT nCodePage) noexcept {
        if (psz == nullptr)
            return;
        int n = AtlKvA2WLength(psz, nCodePage);
        if (n <= 0)
            return;
        m_psz =
            n <= t_nBufferLength ? m_szBuffer : static_cast<LPWSTR>(std::malloc(size_t(n) * sizeof(WCHAR)));
        if (m_psz != nullptr && !AtlKvA2WInto(psz, nCodePage, m_psz, n))
            Free();
    }
    void Free() noexcept {
        if (m_psz != m_szBuffer)
            std::free(m_psz);
        m_psz = nullptr;
    }
};

template <int t_nBufferLength = 128> class CW2AEX {
public:
    CW2AEX(LPCWSTR psz) noexcept { Init(psz, _AtlGetConversionACP()); }
    CW2AEX(LPCWSTR psz, UINT nCodePage) noexcept { Init(psz, nCodePage); }
    CW2AEX(const CW2AEX&) = delete;
    CW2AEX& operator=(const CW2AEX&) = delete;
    ~CW2AEX() { Free(); }
    operator LPSTR() const noexcept { return m_psz; }

    LPSTR m_psz = nullptr;
    char m_szBuffer[t_nBufferLength];

private:
    void Init(LPCWSTR psz, UINT nCodePage) noexcept {
        if (psz == nullptr)
            return;
        int n = AtlKvW2ALength(psz, nCodePage);
        if (n <= 0)
            return;
        m_psz = n <= t_nBufferLength ? m_szBuffer : static_cast<LPSTR>(std::malloc(size_t(n)));
        if (m_psz != nullptr && !AtlKvW2AInto(psz, nCodePage, m_psz, n))
            Free();
    }
    void Free() noexcept {
        if (m_psz != m_szBuffer)
            std::free(m_psz);
        m_psz = nullptr;
    }
};

// A copy in a buffer of its own, for the conversions between equal character types.
template <class T, int t_nBufferLength> class CAtlKvCopyEX {
public:
    CAtlKvCopyEX(const T* psz) noexcept { Init(psz); }
    CAtlKvCopyEX(const T* psz, UINT) noexcept { Init(psz); }
    CAtlKvCopyEX(const CAtlKvCopyEX&) = delete;
    CAtlKvCopyEX& operator=(const CAtlKvCopyEX&) = delete;
    ~CAtlKvCopyEX() {
        if (m_psz != m_szBuffer)
            std::free(m_psz);
    }
    operator T*() const noexcept { return m_psz; }

    T* m_psz = nullptr;
    T m_szBuffer[t_nBufferLength];

private:
    void Init(const T* psz) noexcept {
        if (psz == nullptr)
            return;
        size_t n = 0;
        while (psz[n] != 0)
            ++n;
        ++n;
        T* dst = n <= size_t(t_nBufferLength) ? m_szBuffer : static_cast<T*>(std::malloc(n * sizeof(T)));
        if (dst == nullptr)
            return;
        std::memcpy(dst, psz, n * sizeof(T));
        m_psz = dst;
    }
};

// The const forms between equal character types keep the pointer.
template <class T> class CAtlKvSameEX {
public:
    CAtlKvSameEX(const T* psz) noexcept : m_psz(psz) {}
    CAtlKvSameEX(const T* psz, UINT) noexcept : m_psz(psz) {}
    operator const T*() const noexcept { return m_psz; }
    const T* m_psz;
};

template <int t_nBufferLength = 128> using CA2AEX = CAtlKvCopyEX<char, t_nBufferLength>;
template <int t_nBufferLength = 128> using CW2WEX = CAtlKvCopyEX<WCHAR, t_nBufferLength>;
typedef CA2WEX<> CA2W;
typedef CW2AEX<> CW2A;
typedef CA2AEX<> CA2A;
typedef CW2WEX<> CW2W;
typedef CAtlKvSameEX<char> CA2CA;
typedef CAtlKvSameEX<WCHAR> CW2CW;
typedef CA2W CA2CW;
typedef CW2A CW2CA;

#ifdef UNICODE
typedef CW2W CW2T;
typedef CW2CW CW2CT;
typedef CW2W CT2W;
typedef CW2CW CT2CW;
typedef CA2W CA2T;
typedef CA2W CA2CT;
typedef CW2A CT2A;
typedef CW2A CT2CA;
typedef CW2W CT2OLE;
typedef CW2CW CT2COLE;
typedef CW2W COLE2T;
typedef CW2CW COLE2CT;
#else
typedef CW2A CW2T;
typedef CW2A CW2CT;
typedef CA2W CT2W;
typedef CA2W CT2CW;
typedef CA2A CA2T;
typedef CA2CA CA2CT;
typedef CA2A CT2A;
typedef CA2CA CT2CA;
typedef CA2W CT2OLE;
typedef CA2W CT2COLE;
typedef CW2A COLE2T;
typedef CW2A COLE2CT;
#endif
typedef CA2W CA2OLE;
typedef CA2W CA2COLE;
typedef CW2A COLE2A;
typedef CW2A COLE2CA;

} // namespace ATL

// ---------------------------------------------------------------------------------------------
// The macros.

#define USES_CONVERSION                                                                                      \
    ::ATL::CAtlKvConversionScope _atlKvConversion;                                                           \
    (void)_atlKvConversion

#define A2W(lpa) (_atlKvConversion.A2W(lpa))
#define W2A(lpw) (_atlKvConversion.W2A(lpw))
#define A2CW(lpa) (static_cast<LPCWSTR>(A2W(lpa)))
#define W2CA(lpw) (static_cast<LPCSTR>(W2A(lpw)))

#define A2OLE A2W
#define A2COLE A2CW
#define OLE2A W2A
#define OLE2CA W2CA
#define W2OLE(lpw) (::ATL::AtlKvSame(lpw))
#define W2COLE(lpw) (static_cast<LPCOLESTR>(::ATL::AtlKvSame(lpw)))
#define OLE2W(lpo) (::ATL::AtlKvSame(lpo))
#define OLE2CW(lpo) (static_cast<LPCWSTR>(::ATL::AtlKvSame(lpo)))

#ifdef UNICODE
#define T2A W2A
#define T2CA W2CA
#define A2T A2W
#define A2CT A2CW
#define T2W(lp) (::ATL::AtlKvSame(lp))
#define T2CW(lp) (static_cast<LPCWSTR>(::ATL::AtlKvSame(lp)))
#define W2T(lp) (::ATL::AtlKvSame(lp))
#define W2CT(lp) (static_cast<LPCWSTR>(::ATL::AtlKvSame(lp)))
#define T2OLE(lp) (::ATL::AtlKvSame(lp))
#define T2COLE(lp) (static_cast<LPCOLESTR>(::ATL::AtlKvSame(lp)))
#define OLE2T(lp) (::ATL::AtlKvSame(lp))
#define OLE2CT(lp) (static_cast<LPCWSTR>(::ATL::AtlKvSame(lp)))
#else
#define T2A(lp) (::ATL::AtlKvSame(lp))
#define T2CA(lp) (static_cast<LPCSTR>(::ATL::AtlKvSame(lp)))
#define A2T(lp) (::ATL::AtlKvSame(lp))
#define A2CT(lp) (static_cast<LPCSTR>(::ATL::AtlKvSame(lp)))
#define T2W A2W
#define T2CW A2CW
#define W2T W2A
#define W2CT W2CA
#define T2OLE A2W
#define T2COLE A2CW
#define OLE2T W2A
#define OLE2CT W2CA
#endif

// BSTRs: the caller owns the result (SysFreeString). These need no USES_CONVERSION.
#define A2BSTR(lpa) (::ATL::A2WBSTR(lpa))
#define OLE2BSTR(lpo) (::SysAllocString(lpo))
#define W2BSTR(lpw) (::SysAllocString(lpw))
#ifdef UNICODE
#define T2BSTR(lp) (::SysAllocString(lp))
#else
#define T2BSTR(lp) (::ATL::A2WBSTR(lp))
#endif
