// Property maps and ISpecifyPropertyPagesImpl: an object lists its property pages in
//     BEGIN_PROPERTY_MAP(CMyClass)
//         PROP_PAGE(CLSID_MyPage)
//     END_PROPERTY_MAP()
// and answers ISpecifyPropertyPages::GetPages with the class identifiers of those pages.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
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
