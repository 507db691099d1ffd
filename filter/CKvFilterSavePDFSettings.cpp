// The filter's settings: the binding of the eight settings to the filter object's members, and
// the settings interface that exchanges them with a host attribute object.
#include "CKvFilterSavePDF.h"

#include <rpc.h>

#include <vector>

namespace {

// The host's attribute class, by which settings travel.
const OLECHAR kAttributeProgID[] = u"VelEngine.KvAttribute";
// In-process server and handler, local and remote server: wherever the host has the class.
const DWORD kAttributeContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// A new host attribute object.
HRESULT CreateAttributeObject(CComPtr<IKvAttribute>& attributes) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(kAttributeProgID, &clsid);
    if (FAILED(hr)) {
        return hr;
    }
    return CoCreateInstance(clsid, nullptr, kAttributeContext, IID_IKvAttribute,
                            reinterpret_cast<void**>(&attributes));
}

// The value that stands for a bound member; false for a kind outside 0 to 7 or a binding whose
// member does not fit its kind.
bool ValueOf(const SettingBinding& binding, CComVariant& value) {
    value.Clear();
    if (IsBoolSetting(binding.Kind) && binding.Number != nullptr) {
        value.vt = VT_BOOL;
        // Only exactly 1 counts as true: a member that holds anything else is reported false.
        value.boolVal = *binding.Number == 1 ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    }
    if (IsLongSetting(binding.Kind) && binding.Number != nullptr) {
        value.vt = VT_I4;
        value.lVal = *binding.Number;
        return true;
    }
    if (IsStringSetting(binding.Kind) && binding.Text != nullptr) {
        BSTR copy = binding.Text->Copy();
        if (copy == nullptr && binding.Text->m_str != nullptr) {
            return false; // no memory for the copy
        }
        value.vt = VT_BSTR;
        value.bstrVal = copy;
        return true;
    }
    return false;
}

// The number of a value of one of the integer types that settings take (VT_I2 sign-extended,
// VT_UI1 zero-extended); false for any other type.
bool IntegerOf(const VARIANT& value, int32_t* number) {
    switch (value.vt) {
    case VT_I4:
        *number = value.lVal;
        return true;
    case VT_I2:
        *number = value.iVal;
        return true;
    case VT_UI1:
        *number = value.bVal;
        return true;
    default:
        return false;
    }
}

// Stores a value into a bound member when its type fits the binding's kind; false, the member
// unchanged, when it does not.
bool Store(const SettingBinding& binding, const VARIANT& value) {
    int32_t number = 0;
    if (IsBoolSetting(binding.Kind) && binding.Number != nullptr) {
        if (value.vt == VT_BOOL) {
            *binding.Number = value.boolVal != 0 ? 1 : 0;
            return true;
        }
        if (IntegerOf(value, &number)) {
            *binding.Number = number != 0 ? 1 : 0;
            return true;
        }
        return false;
    }
    if (IsLongSetting(binding.Kind) && binding.Number != nullptr) {
        if (IntegerOf(value, &number)) {
            *binding.Number = number;
            return true;
        }
        return false;
    }
    if (IsStringSetting(binding.Kind) && binding.Text != nullptr) {
        if (value.vt != VT_BSTR) {
            return false;
        }
        CComBSTR copy;
        if (value.bstrVal != nullptr) {
            copy.Attach(SysAllocStringLen(value.bstrVal, SysStringLen(value.bstrVal)));
            if (!copy) {
                return false; // no memory for the copy
            }
        }
        *binding.Text = std::move(copy);
        return true;
    }
    return false;
}

} // namespace

void CKvFilterSavePDF::InitSettingsMap() {
    SettingsMap.insert_or_assign("PDFLayers", SettingBinding(SETTING_CHECKBOX, &PDFLayers));
    SettingsMap.insert_or_assign("PDFDrawMode", SettingBinding(SETTING_CHECKBOX, &PDFDrawMode));
    SettingsMap.insert_or_assign("PDFStandard", SettingBinding(SETTING_COMBO_INDEX, &PDFStandard));
    SettingsMap.insert_or_assign("PDFMarkups", SettingBinding(SETTING_CHECKBOX, &PDFMarkups));
    SettingsMap.insert_or_assign("PDFLargeFormat", SettingBinding(SETTING_CHECKBOX, &PDFLargeFormat));
    SettingsMap.insert_or_assign("PDFMonoCompression",
                                 SettingBinding(SETTING_COMBO_INDEX, &PDFMonoCompression));
    SettingsMap.insert_or_assign("PDFRasterResolution", SettingBinding(SETTING_LONG, &PDFRasterResolution));
    SettingsMap.insert_or_assign("PDFTrueColorCompression",
                                 SettingBinding(SETTING_LONG, &PDFTrueColorCompression));
}

namespace kvsettings {

HRESULT GetSettings(const SettingBindingMap& map, IUnknown** out) {
    try {
        CComPtr<IKvAttribute> attributes;
        HRESULT hr = CreateAttributeObject(attributes);
        if (FAILED(hr)) {
            return hr;
        }
        if (!attributes) {
            return E_FAIL;
        }
        bool allPut = true;
        for (const auto& [name, binding] : map) {
            CComVariant value;
            if (!ValueOf(binding, value)) {
                allPut = false;
                continue;
            }
            CComBSTR wideName(static_cast<LPWSTR>(CA2W(name.c_str(), CP_THREAD_ACP)));
            if (!wideName || FAILED(attributes->PutAttribute(wideName, value, 0))) {
                allPut = false;
            }
        }
        if (out == nullptr) {
            return E_POINTER;
        }
        hr = attributes->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
        if (FAILED(hr)) {
            *out = nullptr;
            return hr;
        }
        // The object is handed out even when a setting could not be put into it.
        return allPut ? S_OK : E_FAIL;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT PutSettings(const SettingBindingMap& map, IUnknown* in) {
    try {
        if (in == nullptr) {
            return map.empty() ? S_OK : S_FALSE;
        }
        CComQIPtr<IKvAttribute> attributes(in);
        if (!attributes) {
            return E_FAIL;
        }
        HRESULT result = S_OK;
        LONG count = 0;
        attributes->GetAttributeCount(&count);
        if (count < 0 || static_cast<size_t>(count) < map.size()) {
            result = S_FALSE;
        }
        CComPtr<IUnknown> enumerator;
        attributes->GetEnumerator(&enumerator);
        CComQIPtr<IEnumVARIANT> names(enumerator);
        if (!names) {
            return E_FAIL;
        }
        // The values are taken only once the enumerator has ended: one that runs on beyond
        // kMaxSettingsItems items (a host's enumerator that never ends) is refused whole.
        constexpr size_t kMaxSettingsItems = 4096;
        struct Pending {
            const SettingBinding* binding;
            CComVariant value;
        };
        std::vector<Pending> pending;
        size_t items = 0;
        bool refused = false;
        CComVariant name;
        while (names->Next(1, &name, nullptr) == S_OK) {
            if (++items > kMaxSettingsItems) {
                return E_INVALIDARG;
            }
            // A name that is no string names no setting.
            if (name.vt != VT_BSTR || name.bstrVal == nullptr) {
                refused = true;
                name.Clear();
                continue;
            }
            CComVariant value;
            attributes->GetAttribute(name.bstrVal, nullptr, &value);
            CW2A ansiName(name.bstrVal, CP_THREAD_ACP);
            const auto entry =
                static_cast<LPSTR>(ansiName) != nullptr ? map.find(static_cast<LPSTR>(ansiName)) : map.end();
            if (entry == map.end()) {
                refused = true;
            } else {
                pending.push_back({&entry->second, value});
            }
            name.Clear();
        }
        for (const Pending& item : pending) {
            if (!Store(*item.binding, item.value)) {
                refused = true;
            }
        }
        return refused ? E_FAIL : result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT GetFilterClsid(const CLSID& clsid, BSTR* out) {
    if (out == nullptr) {
        return S_OK;
    }
    *out = nullptr;
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&clsid, &text) == RPC_S_OK && text != nullptr) {
        *out = A2WBSTR(reinterpret_cast<LPCSTR>(text));
        RpcStringFreeA(&text);
    } else {
        *out = SysAllocString(u"");
    }
    return S_OK;
}

} // namespace kvsettings
