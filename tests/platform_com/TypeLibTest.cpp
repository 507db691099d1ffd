// Type-library registration from a widl-built library (kvcomtest.idl): the keys written and
// removed, shared keys left to their other users, and damaged images refused.
#include "ComSupport.h"
#include "kvcomtest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using kvtest::GuidText;
using kvtest::HkcrKeyExists;
using kvtest::ReadHkcr;

std::vector<uint8_t> LoadImage() {
    std::ifstream in(KVCOM_TEST_TLB, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::u16string kLibKey = u"TypeLib\\" + GuidText(LIBID_KVCOMTESTLib);
const std::u16string kVersionKey = kLibKey + u"\\1.2";
const std::u16string kDualKey = u"Interface\\" + GuidText(IID_IKvTestDual);
const std::u16string kEventsKey = u"Interface\\" + GuidText(DIID_DKvTestEvents);
const std::u16string kCalcKey = u"Interface\\" + GuidText(IID_IKvTestCalc);

class TypeLib : public testing::Test {
protected:
    void SetUp() override {
        image_ = LoadImage();
        ASSERT_GT(image_.size(), 0x54u);
    }
    void TearDown() override {
        kvtest::DeleteHkcrTree(kLibKey);
        kvtest::DeleteHkcrTree(kDualKey);
        kvtest::DeleteHkcrTree(kEventsKey);
    }
    std::vector<uint8_t> image_;
};

TEST_F(TypeLib, RegistersTheLibraryAndItsAutomationInterfaces) {
    ASSERT_EQ(KvRegisterTypeLibImage(image_.data(), image_.size(), u"/opt/kv/kvcomtest.so", u"/opt/kv"),
              S_OK);
    EXPECT_EQ(ReadHkcr(kVersionKey), "KvComTest 1.2 Type Library");
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\FLAGS"), "0");
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\HELPDIR"), "/opt/kv");
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\409\\win64"), "/opt/kv/kvcomtest.so");

    // Dual and dispatch interfaces get the automation marshallers; custom ones are not written.
    EXPECT_EQ(ReadHkcr(kDualKey), "IKvTestDual");
    EXPECT_EQ(ReadHkcr(kDualKey + u"\\ProxyStubClsid"), "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(ReadHkcr(kDualKey + u"\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(ReadHkcr(kDualKey + u"\\TypeLib"), kvtest::N(GuidText(LIBID_KVCOMTESTLib)));
    EXPECT_EQ(ReadHkcr(kDualKey + u"\\TypeLib", u"Version"), "1.2");
    EXPECT_EQ(ReadHkcr(kEventsKey), "DKvTestEvents");
    EXPECT_EQ(ReadHkcr(kEventsKey + u"\\ProxyStubClsid32"), "{00020420-0000-0000-C000-000000000046}");
    EXPECT_FALSE(HkcrKeyExists(kCalcKey));
    EXPECT_FALSE(HkcrKeyExists(u"Interface\\" + GuidText(IID_IDispatch)));

    ASSERT_EQ(KvUnRegisterTypeLibImage(image_.data(), image_.size()), S_OK);
    EXPECT_FALSE(HkcrKeyExists(kLibKey));
    EXPECT_FALSE(HkcrKeyExists(kDualKey));
    EXPECT_FALSE(HkcrKeyExists(kEventsKey));
    EXPECT_TRUE(HkcrKeyExists(u"Interface")); // only the library's own keys go
    EXPECT_EQ(KvUnRegisterTypeLibImage(image_.data(), image_.size()), TYPE_E_REGISTRYACCESS);
}

TEST_F(TypeLib, UnregisterLeavesWhatOthersStillUse) {
    // The same library in a second locale (the locale word of the image patched).
    std::vector<uint8_t> german = image_;
    german[0x0C] = 0x07;
    ASSERT_EQ(KvRegisterTypeLibImage(image_.data(), image_.size(), u"/a/en.so", nullptr), S_OK);
    ASSERT_EQ(KvRegisterTypeLibImage(german.data(), german.size(), u"/a/de.so", nullptr), S_OK);
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\407\\win64"), "/a/de.so");
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\HELPDIR"), "");

    // Another library has taken over the dual interface since.
    kvtest::WriteHkcr(kDualKey + u"\\TypeLib", nullptr, u"{11111111-2222-3333-4444-555555555555}");

    ASSERT_EQ(UnRegisterTypeLib(LIBID_KVCOMTESTLib, 1, 2, 0x409, SYS_WIN64), S_OK);
    EXPECT_FALSE(HkcrKeyExists(kVersionKey + u"\\409"));
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\407\\win64"), "/a/de.so");
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\FLAGS"), "0");
    EXPECT_TRUE(HkcrKeyExists(kDualKey));

    ASSERT_EQ(KvUnRegisterTypeLibImage(german.data(), german.size()), S_OK);
    EXPECT_FALSE(HkcrKeyExists(kLibKey));
    EXPECT_TRUE(HkcrKeyExists(kDualKey)); // still the other library's
    EXPECT_FALSE(HkcrKeyExists(kEventsKey));
    EXPECT_EQ(UnRegisterTypeLib(LIBID_KVCOMTESTLib, 1, 2, 0x409, SYS_WIN64), TYPE_E_REGISTRYACCESS);
}

TEST_F(TypeLib, RegistersFromTheModuleResource) {
    const std::u16string module = kvtest::W(KVCOM_TEST_SERVER);
    const std::string folder =
        std::string(KVCOM_TEST_SERVER).substr(0, std::string(KVCOM_TEST_SERVER).rfind('/'));
    ASSERT_EQ(KvRegisterTypeLibFromModule(module.c_str()), S_OK);
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\409\\win64"), KVCOM_TEST_SERVER);
    EXPECT_EQ(ReadHkcr(kVersionKey + u"\\HELPDIR"), folder);
    EXPECT_EQ(ReadHkcr(kDualKey), "IKvTestDual");
    // Reading the resource does not run the module.
    EXPECT_EQ(GetModuleHandleW(module.c_str()), nullptr);

    // Windows' form: the interfaces come from the library file that the entry names.
    ASSERT_EQ(UnRegisterTypeLib(LIBID_KVCOMTESTLib, 1, 2, 0x409, SYS_WIN64), S_OK);
    EXPECT_FALSE(HkcrKeyExists(kLibKey));
    EXPECT_FALSE(HkcrKeyExists(kDualKey));

    ASSERT_EQ(KvRegisterTypeLibFromModule(module.c_str()), S_OK);
    ASSERT_EQ(KvUnRegisterTypeLibFromModule(module.c_str()), S_OK);
    EXPECT_FALSE(HkcrKeyExists(kLibKey));
    EXPECT_FALSE(HkcrKeyExists(kEventsKey));

    const std::u16string missing = kvtest::W(kvtest::ScratchFolder() + "/none.so");
    EXPECT_EQ(KvRegisterTypeLibFromModule(missing.c_str()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(KvUnRegisterTypeLibFromModule(missing.c_str()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(KvRegisterTypeLibFromModule(nullptr), TYPE_E_CANTLOADLIBRARY);
}

TEST_F(TypeLib, DamagedImagesAreRefused) {
    EXPECT_EQ(KvRegisterTypeLibImage(nullptr, 100, u"/x.so", nullptr), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(KvRegisterTypeLibImage(image_.data(), image_.size(), nullptr, nullptr), E_INVALIDARG);
    std::vector<uint8_t> wrong = image_;
    wrong[0] = 'X';
    EXPECT_EQ(KvRegisterTypeLibImage(wrong.data(), wrong.size(), u"/x.so", nullptr), TYPE_E_CANTLOADLIBRARY);
    // Every truncation parses or is refused; none reads outside the image (the sanitizer build
    // checks). Unregistering only parses and looks up keys, so nothing is written.
    for (size_t n = 0; n < image_.size(); ++n) {
        std::vector<uint8_t> cut(image_.begin(), image_.begin() + long(n));
        const HRESULT hr = KvUnRegisterTypeLibImage(cut.data(), cut.size());
        EXPECT_TRUE(hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_REGISTRYACCESS) << n;
        if (n < 0x54) {
            EXPECT_EQ(hr, TYPE_E_CANTLOADLIBRARY) << n;
        }
    }
    // Damaged words anywhere: offsets and lengths pointing anywhere.
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = image_;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            const size_t at = (seed >> 8) % bad.size();
            seed = seed * 1103515245u + 12345u;
            bad[at] = static_cast<uint8_t>(seed >> 16);
        }
        const HRESULT hr = KvUnRegisterTypeLibImage(bad.data(), bad.size());
        EXPECT_TRUE(hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_REGISTRYACCESS) << round;
    }
}

} // namespace
