// CKvSetupImpl: the generic part of a filter's setup page, a property page over a dialog. It
// finds its filter (by the filter's class identifier) among the objects that the property frame
// hands over, loads the filter's settings into each dialog it makes, and writes the controls back
// to the filter when a changed page is applied. Which setting is shown by which control (or
// carried in which page member) is the page class's settings map, filled by its InitSettingsMap.
//
// Activate makes the dialog (IPropertyPageImpl::Activate), then loads (ExchangeSettings(FALSE));
// Apply saves (ExchangeSettings(TRUE)); each answers E_FAIL when the exchange fails, and an
// exception inside it is a failure. The exchange fills the map when it is empty and looks for the
// filter while none is kept; without one it fails, and the dialog of a failed activation stays.
// After a load the page is clean (unless it shows what a changed page kept) and counts as loaded
// even when the load failed (no attribute object, GetSettings failing, a setting missing or of a
// type its reader refuses).
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <atlwin.h>
#include <ocidl.h>

#include "KvHostInterfaces.h"

#include "CSetupSupport.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

// What a setting is bound to on the page: a dialog control (kinds 0 to 4) or a page member (kinds
// 5 to 7: a 32-bit BOOL or integer, or a character buffer of known size). A binding whose target
// does not fit its kind is refused like a kind outside 0 to 7.
struct ControlBinding {
    SettingKind Kind = SETTING_CHECKBOX;
    INT_PTR Control = 0;
    int32_t* Number = nullptr;
    char* Text = nullptr;
    size_t TextSize = 0;

    ControlBinding() = default;
    ControlBinding(SettingKind kind, int control) : Kind(kind), Control(control) {}
    ControlBinding(SettingKind kind, int32_t* member) : Kind(kind), Number(member) {}
    template <size_t N>
    ControlBinding(SettingKind kind, char (&buffer)[N]) : Kind(kind), Text(buffer), TextSize(N) {}
};

// Setting name (a byte string) to binding, in byte-wise name order.
typedef std::map<std::string, ControlBinding> ControlBindingMap;

namespace kvsetup {

// The text of the message for a control whose value cannot be read.
std::string InvalidDataMessage(const std::string& setting);

// Creates a host attribute object (ProgID "VelEngine.KvAttribute").
HRESULT CreateHostAttributes(CComPtr<IKvAttribute>& out);

// The class identifier as UuidToStringA gives it (lower case, no braces), as a wide string;
// false when it cannot be formatted.
bool FormatClsid(const CLSID& clsid, CComBSTR& text);

// The settings of map from the attribute object into the dialog's controls and the bound
// members, in map order. Every setting is visited; FALSE when any of them cannot be loaded (those
// keep what they held). Check boxes take VT_BOOL only (CheckDlgButton); numbers go in with
// SetDlgItemInt (signed), texts with SetDlgItemTextA in the ANSI code page (a null string as empty
// text), list indexes with CB_SETCURSEL, which fails for an index that is no item's; members are
// assigned (a BOOL member TRUE or FALSE, a text cut to its buffer and terminated); a kind outside
// 0-7 fails.
BOOL LoadControls(HWND hDlg, const ControlBindingMap& map, IKvAttribute* attributes);

// A new host attribute object in out, filled from the dialog's controls and the bound members,
// in map order, stopping at the first that cannot be saved: check boxes as VT_BOOL, numbers
// (GetDlgItemInt) and list indexes (CB_GETCURSEL) as VT_I4, texts as VT_BSTR, members as VT_I4 (a
// BOOL member too) or VT_BSTR. A number control without a number or a list without a selection
// shows InvalidDataMessage in a MessageBoxA (MB_ICONEXCLAMATION | MB_OK) and stops; a missing
// list, a member binding without its target, a kind outside 0-7 or a failed PutAttribute stops
// without a message.
BOOL SaveControls(HWND hDlg, const ControlBindingMap& map, CComPtr<IKvAttribute>& out);

// A new host attribute object in out with what the dialog's controls and the bound members show,
// every setting that can be read, without a message for those that cannot. FALSE when the object
// cannot be created.
BOOL KeepControls(HWND hDlg, const ControlBindingMap& map, CComPtr<IKvAttribute>& out);

} // namespace kvsetup

template <class T, const CLSID* pclsidFilter>
class ATL_NO_VTABLE CKvSetupImpl : public IPropertyPageImpl<T>, public CDialogImpl<T>, public CSetupSupport {
public:
    CKvSetupImpl() = default;
    virtual ~CKvSetupImpl() = default;

    // Binds the settings to controls and members. Called when the map is found empty.
    virtual void InitSettingsMap() = 0;

    // IPropertyPage
    STDMETHOD(Activate)(HWND hWndParent, LPCRECT pRect, BOOL bModal) override {
        const HRESULT hr = IPropertyPageImpl<T>::Activate(hWndParent, pRect, bModal);
        if (FAILED(hr)) {
            return hr;
        }
        return ExchangeSettings(FALSE) ? S_OK : E_FAIL;
    }
    // The dialog goes; a changed page keeps what its controls show, so that the next activation
    // shows the user's changes again instead of the dialog template's state, and a clean page
    // loads the filter's settings again then.
    STDMETHOD(Deactivate)() override {
        if (this->m_bDirty && this->m_hWnd != nullptr) {
            try {
                KeptSettings.Release();
                if (!kvsetup::KeepControls(this->m_hWnd, SettingsMap, KeptSettings)) {
                    KeptSettings.Release();
                }
            } catch (...) {
                KeptSettings.Release();
            }
        }
        SettingsLoaded = false;
        return IPropertyPageImpl<T>::Deactivate();
    }
    STDMETHOD(Apply)() override { return ExchangeSettings(TRUE) ? S_OK : E_FAIL; }

    // Loads the page's dialog (from what a changed page kept when it was deactivated, else from
    // the filter's settings) once per dialog, or, for save, writes a dirty page back to the
    // filter. FALSE when no filter is found or the exchange fails. A stopped save reaches nothing
    // and leaves the page dirty, so the frame can apply again; otherwise, when the object holds any
    // attribute, PutSettings hands it to the filter: a failure leaves the page dirty, success
    // (S_FALSE too) cleans it. Apply on a clean page calls nothing.
    BOOL ExchangeSettings(BOOL save) {
        try {
            if (SettingsMap.empty()) {
                InitSettingsMap();
            }
            BOOL result = TRUE;
            if (!Filter) {
                result = FindFilterObject();
            }
            if (!result) {
                return FALSE;
            }
            if (!save) {
                if (SettingsLoaded) {
                    return TRUE;
                }
                if (KeptSettings && this->m_bDirty) {
                    // The user's changes, not applied yet: the page stays dirty.
                    CComPtr<IKvAttribute> kept;
                    kept.Attach(KeptSettings.Detach());
                    SettingsLoaded = true;
                    return LoadControlsFromAttributes(kept);
                }
                KeptSettings.Release();
                CComPtr<IUnknown> settings;
                CComQIPtr<IKvAttribute> attributes;
                if (SUCCEEDED(Filter->GetSettings(&settings)) && settings) {
                    attributes = settings;
                }
                result = attributes ? LoadControlsFromAttributes(attributes) : FALSE;
                this->SetDirty(FALSE);
                SettingsLoaded = true;
                return result;
            }
            if (!this->m_bDirty) {
                return TRUE;
            }
            CComPtr<IKvAttribute> attributes;
            if (!SaveControlsToAttributes(attributes)) {
                return FALSE;
            }
            LONG count = 0;
            attributes->GetAttributeCount(&count);
            HRESULT hr = S_OK;
            if (count > 0) {
                hr = Filter->PutSettings(attributes);
            }
            if (FAILED(hr)) {
                return FALSE;
            }
            this->SetDirty(FALSE);
            KeptSettings.Release();
            return TRUE;
        } catch (...) {
            return FALSE;
        }
    }

    // Keeps the first object (in SetObjects order) whose settings interface names the filter's
    // class identifier, compared exactly with its lower-case text without braces; null objects,
    // other objects and a null text are passed over. The filter once found is kept for the page's
    // life.
    BOOL FindFilterObject() {
        CComBSTR wanted;
        if (!kvsetup::FormatClsid(*pclsidFilter, wanted)) {
            return FALSE;
        }
        for (ULONG i = 0; i < this->m_nObjects; ++i) {
            IUnknown* object = this->m_ppUnk[i];
            if (object == nullptr) {
                continue;
            }
            CComQIPtr<IKvSetup> setup(object);
            if (!setup) {
                continue;
            }
            CComBSTR clsid;
            setup->GetFilterClsid(&clsid);
            // A filter that gives no text at all is no match.
            if (clsid.m_str != nullptr &&
                std::u16string_view(clsid.m_str) == std::u16string_view(wanted.m_str)) {
                Filter = setup;
                return TRUE;
            }
        }
        return FALSE;
    }

    BOOL LoadControlsFromAttributes(IKvAttribute* attributes) {
        return kvsetup::LoadControls(this->m_hWnd, SettingsMap, attributes);
    }
    BOOL SaveControlsToAttributes(CComPtr<IKvAttribute>& out) {
        return kvsetup::SaveControls(this->m_hWnd, SettingsMap, out);
    }

    ControlBindingMap SettingsMap;
    bool SettingsLoaded = false; // the current dialog holds the settings (or the attempt was made)
    CComPtr<IKvSetup> Filter;
    // What the controls of a changed page showed when its dialog went, until the next load.
    CComPtr<IKvAttribute> KeptSettings;
};
