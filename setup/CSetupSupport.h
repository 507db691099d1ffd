// What the filter object and its setup page share about settings: the kinds of binding by
// which each of them holds a setting (SettingKind), and CSetupSupport, the common base of the
// two classes, which holds no data and offers typed readers of a host attribute object.
#pragma once

#include <windef.h>

#include <cstdint>

struct IKvAttribute;
namespace ATL {
class CComBSTR;
}

// How a setting is held. The filter only needs the type of its member; the setup page also
// shows the setting in a dialog control of the kind named. The kinds fall into three groups
// by value type: BOOL (0, 5), 32-bit signed integer (1, 3, 6) and string (2, 4, 7). A value
// outside 0 to 7 is refused wherever it is met.
enum SettingKind : int32_t {
    SETTING_CHECKBOX = 0,     // BOOL; a check box on the page
    SETTING_EDIT_LONG = 1,    // integer; an edit box holding a signed integer
    SETTING_EDIT_STRING = 2,  // string; an edit box holding text
    SETTING_COMBO_INDEX = 3,  // integer; a drop-down list, the value is the selection index
    SETTING_COMBO_STRING = 4, // string; a drop-down list holding text
    SETTING_BOOL = 5,         // BOOL; a page member, no control
    SETTING_LONG = 6,         // integer; a page member, no control
    SETTING_STRING = 7,       // string; a page member, no control
};

inline bool IsBoolSetting(SettingKind kind) {
    return kind == SETTING_CHECKBOX || kind == SETTING_BOOL;
}
inline bool IsLongSetting(SettingKind kind) {
    return kind == SETTING_EDIT_LONG || kind == SETTING_COMBO_INDEX || kind == SETTING_LONG;
}
inline bool IsStringSetting(SettingKind kind) {
    return kind == SETTING_EDIT_STRING || kind == SETTING_COMBO_STRING || kind == SETTING_STRING;
}

// The common base of the filter object and its setup page. It holds no data.
class CSetupSupport {
public:
    // Typed readers of a host attribute object: each reads the attribute name (ANSI) and
    // delivers its value when it has a type the reader accepts, answering TRUE; otherwise FALSE
    // with the value untouched (also for a null object or an absent attribute). Only the setup
    // page's exchange calls them.
    // Bool: VT_BOOL only, TRUE for VARIANT_TRUE and FALSE for any other VT_BOOL value.
    static BOOL GetBoolAttribute(IKvAttribute* attributes, const char* name, BOOL& value);
    // Long: VT_I2 and VT_UI1 widened, VT_I4, VT_BOOL as 1 (VARIANT_TRUE) or 0.
    static BOOL GetLongAttribute(IKvAttribute* attributes, const char* name, LONG& value);
    // String: VT_BSTR only; the holder receives a copy (a null string stays null).
    static BOOL GetStringAttribute(IKvAttribute* attributes, const char* name, ATL::CComBSTR& value);
};
