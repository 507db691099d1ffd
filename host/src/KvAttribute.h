// Named VARIANT values: the store, IKvAttribute over a store, and the attribute object class
// "VelEngine.KvAttribute".
//
// Names keep the order in which they were first put; putting a name again replaces its value
// and its type in place. Names are compared exactly (case-sensitively), as the filter's settings
// are. A null BSTR is the empty name.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <atlbase.h>
#include <atlcom.h>

#include "KvEnumVariant.h"
#include "KvNoDispatch.h"
#include "kvhost/KvHost.h"
#include "resource.h"

namespace kvhost {

class AttributeStore {
public:
    HRESULT Put(BSTR name, const VARIANT& value, LONG type);
    // DISP_E_UNKNOWNNAME (outputs untouched) when the name is not held. type may be null; it
    // receives the attribute's type as VT_I4.
    HRESULT Get(BSTR name, VARIANT* type, VARIANT* value) const;
    HRESULT Remove(BSTR name);
    void Clear();
    LONG Count() const { return LONG(entries_.size()); }
    // An IEnumVARIANT (as IUnknown) over the names as VT_BSTR values.
    HRESULT Names(IUnknown** enumerator) const;

private:
    struct Entry {
        std::u16string name;
        OwnedVariant value;
        LONG type = 0;
    };
    static std::u16string Key(BSTR name) { return std::u16string(name ? name : u"", SysStringLen(name)); }

    std::vector<Entry> entries_;
    std::unordered_map<std::u16string, size_t> index_;
};

// IKvAttribute for a class that holds an AttributeStore and gives it out with Store(). The
// dispatch part is not used by anyone: its methods answer E_NOTIMPL.
template <class T> class ATL_NO_VTABLE IKvAttributeImpl : public NoDispatch<IKvAttribute> {
public:
    STDMETHOD(GetEnumerator)(IUnknown** Enumerator) override { return Owner().Store().Names(Enumerator); }
    STDMETHOD(GetAttribute)(BSTR Name, VARIANT* Type, VARIANT* Value) override {
        return Owner().Store().Get(Name, Type, Value);
    }
    STDMETHOD(PutAttribute)(BSTR Name, VARIANT Value, LONG Type) override {
        return Owner().Store().Put(Name, Value, Type);
    }
    STDMETHOD(GetAttributeCount)(LONG* Count) override {
        if (Count == nullptr)
            return E_POINTER;
        *Count = Owner().Store().Count();
        return S_OK;
    }

private:
    T& Owner() { return *static_cast<T*>(this); }
};

class ATL_NO_VTABLE CKvAttribute : public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CKvAttribute, &CLSID_KvAttribute>,
                                   public IKvAttributeImpl<CKvAttribute> {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_KVATTRIBUTE)
    DECLARE_NOT_AGGREGATABLE(CKvAttribute)

    BEGIN_COM_MAP(CKvAttribute)
    COM_INTERFACE_ENTRY(IKvAttribute)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    AttributeStore& Store() { return store_; }

private:
    AttributeStore store_;
};

} // namespace kvhost
