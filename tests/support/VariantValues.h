// VARIANTs that CComVariant does not make directly: a value of a given type, its other bytes
// zero.
#pragma once

#include <atlbase.h>

#include <cstring>

namespace testsupport {

// number goes into the member of the type (VT_I2, VT_UI1, VT_BOOL, VT_R8; VT_EMPTY holds
// none); every other type, by-reference types among them, gets it in lVal.
inline CComVariant Typed(VARTYPE vt, LONG number) {
    CComVariant v;
    std::memset(static_cast<VARIANT*>(&v), 0, sizeof(VARIANT));
    v.vt = vt;
    switch (vt) {
    case VT_I2:
        v.iVal = static_cast<SHORT>(number);
        break;
    case VT_UI1:
        v.bVal = static_cast<BYTE>(number);
        break;
    case VT_BOOL:
        v.boolVal = static_cast<VARIANT_BOOL>(number);
        break;
    case VT_R8:
        v.dblVal = number;
        break;
    case VT_EMPTY:
        break;
    default:
        v.lVal = number;
        break;
    }
    return v;
}

} // namespace testsupport
