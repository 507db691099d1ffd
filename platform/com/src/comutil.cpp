// Helpers shared by the sources of the COM layer.
#include "comutil.h"

namespace kvcom {

// Keeps the facts and steps that several COM sources need in one place: element sizes, GUID and
// ASCII text as UTF-16, and string values in the registry. The registry pair opens a key for a
// single call and closes it again on each path that opened it, so no handle outlives a call. A
// size of 0 means "not a fixed-size scalar", which callers use to go on to pointer and structure
// types.
size_t ScalarSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

// The buffer holds the terminator too, so the string takes one character less.
std::u16string GuidText(REFGUID guid) {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(guid, text, CHARS_IN_GUID);
    return std::u16string(text, CHARS_IN_GUID - 1);
}

std::u16string Widen(const char* ascii) {
    std::u16string out;
    // The cast through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
    while (*ascii)
        out += char16_t(static_cast<unsigned char>(*ascii++));
    return out;
}

bool ReadRegString(HKEY root, const std::u16string& subKey, LPCWSTR valueName, std::u16string* out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    DWORD type = 0, bytes = 0;
    // The first query passes no buffer and only learns the type and byte count. REG_EXPAND_SZ text
    // is returned with its variables unexpanded.
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // One spare character covers data stored without a terminator. "ab" stored with its null
        // is 6 bytes, so 4 characters are offered, 3 come back and 2 remain.
        std::u16string value(bytes / sizeof(WCHAR) + 1, u'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(WCHAR));
        if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) ==
            ERROR_SUCCESS) {
            value.resize(bytes / sizeof(WCHAR));
            // The stored data usually counts its terminator; the text ends at the first null.
            const size_t end = value.find(u'\0');
            if (end != std::u16string::npos)
                value.resize(end);
            *out = value;
            ok = true;
        }
    }
    RegCloseKey(key);
    return ok;
}

LSTATUS WriteRegString(HKEY root, const std::u16string& subKey, LPCWSTR valueName,
                       const std::u16string& value) {
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    // The byte count includes the null character, as REG_SZ data should.
    status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return status;
}

} // namespace kvcom
