// The settings exchange of a setup page: the bound settings between a host attribute object and
// the dialog's controls and the page's members.
#include "CKvSetupImpl.h"

#include <windows.h>

#include <algorithm>

namespace {

// Turned into a class ID on each CreateHostAttributes call, so the class must be registered under
// this name on the machine for a save to work.
const OLECHAR kAttributeProgID[] = u"VelEngine.KvAttribute";

// In-process server, in-process handler, local server, remote server.
const DWORD kAttributeContext = 0x17;

// The returned CComBSTR owns its copy of the text, so as an unnamed argument it lasts until the
// call it is passed to has returned.
CComBSTR WideName(const std::string& name) {
    return CComBSTR(CA2W(name.c_str(), CP_THREAD_ACP));
}

// The message for an unreadable control, owned by the page's dialog.
void ShowInvalidData(HWND hDlg, const std::string& setting) {
    const std::string text = kvsetup::InvalidDataMessage(setting);
    MessageBoxA(hDlg, text.c_str(), "", MB_ICONEXCLAMATION | MB_OK);
}

// What reading one binding from the page gave.
enum class BindingRead {
    Value,      // the value, in the VARIANT type the setting travels in
    Unreadable, // a number control without a number, a list without a selection
    Unknown,    // a kind outside 0 to 7, a missing list, a member binding without its member
};

BindingRead ReadBinding(HWND hDlg, const ControlBinding& b, CComVariant& value) {
    const int control = static_cast<int>(b.Control);
    switch (b.Kind) {
    case SETTING_CHECKBOX:
        value.vt = VT_BOOL;
        value.boolVal = IsDlgButtonChecked(hDlg, control) == BST_CHECKED ? VARIANT_TRUE : VARIANT_FALSE;
        return BindingRead::Value;
    case SETTING_EDIT_LONG: {
        BOOL translated = FALSE;
        const int number = static_cast<int>(GetDlgItemInt(hDlg, control, &translated, TRUE));
        if (!translated) {
            return BindingRead::Unreadable;
        }
        value.vt = VT_I4;
        value.lVal = number;
        return BindingRead::Value;
    }
    case SETTING_EDIT_STRING:
    case SETTING_COMBO_STRING: {
        CComBSTR text;
        CWindow(hDlg).GetDlgItemText(control, text.m_str);
        value.vt = VT_BSTR;
        value.bstrVal = text.Detach();
        return BindingRead::Value;
    }
    case SETTING_COMBO_INDEX: {
        HWND list = GetDlgItem(hDlg, control);
        if (list == nullptr) {
            return BindingRead::Unknown;
        }
        const LRESULT selection = SendMessageA(list, CB_GETCURSEL, 0, 0);
        if (selection == CB_ERR) {
            return BindingRead::Unreadable;
        }
        value.vt = VT_I4;
        value.lVal = static_cast<LONG>(selection);
        return BindingRead::Value;
    }
    case SETTING_BOOL:
    case SETTING_LONG:
        if (b.Number == nullptr) {
            return BindingRead::Unknown;
        }
        value.vt = VT_I4; // a BOOL member travels as a number
        value.lVal = *b.Number;
        return BindingRead::Value;
    case SETTING_STRING:
        if (b.Text == nullptr || b.TextSize == 0) {
            return BindingRead::Unknown;
        }
        {
            CComBSTR text(CA2W(std::string(b.Text, strnlen(b.Text, b.TextSize)).c_str(), CP_THREAD_ACP));
            value.vt = VT_BSTR;
            value.bstrVal = text.Detach();
        }
        return BindingRead::Value;
    default:
        return BindingRead::Unknown;
    }
}

} // namespace

namespace kvsetup {

// A setting named Port gives: The 'Port' field contains invalid data!
std::string InvalidDataMessage(const std::string& setting) {
    // Built as a wide string, then turned into the thread's ANSI code page.
    std::u16string wide = u"The '";
    wide += std::u16string(CA2W(setting.c_str(), CP_THREAD_ACP));
    wide += u"' field contains invalid data!";
    return std::string(CW2A(wide.c_str(), CP_THREAD_ACP));
}

HRESULT CreateHostAttributes(CComPtr<IKvAttribute>& out) {
    // CComPtr's address operator, used below, expects an empty pointer; an interface still held
    // would be overwritten and never released. It also leaves out empty when the class lookup
    // fails.
    out.Release();
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(kAttributeProgID, &clsid);
    if (FAILED(hr)) {
        return hr;
    }
    return CoCreateInstance(clsid, nullptr, kAttributeContext, IID_IKvAttribute,
                            reinterpret_cast<void**>(&out));
}

// Gives the plain 36-character form, without braces. When the conversion fails, text keeps its old
// value.
bool FormatClsid(const CLSID& clsid, CComBSTR& text) {
    UUID id = clsid;
    RPC_CSTR formatted = nullptr;
    if (UuidToStringA(&id, &formatted) != RPC_S_OK || formatted == nullptr) {
        return false;
    }
    // The text is copied before the RPC runtime's string is freed on the next line; that string
    // must go back through RpcStringFreeA.
    text = CComBSTR(CA2W(reinterpret_cast<const char*>(formatted), CP_THREAD_ACP));
    RpcStringFreeA(&formatted);
    return static_cast<bool>(text.m_str != nullptr);
}

BOOL LoadControls(HWND hDlg, const ControlBindingMap& map, IKvAttribute* attributes) {
    if (attributes == nullptr) {
        return FALSE;
    }
    // Every binding is visited, also after one that failed, so that the controls and members
    // after it show the filter's values and a later save does not write defaults over them.
    BOOL loaded = TRUE;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const char* name = it->first.c_str();
        const ControlBinding& b = it->second;
        const int control = static_cast<int>(b.Control);
        BOOL result = TRUE;
        switch (b.Kind) {
        case SETTING_CHECKBOX: {
            BOOL value = FALSE;
            result = CSetupSupport::GetBoolAttribute(attributes, name, value);
            if (result) {
                result = CheckDlgButton(hDlg, control, value ? BST_CHECKED : BST_UNCHECKED);
            }
            break;
        }
        case SETTING_EDIT_LONG: {
            LONG value = 0;
            result = CSetupSupport::GetLongAttribute(attributes, name, value);
            if (result) {
                result = SetDlgItemInt(hDlg, control, static_cast<UINT>(value), TRUE);
            }
            break;
        }
        case SETTING_EDIT_STRING:
        case SETTING_COMBO_STRING: {
            CComBSTR value;
            result = CSetupSupport::GetStringAttribute(attributes, name, value);
            if (result) {
                // An absent string is an empty text.
                result = SetDlgItemTextA(hDlg, control,
                                         CW2A(value.m_str != nullptr ? value.m_str : u"", CP_THREAD_ACP));
            }
            break;
        }
        case SETTING_COMBO_INDEX: {
            LONG value = 0;
            const BOOL read = CSetupSupport::GetLongAttribute(attributes, name, value);
            HWND list = GetDlgItem(hDlg, control);
            if (read && list != nullptr) {
                result = SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(value), 0) != CB_ERR;
            } else {
                result = FALSE;
            }
            break;
        }
        case SETTING_BOOL: {
            BOOL value = FALSE;
            result = b.Number != nullptr && CSetupSupport::GetBoolAttribute(attributes, name, value);
            if (result) {
                *b.Number = value ? TRUE : FALSE;
            }
            break;
        }
        case SETTING_LONG: {
            LONG value = 0;
            result = b.Number != nullptr && CSetupSupport::GetLongAttribute(attributes, name, value);
            if (result) {
                *b.Number = value;
            }
            break;
        }
        case SETTING_STRING: {
            CComBSTR value;
            result = b.Text != nullptr && b.TextSize > 0 &&
                     CSetupSupport::GetStringAttribute(attributes, name, value);
            if (result) {
                // Cut to the buffer, which always ends with its terminator.
                const std::string text(CW2A(value.m_str != nullptr ? value.m_str : u"", CP_THREAD_ACP));
                const size_t n = std::min(text.size(), b.TextSize - 1);
                std::memcpy(b.Text, text.data(), n);
                b.Text[n] = 0;
            }
            break;
        }
        default:
            result = FALSE;
            break;
        }
        if (!result) {
            loaded = FALSE;
        }
    }
    return loaded;
}

BOOL SaveControls(HWND hDlg, const ControlBindingMap& map, CComPtr<IKvAttribute>& out) {
    if (FAILED(CreateHostAttributes(out))) {
        return FALSE;
    }
    BOOL ok = TRUE;
    bool known = true;
    HRESULT lastPut = S_OK;
    for (auto it = map.begin(); it != map.end() && ok; ++it) {
        const std::string& name = it->first;
        CComVariant value;
        switch (ReadBinding(hDlg, it->second, value)) {
        case BindingRead::Value:
            lastPut = out->PutAttribute(WideName(name), value, 0);
            break;
        case BindingRead::Unreadable:
            ok = FALSE;
            ShowInvalidData(hDlg, name);
            break;
        case BindingRead::Unknown:
            known = false;
            break;
        }
        if (FAILED(lastPut) || !known) {
            ok = FALSE;
        }
    }
    return ok;
}

BOOL KeepControls(HWND hDlg, const ControlBindingMap& map, CComPtr<IKvAttribute>& out) {
    if (FAILED(CreateHostAttributes(out))) {
        return FALSE;
    }
    for (const auto& [name, binding] : map) {
        CComVariant value;
        if (ReadBinding(hDlg, binding, value) == BindingRead::Value) {
            out->PutAttribute(WideName(name), value, 0);
        }
    }
    return TRUE;
}

} // namespace kvsetup
