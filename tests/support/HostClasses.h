// The host's classes as its set-up leaves them, for tests that make host objects through COM:
// a registry of the test's own, COM initialised on the test's thread and the host module
// registered through its DllRegisterServer (which registers the attribute class), as kvregsvr
// would; and host attribute objects made and read back. A test program that includes this
// links kvhost and is told where the host module is (KV_HOST_MODULE).
#pragma once

#include "ScratchTest.h"

#include <atlbase.h>
#include <atlconv.h>
#include <kvhost/KvHost.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end()); // the names are ASCII
}

// Loads the host module at path and calls its DllRegisterServer.
inline void RegisterHostModule(const char* path) {
    const std::u16string wide = Wide(path);
    HMODULE host = LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
    ASSERT_NE(host, nullptr);
    typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
    auto registerServer = reinterpret_cast<RegisterFn>(GetProcAddress(host, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    EXPECT_EQ(registerServer(), S_OK);
    FreeLibrary(host);
}

// Driven from a fixture's SetUp and TearDown: KV_REGISTRY names registry.reg in the given
// folder while the test runs (and gets its earlier value back), COM is initialised, and the
// host module at hostModule is registered there.
class HostClasses {
public:
    void SetUp(const std::filesystem::path& folder, const char* hostModule) {
        savedRegistry_.Save("KV_REGISTRY");
        setenv("KV_REGISTRY", (folder / "registry.reg").c_str(), 1);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        RegisterHostModule(hostModule);
    }
    void TearDown() {
        CoUninitialize();
        savedRegistry_.Restore();
    }

private:
    SavedVariable savedRegistry_;
};

// A new host attribute object holding the given values.
inline CComPtr<IKvAttribute> Attributes(const std::vector<std::pair<std::string, CComVariant>>& values) {
    CComPtr<IKvAttribute> a;
    EXPECT_EQ(kvhost::CreateAttributes(&a), S_OK);
    for (const auto& [name, value] : values) {
        EXPECT_EQ(a->PutAttribute(CComBSTR(Wide(name).c_str()), value, 0), S_OK);
    }
    return a;
}

struct HeldAttribute {
    std::string name;
    CComVariant value;
};

// What an attribute object holds, in its enumeration order.
inline std::vector<HeldAttribute> Contents(IUnknown* object) {
    std::vector<HeldAttribute> out;
    CComQIPtr<IKvAttribute> attributes(object);
    EXPECT_TRUE(attributes);
    if (!attributes) {
        return out;
    }
    CComPtr<IUnknown> enumerator;
    EXPECT_EQ(attributes->GetEnumerator(&enumerator), S_OK);
    CComQIPtr<IEnumVARIANT> names(enumerator);
    CComVariant name;
    while (names && names->Next(1, &name, nullptr) == S_OK) {
        HeldAttribute h;
        h.name = std::string(CW2A(name.bstrVal, CP_THREAD_ACP));
        EXPECT_EQ(attributes->GetAttribute(name.bstrVal, nullptr, &h.value), S_OK);
        out.push_back(std::move(h));
        name.Clear();
    }
    return out;
}

} // namespace testsupport
