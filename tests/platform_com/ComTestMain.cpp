// Runs the tests of the COM layer with a registry store of their own, so that they neither see
// nor change any other registry, also when started by hand.
#include "Readers.h"
#include "ComSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace kvtest {

namespace {
std::string g_scratch;
}

const std::string& ScratchFolder() {
    return g_scratch;
}

std::u16string W(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::string N(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::string ReadHkcr(const std::u16string& subKey, const char16_t* valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "<missing>";
    WCHAR buffer[1024] = {};
    DWORD bytes = sizeof buffer - sizeof(WCHAR), type = 0;
    const LSTATUS status =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return "<missing>";
    return N(std::u16string(buffer));
}

bool HkcrKeyExists(const std::u16string& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void WriteHkcr(const std::u16string& subKey, const char16_t* valueName, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteHkcrTree(const std::u16string& subKey) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, subKey.c_str());
}

std::u16string GuidText(REFGUID g) {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(g, text, CHARS_IN_GUID);
    return text;
}

} // namespace kvtest

int main(int argc, char** argv) {
    const testsupport::ScratchFolder folder("kvcom-tests-");
    if (!folder.Ok()) {
        std::fprintf(stderr, "%s\n", folder.Error().c_str());
        return 2;
    }
    kvtest::g_scratch = folder.Path().string();
    setenv("KV_REGISTRY", (kvtest::g_scratch + "/registry.reg").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
