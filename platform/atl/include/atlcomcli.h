// Client-side wrappers: counted interface pointers (CComPtr, CComQIPtr), BSTR (CComBSTR) and
// VARIANT (CComVariant). Each owns what it holds and frees it when it goes out of scope.
//
// - CComPtr AddRefs what it takes and Releases what it lets go; assignment takes the new
//   reference before releasing the old one; operator& gives the raw pointer's address (for out
//   parameters, without releasing what it held, as ATL). CComQIPtr<T> queries for T when given
//   another interface; CComQIPtr<IUnknown> queries for the identity.
// - CComBSTR: a null BSTR is the empty string; narrow text converts in the thread ANSI code
//   page; copies keep embedded nulls. CComVariant derives from tagVARIANT; int, long and LONG
//   give VT_I4 (long is 32-bit on Windows and the system's code is written so), unsigned
//   VT_UI4, short VT_I2, BYTE VT_UI1, float VT_R4, double VT_R8 (or VT_DATE), bool VT_BOOL,
//   texts VT_BSTR, interfaces VT_UNKNOWN/VT_DISPATCH with AddRef; ChangeType uses
//   VariantChangeType, which leaves the variant as it was on failure.
#pragma once

#include <cstring>
#include <memory>
#include <utility>

#include <windows.h>
#include <unknwn.h>
#include <objbase.h>
#include <oleauto.h>
#include <atlconv.h>

namespace ATL {

// ---------------------------------------------------------------------------------------------
// A counted reference to an interface: AddRef on taking a pointer, Release on letting it go.

template <class T> class CComPtr {
public:
    typedef T _PtrClass;

    CComPtr() noexcept : p(nullptr) {}
    CComPtr(T* lp) noexcept : p(lp) {
        if (p != nullptr)
            p->AddRef();
    }
    CComPtr(const CComPtr& lp) noexcept : CComPtr(lp.p) {}
    CComPtr(CComPtr&& lp) noexcept : p(lp.p) { lp.p = nullptr; }
    ~CComPtr() {
        if (p != nullptr)
            p->Release();
    }

    T* operator=(T* lp) noexcept {
        if (lp != p) {
            // Take the new reference before dropping the old one: the old object may own the new.
            if (lp != nullptr)
                lp->AddRef();
            T* old = p;
            p = lp;
            if (old != nullptr)
                old->Release();
        }
        return p;
    }
    T* operator=(const CComPtr& lp) noexcept { return *this = lp.p; }
    T* operator=(CComPtr&& lp) noexcept {
        if (this != std::addressof(lp)) {
            T* old = p;
            p = lp.p;
            lp.p = nullptr;
            if (old != nullptr)
                old->Release();
        }
        return p;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const { return *p; }
    // The address of the raw pointer, for out parameters. The pointer should be null: what it
    // holds is overwritten without a Release, as ATL does.
    T** operator&() noexcept { return &p; }
    T* operator->() const noexcept { return p; }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator<(T* pT) const noexcept { return p < pT; }
    bool operator==(T* pT) const noexcept { return p == pT; }

    // Lets go of the reference and leaves the pointer null.
    void Release() noexcept {
        T* pTemp = p;
        if (pTemp != nullptr) {
            p = nullptr;
            pTemp->Release();
        }
    }
    // Two interface pointers name the same object when their IUnknowns are equal.
    bool IsEqualObject(IUnknown* pOther) const noexcept {
        if (p == nullptr && pOther == nullptr)
            return true;
        if (p == nullptr || pOther == nullptr)
            return false;
        IUnknown* pUnk1 = nullptr;
        IUnknown* pUnk2 = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk1));
        pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk2));
        bool same = pUnk1 != nullptr && pUnk1 == pUnk2;
        if (pUnk1 != nullptr)
            pUnk1->Release();
        if (pUnk2 != nullptr)
            pUnk2->Release();
        return same;
    }
    // Takes over a reference without AddRef.
    // Takes over a reference that the caller owns; the reference held before is released,
    // also when it is to the same object (the caller's reference replaces it).
    void Attach(T* p2) noexcept {
        if (p != nullptr)
            p->Release();
        p = p2;
    }
    // Hands the reference over without Release.
    T* Detach() noexcept {
        T* pt = p;
        p = nullptr;
        return pt;
    }
    HRESULT CopyTo(T** ppT) const noexcept {
        if (ppT == nullptr)
            return E_POINTER;
        *ppT = p;
        if (p != nullptr)
            p->AddRef();
        return S_OK;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr,
                             DWORD dwClsContext = CLSCTX_ALL) {
        Release();
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR szProgID, LPUNKNOWN pUnkOuter = nullptr,
                             DWORD dwClsContext = CLSCTX_ALL) {
        Release();
        CLSID clsid;
        HRESULT hr = ::CLSIDFromProgID(szProgID, &clsid);
        if (SUCCEEDED(hr))
            hr =
                ::CoCreateInstance(clsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
        return hr;
    }
    template <class Q> HRESULT QueryInterface(Q** pp) const {
        if (pp == nullptr)
            return E_POINTER;
        *pp = nullptr;
        if (p == nullptr)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    T* p;
};

// A counted reference that is filled by QueryInterface when it is given another interface.
template <class T, const IID* piid = &__uuidof(T)> class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept {}
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<T>(lp.p) {}
    CComQIPtr(IUnknown* lp) noexcept {
        if (lp != nullptr)
            lp->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
    T* operator=(T* lp) noexcept { return CComPtr<T>::operator=(lp); }
    T* operator=(const CComQIPtr& lp) noexcept { return CComPtr<T>::operator=(lp.p); }
    T* operator=(IUnknown* lp) noexcept {
        T* pNew = nullptr;
        if (lp != nullptr)
            lp->QueryInterface(*piid, reinterpret_cast<void**>(&pNew));
        T* old = this->p;
        this->p = pNew;
        if (old != nullptr)
            old->Release();
        return this->p;
    }
};

// For IUnknown the pointer is asked for the object's identity (whatever the IID constant named).
template <const IID* piid> class CComQIPtr<IUnknown, piid> : public CComPtr<IUnknown> {
public:
    CComQIPtr() noexcept {}
    CComQIPtr(IUnknown* lp) noexcept {
        if (lp != nullptr)
            lp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&this->p));
    }
    CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<IUnknown>(lp.p) {}
    IUnknown* operator=(IUnknown* lp) noexcept {
        IUnknown* pNew = nullptr;
        if (lp != nullptr)
            lp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pNew));
        IUnknown* old = this->p;
        this->p = pNew;
        if (old != nullptr)
            old->Release();
        return this->p;
    }
    IUnknown* operator=(const CComQIPtr& lp) noexcept { return CComPtr<IUnknown>::operator=(lp.p); }
};

typedef CComQIPtr<IDispatch> CComDispatchDriver;

// ---------------------------------------------------------------------------------------------
// A BSTR owned by the wrapper. A null m_str is the empty string.

class CComBSTR {
public:
    BSTR m_str;

    CComBSTR() noexcept : m_str(nullptr) {}
    explicit CComBSTR(int nSize) : m_str(nSize <= 0 ? nullptr : ::SysAllocStringLen(nullptr, UINT(nSize))) {}
    CComBSTR(int nSize, LPCOLESTR sz) : m_str(nSize <= 0 ? nullptr : ::SysAllocStringLen(sz, UINT(nSize))) {}
    CComBSTR(LPCOLESTR pSrc) : m_str(pSrc == nullptr ? nullptr : ::SysAllocString(pSrc)) {}
    CComBSTR(LPCSTR pSrc) : m_str(A2WBSTR(pSrc)) {}
    CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
    explicit CComBSTR(REFGUID guid) : m_str(nullptr) {
        OLECHAR sz[64];
        if (::StringFromGUID2(guid, sz, 64) > 0)
            m_str = ::SysAllocString(sz);
    }
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& src) {
        if (m_str != src.m_str) {
            BSTR copy = src.Copy();
            ::SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& src) noexcept {
        if (this != std::addressof(src)) {
            ::SysFreeString(m_str);
            m_str = src.m_str;
            src.m_str = nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(LPCOLESTR pSrc) {
        if (pSrc != m_str) {
            BSTR copy = pSrc == nullptr ? nullptr : ::SysAllocString(pSrc);
            ::SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(LPCSTR pSrc) {
        BSTR copy = A2WBSTR(pSrc);
        ::SysFreeString(m_str);
        m_str = copy;
        return *this;
    }

    unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
    unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }
    operator BSTR() const noexcept { return m_str; }
    // The address of the BSTR, for out parameters. It should be null: what it holds is
    // overwritten without being freed, as ATL does.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }

    // A new BSTR with the same characters (embedded nulls included); null for null.
    BSTR Copy() const {
        if (m_str == nullptr)
            return nullptr;
        return ::SysAllocStringLen(m_str, ::SysStringLen(m_str));
    }
    HRESULT CopyTo(BSTR* pbstr) const {
        if (pbstr == nullptr)
            return E_POINTER;
        *pbstr = Copy();
        if (*pbstr == nullptr && m_str != nullptr)
            return E_OUTOFMEMORY;
        return S_OK;
    }
    void Attach(BSTR src) noexcept {
        if (m_str != src) {
            ::SysFreeString(m_str);
            m_str = src;
        }
    }
    BSTR Detach() noexcept {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    void Empty() noexcept {
        ::SysFreeString(m_str);
        m_str = nullptr;
    }

    HRESULT Append(LPCOLESTR lpsz, int nLen) {
        if (lpsz == nullptr || nLen <= 0)
            return S_OK;
        UINT n1 = Length();
        BSTR b = ::SysAllocStringLen(nullptr, n1 + UINT(nLen));
        if (b == nullptr)
            return E_OUTOFMEMORY;
        if (n1 != 0)
            std::memcpy(b, m_str, n1 * sizeof(OLECHAR));
        std::memcpy(b + n1, lpsz, size_t(nLen) * sizeof(OLECHAR));
        b[n1 + UINT(nLen)] = 0;
        ::SysFreeString(m_str);
        m_str = b;
        return S_OK;
    }
    HRESULT Append(LPCOLESTR lpsz) {
        if (lpsz == nullptr)
            return S_OK;
        int n = 0;
        while (lpsz[n] != 0)
            ++n;
        return Append(lpsz, n);
    }
    HRESULT Append(const CComBSTR& bstrSrc) { return AppendBSTR(bstrSrc.m_str); }
    HRESULT Append(LPCSTR lpsz) {
        if (lpsz == nullptr)
            return S_OK;
        CComBSTR converted(lpsz);
        if (!converted && *lpsz != 0)
            return E_OUTOFMEMORY;
        return AppendBSTR(converted.m_str);
    }
    HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
    HRESULT Append(char ch) {
        char sz[2] = {ch, 0};
        return Append(static_cast<LPCSTR>(sz));
    }
    HRESULT AppendBSTR(BSTR p) { return Append(p, int(::SysStringLen(p))); }
    CComBSTR& operator+=(const CComBSTR& bstrSrc) {
        AppendBSTR(bstrSrc.m_str);
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR pszSrc) {
        Append(pszSrc);
        return *this;
    }

    // Equality of the texts; a null BSTR equals the empty string.
    bool operator==(const CComBSTR& bstrSrc) const noexcept {
        UINT n = Length();
        return n == bstrSrc.Length() &&
               (n == 0 || std::memcmp(m_str, bstrSrc.m_str, n * sizeof(OLECHAR)) == 0);
    }
    bool operator==(LPCOLESTR pszSrc) const noexcept {
        if (pszSrc == nullptr)
            return Length() == 0;
        UINT n = Length();
        for (UINT i = 0; i < n; ++i) {
            if (pszSrc[i] != m_str[i])
                return false;
        }
        return pszSrc[n] == 0;
    }
    bool operator==(std::nullptr_t) const noexcept { return m_str == nullptr; }
    bool operator!=(const CComBSTR& bstrSrc) const noexcept { return !(*this == bstrSrc); }
    bool operator!=(LPCOLESTR pszSrc) const noexcept { return !(*this == pszSrc); }
    bool operator!=(std::nullptr_t) const noexcept { return m_str != nullptr; }
};

// ---------------------------------------------------------------------------------------------
// A VARIANT owned by the wrapper: it clears what it holds when it is assigned or destroyed.

class CComVariant : public tagVARIANT {
public:
    CComVariant() noexcept { ::VariantInit(this); }
    ~CComVariant() { Clear(); }

    CComVariant(const VARIANT& varSrc) {
        vt = VT_EMPTY;
        InternalCopy(&varSrc);
    }
    CComVariant(const CComVariant& varSrc) : tagVARIANT() {
        vt = VT_EMPTY;
        InternalCopy(&varSrc);
    }
    CComVariant(LPCOLESTR lpszSrc) {
        vt = VT_EMPTY;
        *this = lpszSrc;
    }
    CComVariant(LPCSTR lpszSrc) {
        vt = VT_EMPTY;
        *this = lpszSrc;
    }
    CComVariant(bool bSrc) noexcept {
        ::VariantInit(this);
        vt = VT_BOOL;
        boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // int and long are 32-bit VT_I4 values (long is 32-bit on Windows); VT_ERROR may be asked for.
    CComVariant(int nSrc, VARTYPE vtSrc = VT_I4) noexcept {
        ::VariantInit(this);
        vt = (vtSrc == VT_ERROR || vtSrc == VT_INT) ? vtSrc : VARTYPE(VT_I4);
        lVal = nSrc;
    }
    CComVariant(long nSrc, VARTYPE vtSrc = VT_I4) noexcept : CComVariant(int(nSrc), vtSrc) {}
    CComVariant(unsigned int nSrc, VARTYPE vtSrc = VT_UI4) noexcept {
        ::VariantInit(this);
        vt = vtSrc == VT_UINT ? vtSrc : VARTYPE(VT_UI4);
        ulVal = nSrc;
    }
    CComVariant(BYTE nSrc) noexcept {
        ::VariantInit(this);
        vt = VT_UI1;
        bVal = nSrc;
    }
    CComVariant(short nSrc) noexcept {
        ::VariantInit(this);
        vt = VT_I2;
        iVal = nSrc;
    }
    CComVariant(float fltSrc) noexcept {
        ::VariantInit(this);
        vt = VT_R4;
        fltVal = fltSrc;
    }
    // VT_R8, or VT_DATE when asked for.
    CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8) noexcept {
        ::VariantInit(this);
        vt = vtSrc == VT_DATE ? vtSrc : VARTYPE(VT_R8);
        dblVal = dblSrc;
    }
    CComVariant(IDispatch* pSrc) noexcept {
        ::VariantInit(this);
        vt = VT_DISPATCH;
        pdispVal = pSrc;
        if (pdispVal != nullptr)
            pdispVal->AddRef();
    }
    CComVariant(IUnknown* pSrc) noexcept {
        ::VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = pSrc;
        if (punkVal != nullptr)
            punkVal->AddRef();
    }

    CComVariant& operator=(const CComVariant& varSrc) {
        if (this != &varSrc)
            InternalCopy(&varSrc);
        return *this;
    }
    CComVariant& operator=(const VARIANT& varSrc) {
        if (static_cast<const VARIANT*>(this) != &varSrc)
            InternalCopy(&varSrc);
        return *this;
    }
    // VT_BSTR with a copy of the text (a null text gives a null BSTR); VT_ERROR E_OUTOFMEMORY when
    // the copy cannot be made.
    CComVariant& operator=(LPCOLESTR lpszSrc) {
        BSTR copy = lpszSrc == nullptr ? nullptr : ::SysAllocString(lpszSrc);
        Clear();
        SetBSTR(copy, lpszSrc != nullptr);
        return *this;
    }
    CComVariant& operator=(LPCSTR lpszSrc) {
        BSTR copy = A2WBSTR(lpszSrc);
        Clear();
        SetBSTR(copy, lpszSrc != nullptr && *lpszSrc != 0);
        return *this;
    }
    CComVariant& operator=(bool bSrc) {
        Clear();
        vt = VT_BOOL;
        boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
        return *this;
    }
    CComVariant& operator=(int nSrc) {
        Clear();
        vt = VT_I4;
        lVal = nSrc;
        return *this;
    }
    CComVariant& operator=(long nSrc) { return *this = int(nSrc); }
    CComVariant& operator=(unsigned int nSrc) {
        Clear();
        vt = VT_UI4;
        ulVal = nSrc;
        return *this;
    }
    CComVariant& operator=(BYTE nSrc) {
        Clear();
        vt = VT_UI1;
        bVal = nSrc;
        return *this;
    }
    CComVariant& operator=(short nSrc) {
        Clear();
        vt = VT_I2;
        iVal = nSrc;
        return *this;
    }
    CComVariant& operator=(float fltSrc) {
        Clear();
        vt = VT_R4;
        fltVal = fltSrc;
        return *this;
    }
    CComVariant& operator=(double dblSrc) {
        Clear();
        vt = VT_R8;
        dblVal = dblSrc;
        return *this;
    }
    CComVariant& operator=(IDispatch* pSrc) {
        if (pSrc != nullptr)
            pSrc->AddRef();
        Clear();
        vt = VT_DISPATCH;
        pdispVal = pSrc;
        return *this;
    }
    CComVariant& operator=(IUnknown* pSrc) {
        if (pSrc != nullptr)
            pSrc->AddRef();
        Clear();
        vt = VT_UNKNOWN;
        punkVal = pSrc;
        return *this;
    }

    HRESULT Clear() { return ::VariantClear(this); }
    // A deep copy of pSrc; on failure the variant holds VT_ERROR with the failure code.
    HRESULT Copy(const VARIANT* pSrc) {
        if (pSrc == nullptr)
            return E_POINTER;
        return InternalCopy(pSrc);
    }
    // Takes over what pSrc holds and leaves pSrc VT_EMPTY.
    HRESULT Attach(VARIANT* pSrc) {
        if (pSrc == nullptr)
            return E_INVALIDARG;
        if (pSrc == static_cast<VARIANT*>(this))
            return S_OK;
        HRESULT hr = Clear();
        if (SUCCEEDED(hr)) {
            std::memcpy(static_cast<VARIANT*>(this), pSrc, sizeof(VARIANT));
            pSrc->vt = VT_EMPTY;
        }
        return hr;
    }
    // Hands what the variant holds to pDest (cleared first) and leaves this VT_EMPTY.
    HRESULT Detach(VARIANT* pDest) {
        if (pDest == nullptr)
            return E_POINTER;
        if (pDest == static_cast<VARIANT*>(this))
            return S_OK;
        HRESULT hr = ::VariantClear(pDest);
        if (SUCCEEDED(hr)) {
            std::memcpy(pDest, static_cast<VARIANT*>(this), sizeof(VARIANT));
            vt = VT_EMPTY;
        }
        return hr;
    }
    // Converts pSrc (or this variant itself) to vtNew into this variant; on failure the variant
    // is left as it was.
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) {
        const VARIANT* pVar = pSrc != nullptr ? pSrc : this;
        return ::VariantChangeType(this, pVar, 0, vtNew);
    }

private:
    void SetBSTR(BSTR copy, bool wanted) {
        if (copy == nullptr && wanted) {
            vt = VT_ERROR;
            scode = E_OUTOFMEMORY;
        } else {
            vt = VT_BSTR;
            bstrVal = copy;
        }
    }
    HRESULT InternalCopy(const VARIANT* pSrc) {
        HRESULT hr = ::VariantCopy(this, pSrc);
        if (FAILED(hr)) {
            vt = VT_ERROR;
            scode = hr;
        }
        return hr;
    }
};

} // namespace ATL
