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
//
// KvRunRegistryScript(script, bRegister, map) runs a UTF-16 script; KvUpdateRegistryFromResource
// first decodes a "REGISTRY" resource (UTF-16 with a byte-order mark, UTF-8 with or without one,
// or else Windows-1252). The script is handled in three steps, all before the first registry
// call: %NAME% replacement over the whole text (names without regard to ASCII case, %% for %; an
// unknown name or an unclosed % is an error), tokens (blank-separated words and quoted strings
// with '' for a quote), and a parse into a tree of roots, keys and values. Then the tree is
// walked:
//
// | construct | register | unregister | |---|---|---| | HKCR, HKCU, HKLM, HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE | root of a block | - | | name / 'name' | created
// (RegCreateKeyExW) | deleted after its block, unless it still holds subkeys | | = s 'text', = d
// n | the key's default value (REG_SZ, REG_DWORD) | goes with the key | | val Name = s 'text' /
// = d n | named value set | named value deleted | | NoRemove name | created | never deleted; its
// block is unregistered | | ForceRemove name | deleted with its subtree, then created | deleted
// with its subtree | | Delete name | deleted with its subtree; its block is not created |
// nothing |
//
// d takes decimal or 0x hexadecimal up to 0xFFFFFFFF. Keywords and type letters are matched
// without regard to case, and only when unquoted (so a key may be called 'val'). ForceRemove
// never deletes the shared keys AppID, CLSID, Component Categories, FileType, Interface,
// Hardware, Mime, SAM, SECURITY, SYSTEM, Software, TypeLib (as ATL's registrar); it treats them
// as plain keys. A syntax error, an unknown replacement, an unsupported value type (b, m) or
// nesting deeper than 512 levels fails with DISP_E_EXCEPTION and writes nothing; registry
// failures return HRESULT_FROM_WIN32 of the layer's error and stop the walk.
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
