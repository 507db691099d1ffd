// Property maps and ISpecifyPropertyPagesImpl: an object lists its property pages in
//     BEGIN_PROPERTY_MAP(CMyClass)
//         PROP_PAGE(CLSID_MyPage)
//     END_PROPERTY_MAP()
// and answers ISpecifyPropertyPages::GetPages with the class identifiers of those pages.
// IPropertyPageImpl is the standard body of a property page whose user interface is a
// CDialogImpl dialog.
//
// - ISpecifyPropertyPagesImpl<T>::GetPages lists the page class identifiers of T's property
//   map once each, in map order, skipping CLSID_NULL and data entries, in CoTaskMemAlloc'd
//   memory (at least one element's worth, so an empty list is still a block the caller can
//   free); null gives E_POINTER, no memory E_OUTOFMEMORY.
//
// - AtlGetDialogSize(pTemplate, pSize) reads the size of either template form and maps it with
//   GetDialogBaseUnits, rounded (dialog 106, 290 × 238 units, is 435 × 387 pixels).
// - IPropertyPageImpl<T> is the body of a page whose class derives from it and from
//   CDialogImpl<T>, names its template IDD, sets the string ids m_dwTitleID, m_dwHelpFileID,
//   m_dwDocStringID and chains its message map to this one's: - SetPageSite keeps one counted
//   site (another one while a site is kept: E_UNEXPECTED; NULL releases it); SetDirty tells
//   the site PROPPAGESTATUS_DIRTY or PROPPAGESTATUS_CLEAN only when the flag changes;
//   IsPageDirty answers S_OK or S_FALSE. - SetObjects keeps counted references to the objects
//   in their order (null entries too) in place of those held before; a null array is
//   E_POINTER. - Activate (a null rectangle: E_POINTER; a page whose dialog is open:
//   E_UNEXPECTED) creates the dialog as a child of the frame's window (E_FAIL when it cannot
//   be made), moves it into the rectangle and keeps the size in m_size; Deactivate destroys
//   it; Show and Move need it (E_UNEXPECTED). - GetPageInfo reads template IDD (E_UNEXPECTED
//   when it is missing or shorter than 26 bytes), takes its size from AtlGetDialogSize, and
//   gives the three strings as CoTaskMemAlloc'd copies (a missing or empty string gives NULL)
//   and m_dwHelpContext. - Apply does nothing (S_OK). Help(dir) calls WinHelpA with "dir\<help
//   file string>" in the ANSI code page and HELP_CONTEXTPOPUP. TranslateAccelerator hands
//   keyboard and mouse messages to the dialog's IsDialogMessage (S_OK when taken) and answers
//   S_FALSE to the rest. - Its message map adds WS_EX_CONTROLPARENT to every new extended
//   style (WM_STYLECHANGING), so that the page takes part in its frame's keyboard navigation.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlwin.h>
#include <ocidl.h>
#include <olectl.h>

namespace ATL {

struct ATL_PROPMAP_ENTRY {
    LPCOLESTR szDesc;
    DISPID dispid;
    const CLSID* pclsidPropPage; // CLSID_NULL: the property has no page
    const IID* piidDispatch;
    DWORD dwOffsetData;
    DWORD dwSizeData;
    VARTYPE vt; // 0 for the entries that name a page
};

// The page class identifiers of a property map: each page once, in map order.
inline HRESULT AtlKvGetPagesHelper(CAUUID* pPages, const ATL_PROPMAP_ENTRY* pMap) {
    if (pPages == nullptr)
        return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    if (pMap == nullptr)
        return E_POINTER;
    ULONG nCnt = 0;
    for (int i = 0; pMap[i].pclsidPropPage != nullptr; ++i) {
        if (pMap[i].vt == 0 && !InlineIsEqualGUID(*pMap[i].pclsidPropPage, CLSID_NULL))
            ++nCnt;
    }
    // At least one element, so that an empty list is still a valid task-memory block.
    GUID* pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(CLSID) * (nCnt == 0 ? 1 : nCnt)));
    if (pElems == nullptr)
        return E_OUTOFMEMORY;
    nCnt = 0;
    for (int i = 0; pMap[i].pclsidPropPage != nullptr; ++i) {
        if (pMap[i].vt != 0 || InlineIsEqualGUID(*pMap[i].pclsidPropPage, CLSID_NULL))
            continue;
        bool bFound = false;
        for (ULONG j = 0; j < nCnt; ++j) {
            if (InlineIsEqualGUID(*pMap[i].pclsidPropPage, pElems[j])) {
                bFound = true;
                break;
            }
        }
        if (!bFound)
            pElems[nCnt++] = *pMap[i].pclsidPropPage;
    }
    pPages->cElems = nCnt;
    pPages->pElems = pElems;
    return S_OK;
}

template <class T> class ATL_NO_VTABLE ISpecifyPropertyPagesImpl : public ISpecifyPropertyPages {
public:
    // The pages of T's property map in a CoTaskMemAlloc'd array (the caller frees pElems).
    STDMETHOD(GetPages)(CAUUID* pPages) { return AtlKvGetPagesHelper(pPages, T::GetPropertyMap()); }
};

// The size in pixels of a dialog template (DLGTEMPLATE or DLGTEMPLATEEX), mapped with the
// dialog base units.
inline void AtlGetDialogSize(const DLGTEMPLATE* pTemplate, SIZE* pSize) {
    const BYTE* p = reinterpret_cast<const BYTE*>(pTemplate);
    WORD ver[2];
    memcpy(ver, p, sizeof ver);
    // DLGTEMPLATEEX: dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy.
    const size_t at = (ver[0] == 1 && ver[1] == 0xFFFF) ? 22 : 14;
    short c[2];
    memcpy(c, p + at, sizeof c);
    const LONG units = GetDialogBaseUnits();
    pSize->cx = (c[0] * LOWORD(units) + 2) / 4;
    pSize->cy = (c[1] * HIWORD(units) + 4) / 8;
}

// A copy in task memory of string resource nID of the module's resources; NULL when there is no
// such string or it is empty. *pbOutOfMemory is set when the copy could not be made.
inline LPOLESTR AtlKvLoadStringCopy(UINT nID, bool* pbOutOfMemory) {
    LPCWSTR pString = nullptr;
    const int nLen = LoadStringW(_Module.GetResourceInstance(), nID, reinterpret_cast<LPWSTR>(&pString), 0);
    if (nLen <= 0 || pString == nullptr)
        return nullptr;
    LPOLESTR pCopy = static_cast<LPOLESTR>(CoTaskMemAlloc((size_t(nLen) + 1) * sizeof(OLECHAR)));
    if (pCopy == nullptr) {
        *pbOutOfMemory = true;
        return nullptr;
    }
    memcpy(pCopy, pString, size_t(nLen) * sizeof(OLECHAR));
    pCopy[nLen] = 0;
    return pCopy;
}

// A property page over a dialog: T derives from this and from CDialogImpl<T>, names its dialog
// template T::IDD, sets m_dwTitleID, m_dwHelpFileID and m_dwDocStringID (string resources) and
// chains its message map to this one. The page site, the objects that the frame hands over, the
// dirty flag and the page size are kept here.
template <class T> class ATL_NO_VTABLE IPropertyPageImpl : public IPropertyPage {
public:
    IPropertyPageImpl() = default;
    IPropertyPageImpl(const IPropertyPageImpl&) = delete;
    IPropertyPageImpl& operator=(const IPropertyPageImpl&) = delete;

    virtual ~IPropertyPageImpl() {
        if (m_pPageSite != nullptr)
            m_pPageSite->Release();
        ReleaseObjects();
    }

    // Tells the site when the page becomes dirty or clean; an unchanged flag does nothing.
    void SetDirty(BOOL bDirty) {
        if (!m_bDirty == !bDirty)
            return;
        m_bDirty = bDirty ? TRUE : FALSE;
        if (m_pPageSite != nullptr)
            m_pPageSite->OnStatusChange(bDirty ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
    }
    BOOL IsPageDirtyFlag() const { return m_bDirty; }

    // IPropertyPage
    STDMETHOD(SetPageSite)(IPropertyPageSite* pPageSite) override {
        if (pPageSite == nullptr) {
            if (m_pPageSite != nullptr) {
                m_pPageSite->Release();
                m_pPageSite = nullptr;
            }
            return S_OK;
        }
        if (m_pPageSite != nullptr)
            return E_UNEXPECTED;
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
        return S_OK;
    }

    // Creates the dialog as a child of hWndParent and places it in the rectangle. A page that is
    // already active (its dialog open) refuses with E_UNEXPECTED: a second dialog would leave the
    // first one tied to the page without the page knowing it.
    STDMETHOD(Activate)(HWND hWndParent, LPCRECT pRect, BOOL /*bModal*/) override {
        if (pRect == nullptr)
            return E_POINTER;
        T* pT = static_cast<T*>(this);
        if (pT->m_hWnd != nullptr)
            return E_UNEXPECTED;
        HWND hWnd = nullptr;
        try {
            hWnd = pT->Create(hWndParent);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        if (hWnd == nullptr)
            return E_FAIL;
        Move(pRect);
        m_size.cx = pRect->right - pRect->left;
        m_size.cy = pRect->bottom - pRect->top;
        return S_OK;
    }

    STDMETHOD(Deactivate)() override {
        T* pT = static_cast<T*>(this);
        if (pT->m_hWnd != nullptr) {
            ::DestroyWindow(pT->m_hWnd);
            pT->m_hWnd = nullptr;
        }
        return S_OK;
    }

    STDMETHOD(GetPageInfo)(PROPPAGEINFO* pPageInfo) override {
        if (pPageInfo == nullptr)
            return E_POINTER;
        HINSTANCE hInst = _Module.GetResourceInstance();
        HRSRC hRsrc = FindResourceW(hInst, MAKEINTRESOURCEW(T::IDD), MAKEINTRESOURCEW(5));
        if (hRsrc == nullptr)
            return E_UNEXPECTED;
        HGLOBAL hGlob = LoadResource(hInst, hRsrc);
        const DLGTEMPLATE* pTemplate =
            hGlob != nullptr ? static_cast<const DLGTEMPLATE*>(LockResource(hGlob)) : nullptr;
        if (pTemplate == nullptr || SizeofResource(hInst, hRsrc) < 26)
            return E_UNEXPECTED;
        bool bOutOfMemory = false;
        LPOLESTR pszTitle = AtlKvLoadStringCopy(m_dwTitleID, &bOutOfMemory);
        LPOLESTR pszHelpFile = AtlKvLoadStringCopy(m_dwHelpFileID, &bOutOfMemory);
        LPOLESTR pszDocString = AtlKvLoadStringCopy(m_dwDocStringID, &bOutOfMemory);
        if (bOutOfMemory) {
            CoTaskMemFree(pszTitle);
            CoTaskMemFree(pszHelpFile);
            CoTaskMemFree(pszDocString);
            return E_OUTOFMEMORY;
        }
        pPageInfo->cb = sizeof(PROPPAGEINFO);
        pPageInfo->pszTitle = pszTitle;
        AtlGetDialogSize(pTemplate, &pPageInfo->size);
        pPageInfo->pszHelpFile = pszHelpFile;
        pPageInfo->pszDocString = pszDocString;
        pPageInfo->dwHelpContext = m_dwHelpContext;
        return S_OK;
    }

    // Keeps counted references to the objects, in their order (null entries are kept as null),
    // in place of those held before.
    STDMETHOD(SetObjects)(ULONG nObjects, IUnknown** ppUnk) override {
        if (ppUnk == nullptr)
            return E_POINTER;
        IUnknown** ppNew = nullptr;
        if (nObjects > 0) {
            ppNew = new (std::nothrow) IUnknown*[nObjects];
            if (ppNew == nullptr)
                return E_OUTOFMEMORY;
            for (ULONG i = 0; i < nObjects; ++i) {
                ppNew[i] = ppUnk[i];
                if (ppNew[i] != nullptr)
                    ppNew[i]->AddRef();
            }
        }
        ReleaseObjects();
        m_ppUnk = ppNew;
        m_nObjects = nObjects;
        return S_OK;
    }

    STDMETHOD(Show)(UINT nCmdShow) override {
        T* pT = static_cast<T*>(this);
        if (pT->m_hWnd == nullptr)
            return E_UNEXPECTED;
        ::ShowWindow(pT->m_hWnd, int(nCmdShow));
        return S_OK;
    }

    STDMETHOD(Move)(LPCRECT pRect) override {
        T* pT = static_cast<T*>(this);
        if (pT->m_hWnd == nullptr)
            return E_UNEXPECTED;
        if (pRect == nullptr)
            return E_POINTER;
        ::MoveWindow(pT->m_hWnd, pRect->left, pRect->top, pRect->right - pRect->left,
                     pRect->bottom - pRect->top, TRUE);
        return S_OK;
    }

    STDMETHOD(IsPageDirty)() override { return m_bDirty ? S_OK : S_FALSE; }

    STDMETHOD(Apply)() override { return S_OK; }

    // WinHelp on "<help directory>\<help file string>".
    STDMETHOD(Help)(LPCOLESTR pszHelpDir) override {
        try {
            std::u16string path = pszHelpDir != nullptr ? std::u16string(pszHelpDir) : std::u16string();
            path += u"\\";
            LPCWSTR pFile = nullptr;
            const int nLen = LoadStringW(_Module.GetResourceInstance(), m_dwHelpFileID,
                                         reinterpret_cast<LPWSTR>(&pFile), 0);
            if (nLen > 0 && pFile != nullptr)
                path.append(pFile, size_t(nLen));
            const int n = WideCharToMultiByte(CP_ACP, 0, path.c_str(), int(path.size()) + 1, nullptr, 0,
                                              nullptr, nullptr);
            std::string ansi(n > 0 ? size_t(n) : 1u, '\0');
            if (n > 0)
                WideCharToMultiByte(CP_ACP, 0, path.c_str(), int(path.size()) + 1, ansi.data(), n, nullptr,
                                    nullptr);
            ::WinHelpA(static_cast<T*>(this)->m_hWnd, ansi.c_str(), HELP_CONTEXTPOPUP, 0);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    // Keyboard and mouse messages go to the dialog's own handling.
    STDMETHOD(TranslateAccelerator)(MSG* pMsg) override {
        if (pMsg == nullptr)
            return E_POINTER;
        const bool bKey = pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST;
        const bool bMouse = pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST;
        if (!bKey && !bMouse)
            return S_FALSE;
        return ::IsDialogMessageA(static_cast<T*>(this)->m_hWnd, pMsg) ? S_OK : S_FALSE;
    }

    BEGIN_MSG_MAP(IPropertyPageImpl<T>)
    MESSAGE_HANDLER(WM_STYLECHANGING, OnStyleChange)
    END_MSG_MAP()

    // A page takes part in its frame's keyboard navigation.
    LRESULT OnStyleChange(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
        if (wParam == WPARAM(GWL_EXSTYLE)) {
            LPSTYLESTRUCT lpss = reinterpret_cast<LPSTYLESTRUCT>(lParam);
            lpss->styleNew |= WS_EX_CONTROLPARENT;
            return 0;
        }
        return 1;
    }

    IPropertyPageSite* m_pPageSite = nullptr;
    IUnknown** m_ppUnk = nullptr;
    ULONG m_nObjects = 0;
    BOOL m_bDirty = FALSE;
    DWORD m_dwTitleID = 0;
    DWORD m_dwHelpFileID = 0;
    DWORD m_dwDocStringID = 0;
    DWORD m_dwHelpContext = 0;
    SIZE m_size{0, 0};

private:
    void ReleaseObjects() {
        for (ULONG i = 0; i < m_nObjects; ++i) {
            if (m_ppUnk[i] != nullptr)
                m_ppUnk[i]->Release();
        }
        delete[] m_ppUnk;
        m_ppUnk = nullptr;
        m_nObjects = 0;
    }
};

} // namespace ATL

#define BEGIN_PROPERTY_MAP(theClass)                                                                         \
    typedef theClass _PropMapClass;                                                                          \
    static const ::ATL::ATL_PROPMAP_ENTRY* GetPropertyMap() {                                                \
        static const ::ATL::ATL_PROPMAP_ENTRY pPropMap[] = {
#define BEGIN_PROP_MAP(theClass) BEGIN_PROPERTY_MAP(theClass)

#define PROP_ENTRY(szDesc, dispid, clsid) {OLESTR(szDesc), dispid, &clsid, &IID_IDispatch, 0, 0, 0},
#define PROP_ENTRY_EX(szDesc, dispid, clsid, iidDispatch)                                                    \
    {OLESTR(szDesc), dispid, &clsid, &iidDispatch, 0, 0, 0},
#define PROP_PAGE(clsid) {nullptr, 0, &clsid, &IID_NULL, 0, 0, 0},

#define END_PROPERTY_MAP()                                                                                   \
    { nullptr, 0, nullptr, &IID_NULL, 0, 0, 0 }                                                              \
    }                                                                                                        \
    ;                                                                                                        \
    return pPropMap;                                                                                         \
    }
#define END_PROP_MAP() END_PROPERTY_MAP()
