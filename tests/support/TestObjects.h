// COM objects of a test's own: a reference count that starts at 1 (the test's reference) and
// deletes the object at 0, and an object that answers IUnknown only.
#pragma once

#include <objbase.h>

namespace testsupport {

template <class Primary> class TestObject : public Primary {
public:
    virtual ~TestObject() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs;
        if (n == 0) {
            delete this;
        }
        return n;
    }
    ULONG Refs() const { return refs; }

protected:
    ULONG refs = 1;
};

class PlainObject : public TestObject<IUnknown> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
};

} // namespace testsupport
