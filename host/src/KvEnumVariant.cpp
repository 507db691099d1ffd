/*
 * Hands out copies of a shared, read-only list of VARIANTs, batch by batch. Next copies items from
 * position_ on and then advances, Skip advances without copying, and Reset returns to the first
 * item. Clone makes an enumerator that shares the list but moves independently. Create needs a
 * position no greater than the item count, because Next and Skip subtract it from that count
 * unsigned.
 */
#include "KvEnumVariant.h"

namespace kvhost {

HRESULT CKvEnumVariant::Create(std::shared_ptr<const Items> items, size_t position, IUnknown** enumerator) {
    if (enumerator == nullptr)
        return E_POINTER;
    *enumerator = nullptr;
    CComObject<CKvEnumVariant>* object = nullptr;
    HRESULT hr = CComObject<CKvEnumVariant>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->items_ = std::move(items);
    object->position_ = position;
    // CreateInstance leaves the reference count at zero, so this call takes the caller's first
    // reference.
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(enumerator));
}

STDMETHODIMP CKvEnumVariant::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
    if (pCeltFetched != nullptr)
        *pCeltFetched = 0;
    if (celt == 0)
        return S_OK;
    if (rgVar == nullptr)
        return E_POINTER;
    const size_t available = items_->size() - position_;
    // With 5 items, position 3 and celt 4, two are copied and the result is S_FALSE.
    const ULONG n = available < celt ? ULONG(available) : celt;
    for (ULONG i = 0; i < n; ++i) {
        VariantInit(&rgVar[i]);
        HRESULT hr = VariantCopy(&rgVar[i], (*items_)[position_ + i].get());
        if (FAILED(hr)) {
            // Hand out all or nothing, so that the caller never frees a half-made item.
            for (ULONG k = 0; k <= i; ++k)
                VariantClear(&rgVar[k]);
            return hr;
        }
    }
    // Moves only after every copy has succeeded, so a failed call can be repeated from the same
    // item.
    position_ += n;
    if (pCeltFetched != nullptr)
        *pCeltFetched = n;
    return n == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CKvEnumVariant::Skip(ULONG celt) {
    const size_t available = items_->size() - position_;
    if (celt > available) {
        position_ = items_->size();
        return S_FALSE;
    }
    position_ += celt;
    return S_OK;
}

STDMETHODIMP CKvEnumVariant::Reset() {
    position_ = 0;
    return S_OK;
}

STDMETHODIMP CKvEnumVariant::Clone(IEnumVARIANT** ppEnum) {
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    CComPtr<IUnknown> copy;
    HRESULT hr = Create(items_, position_, &copy);
    if (FAILED(hr))
        return hr;
    return copy->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum));
}

} // namespace kvhost
