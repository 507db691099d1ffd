// Test support: a registry store of its own for each test, and the registry's content as text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "Readers.h"

namespace kvtest {

// Points KV_REGISTRY at a fresh file in a folder of its own (made before the test's first registry
// call) and removes both when it goes.
class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

private:
    testsupport::ScratchFolder folder_;
    std::string dir_;
};

class RegistryTest : public ::testing::Test {
protected:
    ScratchRegistry registry_;
};

// Every key and value under the three roots, one line each, keys in case-insensitive order:
//   HKCR\CLSID\{...}
//   HKCR\CLSID\{...}\ThreadingModel = sz:Apartment        ("@" names the default value)
std::string DumpRegistry();

// Narrow (ASCII) text of a UTF-16 string, for messages and comparisons.
std::string Narrow(const std::u16string& s);

void SetStringValue(HKEY root, const char16_t* path, const char16_t* name, const char16_t* value);
void CreateKey(HKEY root, const char16_t* path);
bool KeyExists(HKEY root, const char16_t* path);
// The string value (ASCII), or "<missing>" / "<type N>".
std::string StringValue(HKEY root, const char16_t* path, const char16_t* name);
// The DWORD value, or -1 when it is missing or of another type.
long long DwordValue(HKEY root, const char16_t* path, const char16_t* name);

} // namespace kvtest
