// kvregsvr and the attribute class: registered in a registry of the test's own, then made by
// COM through its ProgID.
#include <gtest/gtest.h>

#include <ostream>

#include <atlbase.h>

#include "HostTestSupport.h"
#include "kvhost/KvHost.h"

namespace {

using kvhosttest::KvHostPath;
using kvhosttest::KvRegSvrPath;
using kvhosttest::Quote;
using kvhosttest::ReadFile;
using kvhosttest::RunCommand;
using kvhosttest::ScratchDir;
using kvhosttest::ScratchRegistry;

std::string RegSvr(const std::string& args, std::string* out, std::string* err, int* code) {
    *code = RunCommand(Quote(KvRegSvrPath()) + " " + args, out, err);
    return *out + *err;
}

std::string StringValue(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, reinterpret_cast<LPCWSTR>(path), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char16_t data[1024] = {};
    DWORD size = sizeof data - 2, type = 0;
    const LSTATUS s = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type,
                                       reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(key);
    if (s != ERROR_SUCCESS || type != REG_SZ)
        return "<no value>";
    std::u16string w(data);
    return std::string(w.begin(), w.end());
}

class Registration : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    ScratchRegistry registry_;
};

TEST_F(Registration, RegistersTheAttributeClassAndItsProgID) {
    std::string out, err;
    int code = -1;
    RegSvr(Quote(KvHostPath()), &out, &err, &code);
    ASSERT_EQ(code, 0) << err;
    EXPECT_NE(out.find("DllRegisterServer"), std::string::npos);
    EXPECT_NE(out.find("succeeded"), std::string::npos);

    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"VelEngine.KvAttribute\\CLSID", u""),
              "{6F4AD122-89F6-11D2-B664-8CCD9EEA7763}");
    const char16_t* server = u"CLSID\\{6F4AD122-89F6-11D2-B664-8CCD9EEA7763}\\InprocServer32";
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, server, u""), KvHostPath());
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, server, u"ThreadingModel"), "Apartment");

    // Made by the ProgID, as the filter makes it for its settings.
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(kKvAttributeProgID), &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_KvAttribute));
    CComPtr<IKvAttribute> a;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(IKvAttribute), reinterpret_cast<void**>(&a)),
        S_OK);
    ASSERT_EQ(a->PutAttribute(CComBSTR(OLESTR("PDFStandard")), CComVariant(1), 0), S_OK);
    LONG count = 0;
    a->GetAttributeCount(&count);
    EXPECT_EQ(count, 1);
    // The class is not aggregatable.
    CComPtr<IUnknown> inner;
    EXPECT_EQ(
        CoCreateInstance(clsid, a, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&inner)),
        CLASS_E_NOAGGREGATION);
}

TEST_F(Registration, UnregisteringRemovesWhatRegisteringWrote) {
    std::string out, err;
    int code = -1;
    RegSvr(Quote(KvHostPath()), &out, &err, &code);
    ASSERT_EQ(code, 0) << err;
    RegSvr("/u " + Quote(KvHostPath()), &out, &err, &code);
    ASSERT_EQ(code, 0) << err;
    EXPECT_NE(out.find("DllUnregisterServer"), std::string::npos);
    CLSID clsid;
    EXPECT_TRUE(FAILED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(kKvAttributeProgID), &clsid)));
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{6F4AD122-89F6-11D2-B664-8CCD9EEA7763}", u""),
              "<no key>");
}

struct FailureCase {
    const char* name;
    std::string args;
    int code;
    const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class RegSvrFailure : public testing::TestWithParam<FailureCase> {
protected:
    ScratchRegistry registry_;
};

TEST_P(RegSvrFailure, SaysWhatWentWrongAndExitsAsRegsvr32Does) {
    const FailureCase& c = GetParam();
    std::string out, err;
    int code = -1;
    const std::string text = RegSvr(c.args, &out, &err, &code);
    EXPECT_EQ(code, c.code) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_EQ(ReadFile(registry_.file()).find("VelEngine"), std::string::npos) << "nothing was registered";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegSvrFailure,
    testing::Values(FailureCase{"NoModule", "", 1, "usage"},
                    FailureCase{"MissingFile", "/nonexistent/libnothing.so", 3, "failed to load"},
                    // A library that is not a COM server (the platform library has no entry points).
                    FailureCase{"NoEntryPoint",
                                Quote(KvHostPath().substr(0, KvHostPath().rfind('/')) + "/libkvplatform.so"),
                                4, "entry point DllRegisterServer was not found"},
                    // A COM server whose registration fails (the fake filter refuses to register).
                    FailureCase{"RegistrationFails", Quote(kvhosttest::FakeFilterPath()), 5,
                                "failed with error code 0x80040201"},
                    FailureCase{"UnknownOption", "--bogus x.so", 1, "unexpected argument"}),
    [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

} // namespace
