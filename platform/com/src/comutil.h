// Helpers shared by the sources of the COM layer (not part of its interface).
#pragma once

#include <objbase.h>

#include <string>

namespace kvcom {

// Size of a value of a fixed-size scalar type (integers, reals, booleans, error codes, currency,
// dates); 0 for any other type.
size_t ScalarSize(VARTYPE vt);

// "{XXXXXXXX-...}" of a GUID.
std::u16string GuidText(REFGUID guid);
// UTF-16 of an ASCII text.
std::u16string Widen(const char* ascii);

// The string value valueName (null: the default value) of the key root\subKey. False when the
// key or value is missing or is not a string.
bool ReadRegString(HKEY root, const std::u16string& subKey, LPCWSTR valueName, std::u16string* out);
// Creates root\subKey and sets its string value valueName (null: the default value).
LSTATUS WriteRegString(HKEY root, const std::u16string& subKey, LPCWSTR valueName,
                       const std::u16string& value);

} // namespace kvcom
