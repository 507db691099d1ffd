// IKvSetupImpl: the settings base of the filter object. It carries the settings interface
// IKvSetup, through which the host and the setup page store and restore the filter's settings
// as a host attribute object, and ISpecifyPropertyPages, which names the setup page as the
// filter's only property page. Which member holds which setting is said by the settings map,
// which the class fills in InitSettingsMap the first time the map is needed.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "KvHostInterfaces.h"

#include "CSetupSupport.h"

#include <map>
#include <string>

// One setting of the filter: its kind and the member that holds it. An integer or BOOL kind
// is bound to a 32-bit member, a string kind to a BSTR holder; a binding whose member does not
// fit its kind is refused like a kind outside 0 to 7.
struct SettingBinding {
    SettingKind Kind = SETTING_CHECKBOX;
    int32_t* Number = nullptr;
    CComBSTR* Text = nullptr;

    SettingBinding() = default;
    SettingBinding(SettingKind kind, int32_t* member) : Kind(kind), Number(member) {}
    SettingBinding(SettingKind kind, CComBSTR* member) : Kind(kind), Text(member) {}
};

// Setting name (a byte string) to binding, in byte-wise name order.
typedef std::map<std::string, SettingBinding> SettingBindingMap;

namespace kvsettings {

// The bodies of the settings interface, shared by every class that uses the base. Each one
// returns an HRESULT and lets no exception out.

// A new host attribute object (ProgID "VelEngine.KvAttribute") with every setting of the map in
// name order, handed out through out: a Boolean as VT_BOOL, true only for a member that holds
// exactly 1; integers VT_I4; strings copied. The object is handed out even when a setting could not
// be put into it, and the answer is then E_FAIL.
HRESULT GetSettings(const SettingBindingMap& map, IUnknown** out);
// Takes the settings that the attribute object in holds into the bound members, once its name
// enumerator has ended: each value whose type fits its binding (Booleans from VT_BOOL or an
// integer, integers from VT_I4, VT_I2 and VT_UI1, strings from VT_BSTR only). A name that is no
// string, names no setting or brings a value of the wrong type is refused while the others are
// still taken, and the answer is then E_FAIL; with nothing refused, fewer attributes than settings
// or a null object give S_FALSE. An object that is no attribute object or has no name enumerator is
// refused whole (E_FAIL), and so is one whose enumerator runs on beyond 4,096 names (E_INVALIDARG),
// with no member changed.
HRESULT PutSettings(const SettingBindingMap& map, IUnknown* in);
// The class identifier as lower-case text without braces; an empty string when it cannot be
// formatted. Nothing happens for a null out.
HRESULT GetFilterClsid(const CLSID& clsid, BSTR* out);

} // namespace kvsettings

template <class T, const CLSID* pclsid, const CLSID* pclsidPage>
class ATL_NO_VTABLE IKvSetupImpl : public ISpecifyPropertyPagesImpl<T>,
                                   public IKvSetup,
                                   public CSetupSupport {
public:
    // Binds the settings to the class's members. Called when the map is found empty.
    virtual void InitSettingsMap() = 0;

    // IKvSetup
    STDMETHOD(GetSettings)(IUnknown** Settings) override {
        const HRESULT hr = BindSettings();
        return FAILED(hr) ? hr : kvsettings::GetSettings(SettingsMap, Settings);
    }
    STDMETHOD(PutSettings)(IUnknown* Settings) override {
        const HRESULT hr = BindSettings();
        return FAILED(hr) ? hr : kvsettings::PutSettings(SettingsMap, Settings);
    }
    STDMETHOD(GetFilterClsid)(BSTR* Clsid) override { return kvsettings::GetFilterClsid(*pclsid, Clsid); }

    // The property map that ISpecifyPropertyPagesImpl lists: the setup page only.
    static const ::ATL::ATL_PROPMAP_ENTRY* GetPropertyMap() {
        static const ::ATL::ATL_PROPMAP_ENTRY map[] = {
            {nullptr, 0, pclsidPage, &IID_NULL, 0, 0, 0},
            {nullptr, 0, nullptr, &IID_NULL, 0, 0, 0},
        };
        return map;
    }

    // Bound on first use, never emptied again.
    SettingBindingMap SettingsMap;

private:
    // Fills the map when it is empty. A map that could not be filled whole is emptied again,
    // so that the next call binds it afresh.
    HRESULT BindSettings() {
        if (!SettingsMap.empty()) {
            return S_OK;
        }
        try {
            InitSettingsMap();
            return S_OK;
        } catch (...) {
            SettingsMap.clear();
            return E_OUTOFMEMORY;
        }
    }
};
