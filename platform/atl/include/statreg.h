// The registrar: runs registry scripts (.rgs) against the registry.
//
// A script is a list of root keys (HKCR, HKCU, HKLM or their HKEY_... names), each with a block of
// keys. A key is a name, quoted ('...', with '' for a quote inside) or bare, optionally preceded by
// NoRemove, ForceRemove or Delete, optionally followed by "= s 'text'" or "= d number" for its
// default value and by a block { } of subkeys and of named values "val Name = s 'text'" /
// "val Name = d number" (d takes decimal or 0x hexadecimal). %NAME% is replaced from the
// replacement map before the script is parsed; %% is a literal percent sign.
//
// Registering creates every key and sets every value; ForceRemove keys are first deleted with
// their subtree; Delete keys are deleted and nothing below them is created. Unregistering removes
// the named values the script sets, deletes ForceRemove keys with their subtree and deletes every
// other key of the script unless it is NoRemove or still holds subkeys. Delete keys are left alone
// on unregistration. The whole script is parsed before the registry is touched, so a script with a
// syntax error or an unknown replacement changes nothing and fails with DISP_E_EXCEPTION.
#pragma once

#include <windows.h>

namespace ATL {

// One replacement of a registry script: %szKey% becomes szData. A map ends with a null szKey.
struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

} // namespace ATL

// Runs a script (zero-terminated UTF-16) with the replacements of map (may be null). Keys of the
// replacement map are compared without regard to ASCII case.
HRESULT KvRunRegistryScript(LPCOLESTR script, bool bRegister, const ATL::_ATL_REGMAP_ENTRY* map);

// Runs the "REGISTRY" resource lpszRes of hResource (ANSI/Windows-1252, UTF-8 or UTF-16 text) with
// the replacements of map and MODULE, the path of hModule. Map entries take precedence over MODULE.
// A missing resource gives HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND) or the layer's code.
HRESULT KvUpdateRegistryFromResource(HINSTANCE hModule, HINSTANCE hResource, LPCWSTR lpszRes, bool bRegister,
                                     const ATL::_ATL_REGMAP_ENTRY* map);
