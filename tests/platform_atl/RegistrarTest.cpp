// The registrar: registry scripts registered and unregistered against a store of their own.
#include <atlbase.h>

#include <cctype>
#include <string>

#include "RegistrySupport.h"

using kvtest::DumpRegistry;
using kvtest::DwordValue;
using kvtest::KeyExists;
using kvtest::SetStringValue;
using kvtest::StringValue;

namespace {

class RegistrarTest : public kvtest::RegistryTest {};

// A script with every construct the registrar knows, in the shapes the module's scripts use.
const char16_t kFullScript[] = uR"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Test Class'
        {
            ProgID = s 'Test.Class.1'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
    'Test.Class.1' = s 'Test Class'
    {
        CLSID = s '{11111111-2222-3333-4444-555555555555}'
    }
}
HKEY_LOCAL_MACHINE
{
    Software
    {
        'Kv Test' = s 'It''s 100%% sure'
        {
            ForceRemove Filter
            {
                val Version = s '%VERSION%'
                val Count = d 18
                val Mask = d 0x13F
                val Max = d 4294967295
            }
            Plain
            {
                val Empty = s ''
            }
        }
    }
}
HKCU
{
    NoRemove Environment
    {
        val KvTest = s 'x'
    }
}
)";

// What another program had registered before: it must survive the script's unregistration.
void SeedForeignEntries() {
    SetStringValue(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-0000-0000-0000-000000000000}\\InprocServer32",
                   nullptr, u"/usr/lib/other.so");
    SetStringValue(HKEY_LOCAL_MACHINE, u"Software\\Other", u"Setting", u"1");
}

} // namespace

TEST_F(RegistrarTest, RegisterWritesEveryConstruct) {
    // Replacement names compare without regard to case.
    const ATL::_ATL_REGMAP_ENTRY map[] = {{u"module", u"/opt/kv/lib.so"}, {u"Version", u"14.0.0.93"}, {}};
    ASSERT_EQ(KvRunRegistryScript(kFullScript, true, map + 1), DISP_E_EXCEPTION)
        << "MODULE is not in the map";
    EXPECT_EQ(DumpRegistry(), "");
    ASSERT_EQ(KvRunRegistryScript(kFullScript, true, map), S_OK);

    const char16_t* clsidKey = u"CLSID\\{11111111-2222-3333-4444-555555555555}";
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, clsidKey, nullptr), "Test Class");
    EXPECT_EQ(
        StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\ProgID", nullptr),
        "Test.Class.1");
    const char16_t* inproc = u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32";
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, inproc, nullptr), "/opt/kv/lib.so");
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, inproc, u"ThreadingModel"), "Apartment");
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"Test.Class.1\\CLSID", nullptr),
              "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, u"Software\\Kv Test", nullptr), "It's 100% sure");
    const char16_t* filter = u"Software\\Kv Test\\Filter";
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, filter, u"Version"), "14.0.0.93");
    EXPECT_EQ(DwordValue(HKEY_LOCAL_MACHINE, filter, u"Count"), 18);
    EXPECT_EQ(DwordValue(HKEY_LOCAL_MACHINE, filter, u"Mask"), 0x13F);
    EXPECT_EQ(DwordValue(HKEY_LOCAL_MACHINE, filter, u"Max"), 4294967295LL);
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, u"Software\\Kv Test\\Plain", u"Empty"), "");
    EXPECT_EQ(StringValue(HKEY_CURRENT_USER, u"Environment", u"KvTest"), "x");
}

TEST_F(RegistrarTest, UnregisterLeavesWhatWasThereBeforePlusNoRemoveKeys) {
    SeedForeignEntries();
    SetStringValue(HKEY_CLASSES_ROOT, u"CLSID", nullptr, u"class identifiers");
    const std::string before = DumpRegistry();

    const ATL::_ATL_REGMAP_ENTRY map[] = {{u"MODULE", u"/opt/kv/lib.so"}, {u"VERSION", u"1.2.3.4"}, {}};
    ASSERT_EQ(KvRunRegistryScript(kFullScript, true, map), S_OK);
    // Registering twice changes nothing more.
    ASSERT_EQ(KvRunRegistryScript(kFullScript, true, map), S_OK);
    ASSERT_NE(DumpRegistry(), before);
    ASSERT_EQ(KvRunRegistryScript(kFullScript, false, map), S_OK);

    // Unregistering what is no longer there succeeds and changes nothing.
    const std::string after = DumpRegistry();
    ASSERT_EQ(KvRunRegistryScript(kFullScript, false, map), S_OK);
    EXPECT_EQ(DumpRegistry(), after);

    // HKCU\Environment did not exist before; as a NoRemove key it stays, emptied of the script's
    // value. Without it everything is as it was.
    EXPECT_NE(after.find("HKCU\\Environment\n"), std::string::npos);
    EXPECT_EQ(after.find("HKCU\\Environment\\"), std::string::npos);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Environment"), ERROR_SUCCESS);
    EXPECT_EQ(DumpRegistry(), before);
}

TEST_F(RegistrarTest, UnregisterKeepsKeysThatHoldOtherSubkeys) {
    const ATL::_ATL_REGMAP_ENTRY map[] = {{u"MODULE", u"/m.so"}, {u"VERSION", u"1"}, {}};
    ASSERT_EQ(KvRunRegistryScript(kFullScript, true, map), S_OK);
    // Others add their own keys below the script's keys after registration.
    SetStringValue(HKEY_LOCAL_MACHINE, u"Software\\Kv Test\\Plain\\Foreign", nullptr, u"theirs");
    SetStringValue(HKEY_LOCAL_MACHINE, u"Software\\Kv Test\\Filter\\Foreign", nullptr, u"theirs");
    ASSERT_EQ(KvRunRegistryScript(kFullScript, false, map), S_OK);

    // Plain holds Foreign, so Plain and its parents stay; the script's value in Plain goes.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Kv Test\\Plain\\Foreign"));
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, u"Software\\Kv Test\\Plain", u"Empty"), "<missing>");
    // A ForceRemove key goes with everything in it.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Kv Test\\Filter"));
    // Keys without others' subkeys go, NoRemove keys stay.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Test.Class.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
}

TEST_F(RegistrarTest, ForceRemoveRecreatesTheKeyOnRegister) {
    // A stale registration with a subkey and a value that the script does not write.
    SetStringValue(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale\\Deeper",
                   nullptr, u"old");
    SetStringValue(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}", u"OldValue", u"old");
    const ATL::_ATL_REGMAP_ENTRY map[] = {{u"MODULE", u"/m.so"}, {u"VERSION", u"1"}, {}};
    ASSERT_EQ(KvRunRegistryScript(kFullScript, true, map), S_OK);

    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale"));
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}", u"OldValue"),
              "<missing>");
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}", nullptr),
              "Test Class");
}

TEST_F(RegistrarTest, ForceRemoveNeverDeletesSharedTopLevelKeys) {
    // "ForceRemove CLSID" would wipe every class of the system: such keys are only written into.
    SeedForeignEntries();
    ASSERT_EQ(KvRunRegistryScript(u"HKCR { ForceRemove CLSID { Mine = s 'x' } }", true, nullptr), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-0000-0000-0000-000000000000}"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\Mine"));
    ASSERT_EQ(KvRunRegistryScript(u"HKCR { ForceRemove CLSID { Mine = s 'x' } }", false, nullptr), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\Mine"));
}

TEST_F(RegistrarTest, DeleteRemovesAKeyOnRegisterOnly) {
    SetStringValue(HKEY_CURRENT_USER, u"Software\\Obsolete\\Sub", u"v", u"1");
    const char16_t* script = u"HKCU { NoRemove Software { Delete Obsolete { Never = s 'made' } Kept } }";
    ASSERT_EQ(KvRunRegistryScript(script, true, nullptr), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Obsolete"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Kept"));
    // Deleting what is not there is no failure.
    ASSERT_EQ(KvRunRegistryScript(script, true, nullptr), S_OK);

    SetStringValue(HKEY_CURRENT_USER, u"Software\\Obsolete", nullptr, u"back");
    ASSERT_EQ(KvRunRegistryScript(script, false, nullptr), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Obsolete"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Kept"));
}

TEST_F(RegistrarTest, KeywordsAreCaseInsensitiveAndQuotedNamesAreNames) {
    const char16_t* script =
        u"hkey_classes_root { noremove 'NoRemove' { VAL 'val' = S 'v' 'ForceRemove' = s 'f' } "
        u"FORCEREMOVE Gone { val Count = D 0X10 } }";
    ASSERT_EQ(KvRunRegistryScript(script, true, nullptr), S_OK);
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"NoRemove", u"val"), "v");
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"NoRemove\\ForceRemove", nullptr), "f");
    EXPECT_EQ(DwordValue(HKEY_CLASSES_ROOT, u"Gone", u"Count"), 16);
    ASSERT_EQ(KvRunRegistryScript(script, false, nullptr), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"NoRemove"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"NoRemove\\ForceRemove"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Gone"));
}

TEST_F(RegistrarTest, AnEmptyScriptDoesNothing) {
    EXPECT_EQ(KvRunRegistryScript(u"", true, nullptr), S_OK);
    EXPECT_EQ(KvRunRegistryScript(u" \r\n\t", false, nullptr), S_OK);
    EXPECT_EQ(KvRunRegistryScript(nullptr, true, nullptr), E_INVALIDARG);
    EXPECT_EQ(DumpRegistry(), "");
}

struct BadScript {
    const char* what;
    const char16_t* tail;
};

void PrintTo(const BadScript& b, std::ostream* os) {
    *os << b.what;
}

std::string CaseName(const ::testing::TestParamInfo<BadScript>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != 0; ++p)
        name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    return name;
}

class RegistrarSyntaxTest : public kvtest::RegistryTest, public ::testing::WithParamInterface<BadScript> {};

// Each bad script follows a valid part: the whole script fails and nothing at all is written.
TEST_P(RegistrarSyntaxTest, FailsAndLeavesTheRegistryUnchanged) {
    SeedForeignEntries();
    const std::string before = DumpRegistry();
    std::u16string script = u"HKCR { Valid = s 'x' { val V = d 1 } }\n";
    script += GetParam().tail;
    const ATL::_ATL_REGMAP_ENTRY map[] = {{u"KNOWN", u"k"}, {}};
    EXPECT_EQ(KvRunRegistryScript(script.c_str(), true, map), DISP_E_EXCEPTION) << GetParam().what;
    EXPECT_EQ(KvRunRegistryScript(script.c_str(), false, map), DISP_E_EXCEPTION) << GetParam().what;
    EXPECT_EQ(DumpRegistry(), before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RegistrarSyntaxTest,
    ::testing::Values(
        BadScript{"block not closed", u"HKLM { Foo { Bar }"}, BadScript{"root not closed", u"HKLM { Foo"},
        BadScript{"unknown root", u"HKEY_USERS { Foo }"}, BadScript{"quoted root", u"'HKCR' { Foo }"},
        BadScript{"root without block", u"HKCR Foo"}, BadScript{"unterminated quote", u"HKCR { 'Foo }"},
        BadScript{"value missing", u"HKCR { Foo = }"}, BadScript{"string missing", u"HKCR { Foo = s }"},
        BadScript{"unsupported type", u"HKCR { Foo = b '00' }"},
        BadScript{"dword not a number", u"HKCR { Foo = d 12x }"},
        BadScript{"dword hex without digits", u"HKCR { Foo = d 0x }"},
        BadScript{"dword too large", u"HKCR { Foo = d 4294967296 }"},
        BadScript{"dword negative", u"HKCR { Foo = d -1 }"},
        BadScript{"val without name", u"HKCR { Foo { val = s 'x' } }"},
        BadScript{"val without type", u"HKCR { Foo { val X = 'x' } }"},
        BadScript{"empty key name", u"HKCR { '' = s 'x' }"},
        BadScript{"flag without name", u"HKCR { NoRemove }"}, BadScript{"stray equals", u"HKCR { = s 'x' }"},
        BadScript{"unknown replacement", u"HKCR { '%UNKNOWN%' }"},
        BadScript{"replacement not closed", u"HKCR { '%KNOWN' }"}, BadScript{"extra closing brace", u"}"}),
    CaseName);

TEST_F(RegistrarTest, PercentSignsAndReplacementsInNames) {
    const ATL::_ATL_REGMAP_ENTRY map[] = {{u"NAME", u"Expanded"}, {u"EMPTY", u""}, {}};
    ASSERT_EQ(KvRunRegistryScript(u"HKCR { '%NAME%%%' = s '50%%%EMPTY%' }", true, map), S_OK);
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, u"Expanded%", nullptr), "50%");
}
