// Making an ATL object in a test.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

namespace testsupport {

// Makes an object of the class T: ref holds the reference that keeps it alive, object is the
// class's own pointer to it. On failure both are left as they were.
template <class T, class I> HRESULT CreateObject(CComPtr<I>& ref, T*& object) {
    CComObject<T>* made = nullptr;
    const HRESULT hr = CComObject<T>::CreateInstance(&made);
    if (FAILED(hr)) {
        return hr;
    }
    ref = made;
    object = made;
    return S_OK;
}

} // namespace testsupport
