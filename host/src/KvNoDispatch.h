// The dispatch part of the host objects' dual interfaces. No one calls the host's objects
// through IDispatch (the filter uses the interfaces directly), so every method answers
// E_NOTIMPL, with the outputs cleared where there are any.
#pragma once

#include <atlbase.h>

namespace kvhost {

template <class Interface> class ATL_NO_VTABLE NoDispatch : public Interface {
public:
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
        if (pctinfo != nullptr)
            *pctinfo = 0;
        return E_NOTIMPL;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo != nullptr)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

} // namespace kvhost
