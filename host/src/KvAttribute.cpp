/*
 * Keeps named VARIANT values in two structures that must stay in step: entries_ holds the values
 * in order, and index_ maps each name to its position there. Put adds or replaces an entry, Remove
 * closes the gap and renumbers, and Get and Names hand out copies. The methods that build or copy
 * data turn exceptions into HRESULTs, because COM callers reach them. CreateAttributes makes the
 * COM object that wraps such a store.
 */
#include "KvAttribute.h"

#include <memory>
#include <new>

#include "KvEnumVariant.h"

namespace kvhost {

HRESULT AttributeStore::Put(BSTR name, const VARIANT& value, LONG type) {
    try {
        VARIANT copy;
        VariantInit(&copy);
        // A value given by reference is kept as the value it refers to: the reference would
        // dangle once the caller's variable is gone.
        HRESULT hr = VariantCopyInd(&copy, &value);
        if (FAILED(hr))
            return hr;
        OwnedVariant owned;
        owned.Take(&copy);
        std::u16string key = Key(name);
        auto it = index_.find(key);
        if (it != index_.end()) {
            Entry& e = entries_[it->second];
            e.value = std::move(owned);
            e.type = type;
            return S_OK;
        }
        entries_.push_back(Entry{key, std::move(owned), type});
        // If index_ cannot take the name, the new entry is taken out again; otherwise Count and
        // Names would show a name that Get cannot find.
        try {
            index_.emplace(std::move(key), entries_.size() - 1);
        } catch (...) {
            entries_.pop_back();
            throw;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT AttributeStore::Get(BSTR name, VARIANT* type, VARIANT* value) const {
    if (value == nullptr)
        return E_POINTER;
    try {
        auto it = index_.find(Key(name));
        if (it == index_.end())
            return DISP_E_UNKNOWNNAME;
        const Entry& e = entries_[it->second];
        VARIANT copy;
        VariantInit(&copy);
        // Copying comes before the caller's VARIANTs are touched, so a failure leaves them as they
        // were. They must be initialised, since VariantClear reads their old contents.
        HRESULT hr = VariantCopy(&copy, e.value.get());
        if (FAILED(hr))
            return hr;
        VariantClear(value);
        *value = copy;
        if (type != nullptr) {
            VariantClear(type);
            type->vt = VT_I4;
            type->lVal = e.type;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT AttributeStore::Remove(BSTR name) {
    try {
        auto it = index_.find(Key(name));
        if (it == index_.end())
            return DISP_E_UNKNOWNNAME;
        // The position is saved because erase invalidates the iterator. Later positions then drop
        // by one: removing 1 from 0, 1, 2 turns 2 into 1.
        const size_t at = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + std::ptrdiff_t(at));
        for (auto& [key, i] : index_)
            if (i > at)
                --i;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void AttributeStore::Clear() {
    entries_.clear();
    index_.clear();
}

HRESULT AttributeStore::Names(IUnknown** enumerator) const {
    if (enumerator == nullptr)
        return E_POINTER;
    *enumerator = nullptr;
    try {
        // The enumerator gets its own list of names, so a later Put or Remove does not change it.
        auto names = std::make_shared<CKvEnumVariant::Items>();
        names->reserve(entries_.size());
        for (const Entry& e : entries_) {
            names->emplace_back();
            VARIANT* v = names->back().get();
            v->bstrVal = SysAllocStringLen(e.name.data(), UINT(e.name.size()));
            if (v->bstrVal == nullptr)
                return E_OUTOFMEMORY;
            v->vt = VT_BSTR;
        }
        return CKvEnumVariant::Create(std::move(names), 0, enumerator);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CreateAttributes(IKvAttribute** attributes) {
    if (attributes == nullptr)
        return E_POINTER;
    *attributes = nullptr;
    CComObject<CKvAttribute>* object = nullptr;
    HRESULT hr = CComObject<CKvAttribute>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    // CreateInstance returns an object without references; this call takes the first, which the
    // caller owns.
    return object->QueryInterface(__uuidof(IKvAttribute), reinterpret_cast<void**>(attributes));
}

} // namespace kvhost
