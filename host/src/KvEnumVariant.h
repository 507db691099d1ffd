// An IEnumVARIANT over a snapshot of values (attribute names, layer numbers): later changes of
// the collection do not reach an enumerator already handed out.
#pragma once

#include <memory>
#include <vector>

#include <atlbase.h>
#include <atlcom.h>

namespace kvhost {

// A VARIANT that owns what it holds and moves without copying (CComVariant can only copy,
// and a copy can fail).
class OwnedVariant {
public:
    OwnedVariant() noexcept { VariantInit(&v_); }
    ~OwnedVariant() { VariantClear(&v_); }
    OwnedVariant(OwnedVariant&& other) noexcept : v_(other.v_) { other.v_.vt = VT_EMPTY; }
    OwnedVariant& operator=(OwnedVariant&& other) noexcept {
        if (this != &other) {
            VariantClear(&v_);
            v_ = other.v_;
            other.v_.vt = VT_EMPTY;
        }
        return *this;
    }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;

    // Takes over what source holds and leaves it VT_EMPTY.
    void Take(VARIANT* source) noexcept {
        VariantClear(&v_);
        v_ = *source;
        source->vt = VT_EMPTY;
    }
    VARIANT* get() noexcept { return &v_; }
    const VARIANT* get() const noexcept { return &v_; }

private:
    VARIANT v_;
};

class ATL_NO_VTABLE CKvEnumVariant : public CComObjectRootEx<CComSingleThreadModel>, public IEnumVARIANT {
public:
    typedef std::vector<OwnedVariant> Items;

    BEGIN_COM_MAP(CKvEnumVariant)
    COM_INTERFACE_ENTRY(IEnumVARIANT)
    END_COM_MAP()

    // A new enumerator at the first item, as IUnknown.
    static HRESULT Create(std::shared_ptr<const Items> items, size_t position, IUnknown** enumerator);

    STDMETHOD(Next)(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
    STDMETHOD(Skip)(ULONG celt) override;
    STDMETHOD(Reset)() override;
    STDMETHOD(Clone)(IEnumVARIANT** ppEnum) override;

private:
    std::shared_ptr<const Items> items_;
    size_t position_ = 0;
};

} // namespace kvhost
