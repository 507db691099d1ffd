// An ATL in-process server end to end: registration from its scripts and type library, object
// creation through COM, and the module's lock count behind DllCanUnloadNow.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "RegistrySupport.h"
#include "AtlObjectsSupport.h"

#include "atltest.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* EntryPoint)();
typedef HRESULT(STDAPICALLTYPE* GetClassObjectProc)(REFCLSID, REFIID, LPVOID*);

std::u16string Utf16(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 1), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

class AtlServerTest : public kvtest::RegistryTest {
protected:
    void Load(const std::string& path) {
        module_ = LoadLibraryW(Utf16(path).c_str());
        ASSERT_NE(module_, nullptr) << path;
    }
    void TearDown() override {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    HRESULT Call(const char* name) {
        auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(module_, name));
        return entry != nullptr ? entry() : E_NOTIMPL;
    }
    // The module's path as the module reports it, which is what %MODULE% becomes.
    std::string ModulePath() {
        char16_t buffer[4096];
        DWORD n = GetModuleFileNameW(module_, buffer, 4096);
        return kvtest::Narrow(std::u16string(buffer, n));
    }

    HMODULE module_ = nullptr;
};

const char16_t kGreeterKey[] = u"CLSID\\{7D3A5E11-4C2B-4F61-8A9E-1B2C3D4E5F60}";
const char16_t kGreeterServerKey[] = u"CLSID\\{7D3A5E11-4C2B-4F61-8A9E-1B2C3D4E5F60}\\InprocServer32";
const char16_t kPlainKey[] = u"CLSID\\{7D3A5E12-4C2B-4F61-8A9E-1B2C3D4E5F60}";
const char16_t kPlainServerKey[] = u"CLSID\\{7D3A5E12-4C2B-4F61-8A9E-1B2C3D4E5F60}\\InprocServer32";
const char16_t kTypeLibKey[] = u"TypeLib\\{7D3A5E1F-4C2B-4F61-8A9E-1B2C3D4E5F60}\\1.0\\409\\win64";

} // namespace

TEST_F(AtlServerTest, RegisterServerRunsBothScriptsAndTheTypeLibrary) {
    // Other programs' classes and libraries, which registration must leave alone.
    kvtest::SetStringValue(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-0000-0000-0000-000000000000}", nullptr,
                           u"other");
    kvtest::SetStringValue(HKEY_CLASSES_ROOT, u"TypeLib\\{99999999-0000-0000-0000-000000000001}\\1.0",
                           nullptr, u"other library");
    const std::string before = kvtest::DumpRegistry();
    Load(KV_ATL_TEST_SERVER);
    const std::string path = ModulePath();

    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kGreeterKey, nullptr), "KvAtlGreeter Class");
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kGreeterServerKey, nullptr), path);
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kGreeterServerKey, u"ThreadingModel"), "Apartment");
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, u"KvAtlTest.Greeter.1\\CLSID", nullptr),
              "{7D3A5E11-4C2B-4F61-8A9E-1B2C3D4E5F60}");
    // The class's own replacement, and the script's Windows-1252 text.
    const char16_t* hklm = u"Software\\KvAtlTest\\Greeter";
    EXPECT_EQ(kvtest::StringValue(HKEY_LOCAL_MACHINE, hklm, u"Version"), "2.5.0.7");
    EXPECT_EQ(kvtest::StringValue(HKEY_LOCAL_MACHINE, hklm, u"Greeting"), "Gr\\u00FC\\u00DFe \\u20AC");
    EXPECT_EQ(kvtest::DwordValue(HKEY_LOCAL_MACHINE, hklm, u"RasterSupport"), 319);
    // The second script is UTF-8.
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kPlainKey, nullptr), "KvAtlPlain Class \\u20AC");
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kPlainServerKey, nullptr), path);
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kTypeLibKey, nullptr), path) << kvtest::DumpRegistry();

    ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(kvtest::DumpRegistry(), before);
}

TEST_F(AtlServerTest, ObjectsComeThroughTheClassFactoryAndKeepTheModule) {
    Load(KV_ATL_TEST_SERVER);
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(u"KvAtlTest.Greeter.1", &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_KvAtlGreeter));
        CComPtr<IKvAtlGreeter> greeter;
        ASSERT_EQ(greeter.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        CComBSTR text;
        ASSERT_EQ(greeter->Greet(&text), S_OK);
        EXPECT_TRUE(text == u"hello from ATL");
        EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE) << "an object is alive";
        greeter.Release();
        EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);

        // A class that is not aggregatable refuses an outer object.
        KvTestOuter outer;
        IUnknown* inner = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_KvAtlPlain, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&inner)),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(inner, nullptr);

        auto getClassObject =
            reinterpret_cast<GetClassObjectProc>(GetProcAddress(module_, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        void* out = &outer;
        EXPECT_EQ(getClassObject(CLSID_KvTestObject, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
        ASSERT_EQ(getClassObject(CLSID_KvAtlPlain, IID_IClassFactory, &out), S_OK);
        EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE) << "a client holds a class factory";
        static_cast<IClassFactory*>(out)->Release();
        EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
    }
    CoUninitialize();
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
}

TEST_F(AtlServerTest, ModulePathWithAQuoteAndSpacesIsRegisteredAsItIs) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path dir = std::filesystem::path(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") /
                                ("kv atl's folder " + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path copy = dir / "server copy.so";
    std::filesystem::copy_file(KV_ATL_TEST_SERVER, copy, std::filesystem::copy_options::overwrite_existing);
    Load(copy.string());
    const std::string path = ModulePath();
    EXPECT_NE(path.find("kv atl's folder"), std::string::npos) << path;

    EXPECT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kGreeterServerKey, nullptr), path);
    EXPECT_EQ(kvtest::StringValue(HKEY_CLASSES_ROOT, kPlainServerKey, nullptr), path);
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(kvtest::KeyExists(HKEY_CLASSES_ROOT, kGreeterKey));

    FreeLibrary(module_);
    module_ = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
