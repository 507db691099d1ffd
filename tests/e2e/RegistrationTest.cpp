// The filter module's registration in a registry store of the test's own: DllRegisterServer
// writes the filter's classes, ProgIDs, the host's filter entry with the module's version and
// the type library; DllUnregisterServer removes them again; and the setup page's registry
// script, carried by the module for the page's class.
#include "E2eSupport.h"

#include <ocidl.h>
#include <statreg.h>
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

using namespace e2e;

// Calls a module's DllRegisterServer and DllUnregisterServer and compares what the registry then
// holds with literal expectations. The ModuleRegistration fixture points KV_REGISTRY into the
// scratch folder and starts COM; a test then calls Load, Register and usually Unregister, in that
// order, because the entry points are unset before Load. KeyExists, StringValue and DwordValue
// turn registry reads into plain values in which a failure shows up as a marker instead of an
// error. Two tests go on to create the registered objects through COM itself.
typedef HRESULT(STDAPICALLTYPE* EntryProc)(void);

// Spelled out as registry text and not derived from the CLSID constant, so the test has its own
// record of the identifier. The ProgID lookup in the first test ties the two together. String
// comparison here is case-sensitive, so the capitals count.
const char kFilterClsid[] = "{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}";
const char kLibid[] = "{B3940110-6683-4DD9-A916-86E286A12DB9}";

// The registry is expected to hold the module's path with symbolic links resolved, while the build
// may supply one that contains links. If the path cannot be resolved it is returned as given, and
// a later comparison then shows the mismatch.
std::string RealPath(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

// Any failure to open the key counts as absence, not just a missing key.
bool KeyExists(HKEY root, const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(h);
    return true;
}

// A string value ("" names the default value), or "<no key>" / "<no value>" / "<not a string>".
std::string StringValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return "<no key>";
    }
    char data[1024] = {};
    // One byte is held back, and the buffer starts zeroed, so data stored without a terminating
    // zero still ends properly. A value of more than 1023 bytes does not fit and is reported as
    // having no value.
    DWORD size = sizeof data - 1, type = 0;
    // The default value is asked for with a null name, so an empty name is translated here.
    const LSTATUS s = RegQueryValueExA(h, name.empty() ? nullptr : name.c_str(), nullptr, &type,
                                       reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(h);
    if (s != ERROR_SUCCESS) {
        return "<no value>";
    }
    // Only REG_SZ counts. An expandable string is reported as not a string, so a script that
    // writes the wrong type fails the comparison even if the text is right.
    return type == REG_SZ ? std::string(data) : std::string("<not a string>");
}

// A string value read in wide characters, or "<no value>" (as UTF-8).
std::string WideStringValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return "<no key>";
    }
    const std::u16string wideName = fs::path(name).u16string();
    char16_t data[4096] = {};
    DWORD size = sizeof data - sizeof data[0], type = 0;
    const LSTATUS s =
        RegQueryValueExW(h, name.empty() ? nullptr : reinterpret_cast<LPCWSTR>(wideName.c_str()), nullptr,
                         &type, reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(h);
    if (s != ERROR_SUCCESS || type != REG_SZ) {
        return "<no value>";
    }
    return fs::path(std::u16string(data)).string();
}

// A DWORD value, or -1.
long long DwordValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return -1;
    }
    DWORD data = 0, size = sizeof data, type = 0;
    const LSTATUS s =
        RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    RegCloseKey(h);
    // The wider return type keeps -1 apart from real data: a stored 0xFFFFFFFF comes back as
    // 4294967295.
    return s == ERROR_SUCCESS && type == REG_DWORD ? (long long)data : -1;
}

// A scratch folder with a registry store of its own, and one module loaded as regsvr32 would.
class ModuleRegistration : public ScratchTest {
protected:
    // The variable is saved before it is overwritten, and it is set before COM starts or a module
    // is loaded, so that registry access in the test goes to the private store.
    void SetUp() override {
        ScratchTest::SetUp();
        savedRegistry_.Save("KV_REGISTRY");
        setenv("KV_REGISTRY", (scratch / "registry.reg").c_str(), 1);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    // Undoes SetUp in reverse: the module goes first, then COM, and the variable is restored
    // before the base class is torn down. Interface pointers held by a test are locals and are
    // gone by now.
    void TearDown() override {
        Unload();
        CoUninitialize();
        savedRegistry_.Restore();
        ScratchTest::TearDown();
    }

    void Load(const fs::path& path) {
        Unload();
        const std::u16string wide = path.u16string();
        module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
        ASSERT_NE(module_, nullptr) << path;
        registerServer_ = reinterpret_cast<EntryProc>(GetProcAddress(module_, "DllRegisterServer"));
        unregisterServer_ = reinterpret_cast<EntryProc>(GetProcAddress(module_, "DllUnregisterServer"));
        ASSERT_NE(registerServer_, nullptr);
        ASSERT_NE(unregisterServer_, nullptr);
    }
    void Unload() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
            module_ = nullptr;
        }
    }
    HRESULT Register() { return registerServer_(); }
    HRESULT Unregister() { return unregisterServer_(); }

    HMODULE module_ = nullptr;

private:
    EntryProc registerServer_ = nullptr, unregisterServer_ = nullptr;
    testsupport::SavedVariable savedRegistry_;
};

// Relative to HKEY_CLASSES_ROOT, whereas kFilterKey below is relative to HKEY_LOCAL_MACHINE.
const std::string kClassKey = std::string("CLSID\\") + kFilterClsid;
const std::string kFilterKey = "Software\\Kestrovan\\KvFilters\\KvFilterSavePDF";

TEST_F(ModuleRegistration, WritesTheFilterClassItsProgIDsAndTheHostsFilterEntry) {
    Load(KV_FILTER_MODULE);
    ASSERT_EQ(Register(), S_OK);
    struct StringCase {
        HKEY root;
        std::string key, name, value;
    };
    const StringCase strings[] = {
        {HKEY_CLASSES_ROOT, "KvFilter_REDE.KvFilterSavePDF.1", "", "KvFilterSavePDF Class"},
        {HKEY_CLASSES_ROOT, "KvFilter_REDE.KvFilterSavePDF.1\\CLSID", "", kFilterClsid},
        {HKEY_CLASSES_ROOT, "KvFilter_REDE.KvFilterSavePDF", "", "KvFilterSavePDF Class"},
        {HKEY_CLASSES_ROOT, "KvFilter_REDE.KvFilterSavePDF\\CLSID", "", kFilterClsid},
        {HKEY_CLASSES_ROOT, "KvFilter_REDE.KvFilterSavePDF\\CurVer", "", "KvFilter_REDE.KvFilterSavePDF.1"},
        {HKEY_CLASSES_ROOT, kClassKey, "", "KvFilterSavePDF Class"},
        {HKEY_CLASSES_ROOT, kClassKey + "\\ProgID", "", "KvFilter_REDE.KvFilterSavePDF.1"},
        {HKEY_CLASSES_ROOT, kClassKey + "\\VersionIndependentProgID", "", "KvFilter_REDE.KvFilterSavePDF"},
        {HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", "", RealPath(KV_FILTER_MODULE)},
        {HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {HKEY_CLASSES_ROOT, kClassKey + "\\TypeLib", "", kLibid},
        {HKEY_LOCAL_MACHINE, "Software\\Kestrovan\\KvFilters", "", "Kestrovan COM Filters"},
        {HKEY_LOCAL_MACHINE, kFilterKey, "ProgID", "KvFilter_REDE.KvFilterSavePDF"},
        {HKEY_LOCAL_MACHINE, kFilterKey, "Designer", "Kestrovan Software a.s"},
        {HKEY_LOCAL_MACHINE, kFilterKey, "Group", "Raster"},
        {HKEY_LOCAL_MACHINE, kFilterKey, "Version", "14.0.0.93"},
        {HKEY_LOCAL_MACHINE, kFilterKey, "SaveFormat", "Acrobat PDF"},
        {HKEY_LOCAL_MACHINE, kFilterKey, "SaveExtension", "PDF"},
        {HKEY_LOCAL_MACHINE, kFilterKey, "AppID", "KvFilterPDF"},
    };
    // An empty name in the table stands for the key's default value. EXPECT lets the loop go on
    // after a mismatch, so one run lists every wrong entry with its key and name.
    for (const StringCase& c : strings) {
        EXPECT_EQ(StringValue(c.root, c.key, c.name), c.value) << c.key << " " << c.name;
    }
    struct DwordCase {
        const char* name;
        long long value;
    };
    const DwordCase dwords[] = {
        {"StorageType", 1}, {"BlockSupport", 18}, {"RasterSupport", 319}, {"Setup", 1}, {"MultiPage", 1},
    };
    for (const DwordCase& c : dwords) {
        // An absent value reads as -1, which none of the expected numbers equals, so it cannot
        // pass by accident.
        EXPECT_EQ(DwordValue(HKEY_LOCAL_MACHINE, kFilterKey, c.name), c.value) << c.name;
    }
    // The type library, from the module's own resource.
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid + "\\1.0\\409\\win64", ""),
              RealPath(KV_FILTER_MODULE));

    // COM finds the filter by either ProgID and makes it.
    for (const char16_t* progId : {u"KvFilter_REDE.KvFilterSavePDF", u"KvFilter_REDE.KvFilterSavePDF.1"}) {
        CLSID clsid = {};
        ASSERT_EQ(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId), &clsid), S_OK);
        EXPECT_TRUE(IsEqualGUID(clsid, CLSID_KvFilterSavePDF));
    }
    // COM has to find the module through the InprocServer32 entry just written, so this checks
    // that the entries work together. The pointer is released at the end of the body, before
    // TearDown unloads the module and ends COM.
    CComPtr<IKvFilterSave> filter;
    EXPECT_EQ(CoCreateInstance(CLSID_KvFilterSavePDF, nullptr, CLSCTX_INPROC_SERVER, IID_IKvFilterSave,
                               reinterpret_cast<void**>(&filter)),
              S_OK);
    EXPECT_TRUE(filter);
}

TEST_F(ModuleRegistration, UnregisteringRemovesTheClassesAndTheFilterEntryAndKeepsWhatOthersOwn) {
    // Another filter of the host, registered before.
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kestrovan\\KvFilters\\KvFilterSaveTIFF", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating zero: 12 characters and 1 make 13.
    RegSetValueExA(other, "ProgID", 0, REG_SZ, reinterpret_cast<const BYTE*>("Other.Filter"), 13);
    RegCloseKey(other);

    Load(KV_FILTER_MODULE);
    ASSERT_EQ(Register(), S_OK);
    ASSERT_EQ(Register(), S_OK); // again: ForceRemove keys are made afresh
    ASSERT_EQ(Unregister(), S_OK);
    const std::string gone[] = {
        "KvFilter_REDE.KvFilterSavePDF.1",
        "KvFilter_REDE.KvFilterSavePDF",
        kClassKey,
        std::string("TypeLib\\") + kLibid,
    };
    // Looking at the top key of each entry is enough, since a subkey cannot exist without its
    // parent.
    for (const std::string& key : gone) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kFilterKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID")); // NoRemove
    // The host's filter key still holds the other filter, so it stays, with its default value.
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, "Software\\Kestrovan\\KvFilters\\KvFilterSaveTIFF", "ProgID"),
              "Other.Filter");
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, "Software\\Kestrovan\\KvFilters", ""), "Kestrovan COM Filters");
    CLSID clsid = {};
    // The lookup by ProgID must fail again too, so COM itself no longer finds the class.
    EXPECT_NE(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(u"KvFilter_REDE.KvFilterSavePDF"), &clsid), S_OK);
}

TEST_F(ModuleRegistration, TheVersionIsTheModulesProductVersion) {
    // The module as built, copied where its path has a character outside the ANSI code page and
    // where its path is longer than 260 characters.
    const fs::path greek = scratch / u8"\u03a9 filters" / "kvfilter_rede.so";
    const fs::path deep = scratch / std::string(200, 'd') / std::string(100, 'e') / "kvfilter_rede.so";
    for (const fs::path& copy : {greek, deep}) {
        fs::create_directories(copy.parent_path());
        fs::copy_file(KV_FILTER_MODULE, copy);
    }
    ASSERT_GT(deep.string().size(), size_t(MAX_PATH));
    struct Case {
        fs::path module;
        const char* version;
    };
    const Case cases[] = {
        {KV_FILTER_MODULE, "14.0.0.93"},
        {KV_FILTER_MODULE_V2507, "2.5.0.7"}, // its file version, 9.9.9.9, is not the one
        {KV_FILTER_MODULE_NOVER, "0.0.0.0"}, // no version information: registration still works
        {greek, "14.0.0.93"},
        {deep, "14.0.0.93"},
    };
    for (const Case& c : cases) {
        Load(c.module);
        ASSERT_EQ(Register(), S_OK) << c.module;
        EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, kFilterKey, "Version"), c.version) << c.module;
        EXPECT_EQ(WideStringValue(HKEY_CLASSES_ROOT, kClassKey + "\\InprocServer32", ""),
                  RealPath(c.module.c_str()));
        ASSERT_EQ(Unregister(), S_OK) << c.module;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kFilterKey)) << c.module;
    }
}

TEST_F(ModuleRegistration, AClassWhoseScriptFailsStopsRegistrationBeforeTheTypeLibrary) {
    Load(KV_FILTER_MODULE_NOSCRIPT);
    // The Win32 error has to arrive as an HRESULT: 1813 is 0x715, which becomes 0x80070715. The
    // missing type library key shows that registration stopped at the class, and the missing class
    // key that nothing was left half written. Unregistering is expected to report the same error.
    EXPECT_EQ(Register(), HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibid));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_EQ(Unregister(), HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

// The setup page registers after the filter, through its script (resource "REGISTRY" 105):
// under HKEY_CLASSES_ROOT only, its class key without ProgID or type library entries. COM then
// makes the page by its class identifier.
TEST_F(ModuleRegistration, TheSetupPageRegistersWithoutProgIDsUnderItsClassKey) {
    Load(KV_FILTER_MODULE);
    // The page's class key, again spelled out as text. It serves as the prefix for the entries
    // expected below it and for those that must be absent.
    const std::string page = "CLSID\\{C7569023-94B3-4EA8-87EC-9B169CDDDFAC}";
    ASSERT_EQ(Register(), S_OK);
    struct StringCase {
        std::string key, name, value;
    };
    const StringCase strings[] = {
        {"KvFilter_REDE.KvSetupSavePDF.1", "", "KvSetupSavePDF Class"},
        {"KvFilter_REDE.KvSetupSavePDF.1\\CLSID", "", "{C7569023-94B3-4EA8-87EC-9B169CDDDFAC}"},
        {"KvFilter_REDE.KvSetupSavePDF", "", "KvSetupSavePDF Class"},
        {"KvFilter_REDE.KvSetupSavePDF\\CLSID", "", "{C7569023-94B3-4EA8-87EC-9B169CDDDFAC}"},
        {"KvFilter_REDE.KvSetupSavePDF\\CurVer", "", "KvFilter_REDE.KvSetupSavePDF.1"},
        {page, "", "KvSetupSavePDF Class"},
        {page + "\\InprocServer32", "", RealPath(KV_FILTER_MODULE)},
        {page + "\\InprocServer32", "ThreadingModel", "Apartment"},
    };
    for (const StringCase& c : strings) {
        EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, c.key, c.name), c.value) << c.key << " " << c.name;
    }
    // The ProgIDs lead to the class, but the class key does not lead back to them, unlike the
    // filter's own class key.
    for (const char* absent : {"\\ProgID", "\\VersionIndependentProgID", "\\TypeLib"}) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, page + absent)) << absent;
    }
    {
        // The inner scope releases the page before its class is unregistered.
        CComPtr<IPropertyPage> setup;
        EXPECT_EQ(CoCreateInstance(CLSID_KvSetupSavePDF, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   reinterpret_cast<void**>(&setup)),
                  S_OK);
        EXPECT_TRUE(setup);
    }
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, page));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "KvFilter_REDE.KvSetupSavePDF"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "KvFilter_REDE.KvSetupSavePDF.1"));
    // The shared CLSID parent has to survive although both of the module's classes below it were
    // removed.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
}

} // namespace
