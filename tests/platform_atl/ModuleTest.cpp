// CComModule: registration of the object map's classes and the module's basic state.
#include "AtlObjectsSupport.h"

#include "RegistrySupport.h"

#include <cctype>

namespace {

class ModuleRegistrationTest : public KvModuleTest {
protected:
    kvtest::ScratchRegistry registry_;
};

struct RegistrationCase {
    const char* what;
    bool registering;
    const char* failing; // the registration that fails, or ""
    const CLSID* only;   // the class asked for, or null for all
    HRESULT result;
    std::vector<std::string> calls;
};

void PrintTo(const RegistrationCase& c, std::ostream* os) {
    *os << c.what;
}

std::string CaseName(const ::testing::TestParamInfo<RegistrationCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != 0; ++p)
        name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

class ModuleRegistrationOrderTest : public ModuleRegistrationTest,
                                    public ::testing::WithParamInterface<RegistrationCase> {};

} // namespace

TEST_P(ModuleRegistrationOrderTest, RunsTheMapInOrderAndStopsAtTheFirstFailure) {
    const RegistrationCase& c = GetParam();
    g_counters.failingRegistration = c.failing;
    g_counters.registrationFailure = E_ACCESSDENIED;
    // Without the type library, so that the classes' results are what comes back.
    HRESULT hr =
        c.registering ? _Module.RegisterServer(FALSE, c.only) : _Module.UnregisterServer(FALSE, c.only);
    EXPECT_EQ(hr, c.result) << c.what;
    EXPECT_EQ(g_counters.registrations, c.calls) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleRegistrationOrderTest,
    ::testing::Values(
        RegistrationCase{"register all", true, "", nullptr, S_OK, {"Object+", "Solo+"}},
        RegistrationCase{"first fails", true, "Object+", nullptr, E_ACCESSDENIED, {"Object+"}},
        RegistrationCase{"second fails", true, "Solo+", nullptr, E_ACCESSDENIED, {"Object+", "Solo+"}},
        RegistrationCase{"one class", true, "", &CLSID_KvTestSolo, S_OK, {"Solo+"}},
        RegistrationCase{"a class not in the map", true, "", &CLSID_KvTestNotInMap, S_OK, {}},
        RegistrationCase{"unregister all", false, "", nullptr, S_OK, {"Object-", "Solo-"}},
        RegistrationCase{"unregister, first fails", false, "Object-", nullptr, E_ACCESSDENIED, {"Object-"}},
        RegistrationCase{"unregister one class", false, "", &CLSID_KvTestObject, S_OK, {"Object-"}}),
    CaseName);

TEST_F(ModuleRegistrationTest, TypeLibraryComesAfterTheClassesAndOnlyWhenTheySucceed) {
    // The test program has no type library: asking for it fails after both classes registered.
    HRESULT hr = _Module.RegisterServer(TRUE);
    EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(g_counters.registrations, (std::vector<std::string>{"Object+", "Solo+"}));

    g_counters.registrations.clear();
    g_counters.failingRegistration = "Object+";
    g_counters.registrationFailure = SELFREG_E_CLASS;
    EXPECT_EQ(_Module.RegisterServer(TRUE), SELFREG_E_CLASS) << "the type library is not tried";

    g_counters.registrations.clear();
    EXPECT_TRUE(FAILED(_Module.UnregisterServer(TRUE)));
    EXPECT_EQ(g_counters.registrations, (std::vector<std::string>{"Object-", "Solo-"}));
}

TEST_F(ModuleRegistrationTest, UpdateRegistryFromResourceSuppliesTheModulePath) {
    char16_t buffer[4096];
    DWORD n = GetModuleFileNameW(KvThisModule(), buffer, 4096);
    ASSERT_GT(n, 0u);
    const std::string path = kvtest::Narrow(std::u16string(buffer, n));
    const std::string before = kvtest::DumpRegistry();

    ASSERT_EQ(_Module.UpdateRegistryFromResource("NAMED", TRUE), S_OK);
    EXPECT_EQ(kvtest::StringValue(HKEY_CURRENT_USER, u"Software\\KvAtl Named", nullptr), path);
    ASSERT_EQ(_Module.UpdateRegistryFromResource("named", FALSE), S_OK)
        << "names are found regardless of case";
    EXPECT_EQ(kvtest::DumpRegistry(), before);

    ASSERT_EQ(_Module.UpdateRegistryFromResource(MAKEINTRESOURCEA(103), TRUE), S_OK);
    EXPECT_EQ(kvtest::StringValue(HKEY_CURRENT_USER, u"Software\\KvAtl Named", nullptr), path);
    ASSERT_EQ(_Module.UpdateRegistryFromResource(103, FALSE), S_OK);
    EXPECT_EQ(kvtest::DumpRegistry(), before);

    EXPECT_TRUE(FAILED(_Module.UpdateRegistryFromResource(999, TRUE)));
    EXPECT_TRUE(FAILED(_Module.UpdateRegistryFromResource("MISSING", TRUE)));
    EXPECT_EQ(kvtest::DumpRegistry(), before);
}

TEST(ModuleStateTest, InitKeepsTheInstancesAndTheLibrary) {
    static const GUID libid = {0x11, 0x22, 0x33, {0, 1, 2, 3, 4, 5, 6, 7}};
    ATL::CComModule module;
    EXPECT_EQ(module.GetLockCount(), 0);
    ASSERT_EQ(module.Init(KvTestObjectMap(), KvThisModule(), &libid), S_OK);
    EXPECT_EQ(module.GetModuleInstance(), KvThisModule());
    EXPECT_EQ(module.GetResourceInstance(), KvThisModule());
    EXPECT_EQ(module.GetTypeLibInstance(), KvThisModule());
    EXPECT_EQ(module.m_plibid, &libid);
    EXPECT_EQ(module.Lock(), 1);
    EXPECT_EQ(module.Lock(), 2);
    EXPECT_EQ(module.Unlock(), 1);
    EXPECT_EQ(module.GetLockCount(), 1);
    module.Unlock();
    module.Term();
}

TEST(ModuleStateTest, AModuleWithoutAnObjectMapHasNoClasses) {
    ATL::CComModule module;
    void* out = &module;
    EXPECT_EQ(module.GetClassObject(CLSID_KvTestObject, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(module.RegisterServer(FALSE), S_OK);
    module.Term();
}
