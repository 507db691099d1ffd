// The typed readers of a host attribute object that the setup page (and the filter object)
// share through CSetupSupport.
#include "CSetupSupport.h"

#include <atlbase.h>

#include "KvHostInterfaces.h"

namespace {

// The attribute's value into value (cleared beforehand); false when the object is null, the
// name cannot be made or the object has no such attribute.
bool ReadAttribute(IKvAttribute* attributes, const char* name, CComVariant& value) {
    if (attributes == nullptr || name == nullptr) {
        return false;
    }
    CComBSTR wideName(CA2W(name, CP_THREAD_ACP));
    if (!wideName) {
        return false;
    }
    value.Clear();
    return SUCCEEDED(attributes->GetAttribute(wideName, nullptr, &value));
}

} // namespace

BOOL CSetupSupport::GetBoolAttribute(IKvAttribute* attributes, const char* name, BOOL& value) {
    try {
        CComVariant v;
        if (!ReadAttribute(attributes, name, v) || v.vt != VT_BOOL) {
            return FALSE;
        }
        value = v.boolVal == VARIANT_TRUE ? TRUE : FALSE;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CSetupSupport::GetLongAttribute(IKvAttribute* attributes, const char* name, LONG& value) {
    try {
        CComVariant v;
        if (!ReadAttribute(attributes, name, v)) {
            return FALSE;
        }
        switch (v.vt) {
        case VT_I2:
            value = v.iVal;
            return TRUE;
        case VT_I4:
            value = v.lVal;
            return TRUE;
        case VT_UI1:
            value = v.bVal;
            return TRUE;
        case VT_BOOL:
            value = v.boolVal == VARIANT_TRUE ? 1 : 0;
            return TRUE;
        default:
            return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

BOOL CSetupSupport::GetStringAttribute(IKvAttribute* attributes, const char* name, CComBSTR& value) {
    try {
        CComVariant v;
        if (!ReadAttribute(attributes, name, v) || v.vt != VT_BSTR) {
            return FALSE;
        }
        CComBSTR copy(v.bstrVal);
        if (v.bstrVal != nullptr && !copy) {
            return FALSE; // no memory for the copy
        }
        value.Attach(copy.Detach());
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
