// Writing the registry store from a test: the default value of a key under HKEY_CLASSES_ROOT,
// as an installer leaves an association.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Makes the key (and the keys above it) if need be and sets its default value to value.
inline void SetClassDefault(const std::string& key, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

} // namespace testsupport
