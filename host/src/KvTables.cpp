// The layer table (IKvLayers) and the pen table (IKvPenTable, also IKvAttribute).
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "KvAttribute.h"
#include "KvEnumVariant.h"

namespace kvhost {

namespace {

// Layers stay in the order they were added, and numbers are not checked for duplicates. If 5 is
// added twice, the enumerator lists it twice, but a lookup finds only the first.
class ATL_NO_VTABLE CKvLayers : public CComObjectRootEx<CComSingleThreadModel>,
                                public IKvLayers,
                                public LayerTableBuilder {
public:
    BEGIN_COM_MAP(CKvLayers)
    COM_INTERFACE_ENTRY(IKvLayers)
    END_COM_MAP()

    HRESULT AddLayer(LONG number, const char16_t* name, LONG state, VARIANT_BOOL visible,
                     VARIANT_BOOL plot) override {
        // The entry is completed before push_back, so running out of memory leaves the table as it
        // was.
        try {
            Layer layer;
            layer.number = number;
            // A null name stays absent, which differs from an empty one: Lookup returns a null
            // BSTR for the first and an allocated, zero-length BSTR for the second.
            if (name != nullptr)
                layer.name = std::u16string(name);
            layer.state = state;
            layer.visible = visible;
            layer.plot = plot;
            layers_.push_back(std::move(layer));
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHOD(GetEnumerator)(IUnknown** Enumerator) override {
        if (Enumerator == nullptr)
            return E_POINTER;
        *Enumerator = nullptr;
        try {
            // The items start as VT_EMPTY and are filled in place. VT_I4 holds no resource, so
            // setting the fields directly is enough.
            auto numbers = std::make_shared<CKvEnumVariant::Items>(layers_.size());
            for (size_t i = 0; i < layers_.size(); ++i) {
                VARIANT* v = (*numbers)[i].get();
                v->vt = VT_I4;
                v->lVal = layers_[i].number;
            }
            return CKvEnumVariant::Create(std::move(numbers), 0, Enumerator);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHOD(GetLayer)
    (LONG LayerNumber, BSTR* Name, LONG* State, VARIANT_BOOL* Flag, VARIANT_BOOL* Visible) override {
        // The two nulls tell Lookup that the plot and last flag outputs are not wanted.
        return Lookup(LayerNumber, Name, State, Flag, Visible, nullptr, nullptr);
    }

    STDMETHOD(GetLayerEx)
    (LONG LayerNumber, BSTR* Name, LONG* State, VARIANT_BOOL* Flag, VARIANT_BOOL* Visible, VARIANT_BOOL* Plot,
     VARIANT_BOOL* LastFlag) override {
        // Checked here because Lookup takes a null for these two as "not wanted" and would skip
        // them without an error.
        if (Plot == nullptr || LastFlag == nullptr)
            return E_POINTER;
        return Lookup(LayerNumber, Name, State, Flag, Visible, Plot, LastFlag);
    }

private:
    struct Layer {
        LONG number = 0;
        std::optional<std::u16string> name;
        LONG state = 0;
        VARIANT_BOOL visible = VARIANT_TRUE;
        VARIANT_BOOL plot = VARIANT_TRUE;
    };

    // Fills every output or, when the layer is unknown or a name cannot be made, none.
    HRESULT Lookup(LONG number, BSTR* name, LONG* state, VARIANT_BOOL* flag, VARIANT_BOOL* visible,
                   VARIANT_BOOL* plot, VARIANT_BOOL* lastFlag) {
        if (name == nullptr || state == nullptr || flag == nullptr || visible == nullptr)
            return E_POINTER;
        for (const Layer& layer : layers_) {
            if (layer.number != number)
                continue;
            BSTR text = nullptr;
            if (layer.name) {
                // The only step that can fail after a match comes before the first output is
                // written, which keeps the all-or-none rule. The caller owns the string and frees
                // it with SysFreeString.
                text = SysAllocStringLen(layer.name->data(), UINT(layer.name->size()));
                if (text == nullptr)
                    return E_OUTOFMEMORY;
            }
            *name = text;
            *state = layer.state;
            *flag = VARIANT_FALSE;
            *visible = layer.visible;
            if (plot != nullptr)
                *plot = layer.plot;
            // Both this flag and the one above are VARIANT_FALSE for every layer; nothing in the
            // table stores them.
            if (lastFlag != nullptr)
                *lastFlag = VARIANT_FALSE;
            return S_OK;
        }
        return E_INVALIDARG;
    }

    std::vector<Layer> layers_;
};

// Pens are keyed by number, and the attributes live in a separate store in the same object, so
// both interfaces share one lifetime.
class ATL_NO_VTABLE CKvPenTable : public CComObjectRootEx<CComSingleThreadModel>,
                                  public IKvPenTable,
                                  public IKvAttributeImpl<CKvPenTable>,
                                  public PenTableBuilder {
public:
    BEGIN_COM_MAP(CKvPenTable)
    COM_INTERFACE_ENTRY(IKvPenTable)
    COM_INTERFACE_ENTRY(IKvAttribute)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    AttributeStore& Store() { return store_; }

    HRESULT SetPen(LONG number, double width, LONG color, LONG reserved) override {
        try {
            // Setting a number again replaces the earlier pen, unlike layers, where the first
            // entry wins. The braces follow the field order of Pen, not the parameter order:
            // SetPen(3, 0.5, 255, 0) stores {0, 0.5, 255}.
            pens_[number] = Pen{reserved, width, color};
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHOD(GetPen)(LONG PenNumber, LONG* Reserved, double* Width, LONG* Color) override {
        if (Reserved == nullptr || Width == nullptr || Color == nullptr)
            return E_POINTER;
        // Uses find because operator[] would add an empty pen for an unknown number.
        auto it = pens_.find(PenNumber);
        if (it == pens_.end())
            return E_INVALIDARG;
        *Reserved = it->second.reserved;
        *Width = it->second.width;
        *Color = it->second.color;
        return S_OK;
    }

private:
    struct Pen {
        LONG reserved;
        double width;
        LONG color;
    };
    std::map<LONG, Pen> pens_;
    AttributeStore store_;
};

} // namespace

// Returns two views of one object. Only layers carries a reference; builder is a plain pointer
// without one, so it must not be used after the last reference to the table is released.
HRESULT CreateLayerTable(IKvLayers** layers, LayerTableBuilder** builder) {
    if (layers == nullptr || builder == nullptr)
        return E_POINTER;
    *layers = nullptr;
    *builder = nullptr;
    CComObject<CKvLayers>* object = nullptr;
    HRESULT hr = CComObject<CKvLayers>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    // The new object starts with a count of zero, and this call takes the first reference, the one
    // the caller must release.
    hr = object->QueryInterface(__uuidof(IKvLayers), reinterpret_cast<void**>(layers));
    if (SUCCEEDED(hr))
        *builder = object;
    return hr;
}

// The same contract as CreateLayerTable: pens owns the object, and builder is valid only while a
// reference to it is held.
HRESULT CreatePenTable(IKvPenTable** pens, PenTableBuilder** builder) {
    if (pens == nullptr || builder == nullptr)
        return E_POINTER;
    *pens = nullptr;
    *builder = nullptr;
    CComObject<CKvPenTable>* object = nullptr;
    HRESULT hr = CComObject<CKvPenTable>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    hr = object->QueryInterface(__uuidof(IKvPenTable), reinterpret_cast<void**>(pens));
    // On failure builder stays null, so the caller never gets a builder without the reference that
    // keeps it alive.
    if (SUCCEEDED(hr))
        *builder = object;
    return hr;
}

} // namespace kvhost
