#include "CKvFilterSupport.h"

#include <oleauto.h>

#include <cstring>

namespace {

// Bytes per element of the caller's array; 0 for a type the routine does not take. A VT_BOOL
// array arrives as 32-bit BOOL values.
size_t SourceElementSize(VARTYPE type) {
    switch (type) {
    case VT_I2:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_BOOL:
        return 4;
    case VT_R8:
        return 8;
    case VT_UI1:
        return 1;
    default:
        return 0;
    }
}

} // namespace

HRESULT CKvFilterSupport::MakeArrayVariant(const void* data, int32_t count, VARTYPE type, VARIANT* result) {
    const size_t size = SourceElementSize(type);
    if (size == 0) {
        return E_FAIL;
    }
    if (data == nullptr || count <= 0) {
        return E_FAIL;
    }
    if (result == nullptr) {
        return E_POINTER;
    }
    SAFEARRAY* array = SafeArrayCreateVector(type, 0, static_cast<ULONG>(count));
    if (array == nullptr) {
        return E_FAIL;
    }
    void* elements = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &elements);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    if (type == VT_BOOL) {
        // The safe array holds 16-bit VARIANT_BOOL values: one per BOOL, never more.
        const auto* from = static_cast<const unsigned char*>(data);
        auto* to = static_cast<VARIANT_BOOL*>(elements);
        for (int32_t i = 0; i < count; ++i) {
            BOOL flag;
            std::memcpy(&flag, from + static_cast<size_t>(i) * size, sizeof flag);
            to[i] = flag != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        }
    } else {
        std::memcpy(elements, data, static_cast<size_t>(count) * size);
    }
    SafeArrayUnaccessData(array);
    // What result held goes first; when it cannot be let go (an array in use), result keeps it
    // and the new array is not handed out.
    hr = VariantClear(result);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    result->vt = static_cast<VARTYPE>(type | VT_ARRAY);
    result->parray = array;
    return S_OK;
}

HRESULT CKvFilterSupport::QueryLoaded(IUnknown* collection, VARIANT id, int32_t index, bool* created,
                                      bool* loaded, CComPtr<IUnknown>& item) {
    if (created == nullptr || loaded == nullptr) {
        return E_POINTER;
    }
    *created = false;
    *loaded = false;
    CComQIPtr<IKvCollection> items(collection);
    if (!items) {
        return E_FAIL;
    }
    CComPtr<IUnknown> found;
    items->GetItem(id, nullptr, 0, &found);
    if (!found) {
        found.Release(); // what a failed call may have left
        CComVariant position(static_cast<int>(index), VT_I4);
        const HRESULT hr = items->AddItem(id, position, VARIANT_TRUE, 0, &found);
        if (FAILED(hr)) {
            return hr; // found releases whatever the call handed out
        }
        *created = true;
    } else {
        CComQIPtr<IKvAttribute> attributes(found);
        CComBSTR name(u"Loaded");
        if (attributes && name) {
            CComVariant value;
            if (SUCCEEDED(attributes->GetAttribute(name, nullptr, &value))) {
                *loaded = value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
            }
        }
    }
    // A copy rather than a hand-over, so that an item that is already held is not counted twice.
    item = found;
    return S_OK;
}

HRESULT CKvFilterSupport::VariantToState(const VARIANT* value, int32_t* kind, int32_t* number) {
    if (value == nullptr || kind == nullptr || number == nullptr) {
        return E_POINTER;
    }
    switch (value->vt) {
    case VT_EMPTY:
        *kind = KV_STATE_FALSE;
        *number = -1;
        return S_OK;
    case VT_I2:
        *kind = KV_STATE_VALUE;
        *number = value->iVal;
        return S_OK;
    case VT_I4:
        *kind = KV_STATE_VALUE;
        *number = value->lVal;
        return S_OK;
    case VT_BOOL:
        *kind = value->boolVal != 0 ? KV_STATE_TRUE : KV_STATE_FALSE;
        *number = -1;
        return S_OK;
    case VT_UI1:
        *kind = KV_STATE_VALUE;
        *number = value->bVal;
        return S_OK;
    default:
        return E_FAIL;
    }
}

HRESULT CKvFilterSupport::VariantToStringState(const VARIANT* value, int32_t* kind, CComBSTR* text) {
    if (value == nullptr || kind == nullptr || text == nullptr) {
        return E_POINTER;
    }
    int32_t found;
    CComBSTR copy;
    switch (value->vt) {
    case VT_EMPTY:
        found = KV_STATE_FALSE;
        break;
    case VT_BSTR:
        found = KV_STATE_VALUE;
        if (value->bstrVal != nullptr) {
            copy.Attach(SysAllocStringLen(value->bstrVal, SysStringLen(value->bstrVal)));
            if (!copy) {
                return E_OUTOFMEMORY;
            }
        }
        break;
    case VT_BOOL:
        found = value->boolVal != 0 ? KV_STATE_TRUE : KV_STATE_FALSE;
        break;
    default:
        return E_FAIL;
    }
    // An empty text is an empty string, not a null one.
    if (!copy) {
        copy.Attach(SysAllocString(u""));
        if (!copy) {
            return E_OUTOFMEMORY;
        }
    }
    *kind = found;
    *text = std::move(copy);
    return S_OK;
}
