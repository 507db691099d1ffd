// GUID text forms and task memory.
#include "ComSupport.h"

#include <ocidl.h>

#include <gtest/gtest.h>

namespace {

const GUID kSample = {0x49FD890D, 0x4EF2, 0x433B, {0x8D, 0x7F, 0x65, 0xDB, 0x2A, 0x24, 0x40, 0xDB}};

TEST(Guid, StringFromGuid2WritesTheBracedUpperCaseForm) {
    OLECHAR text[CHARS_IN_GUID];
    ASSERT_EQ(StringFromGUID2(kSample, text, CHARS_IN_GUID), CHARS_IN_GUID);
    EXPECT_EQ(std::u16string(text), u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}");
    OLECHAR small[CHARS_IN_GUID - 1];
    EXPECT_EQ(StringFromGUID2(kSample, small, CHARS_IN_GUID - 1), 0);
    EXPECT_EQ(StringFromGUID2(kSample, nullptr, CHARS_IN_GUID), 0);
}

TEST(Guid, StringFromClsidUsesTaskMemory) {
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}");
    CoTaskMemFree(text);
    EXPECT_EQ(StringFromCLSID(kSample, nullptr), E_INVALIDARG);
}

TEST(Guid, ClsidFromStringAcceptsEitherCase) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(u"{49fd890d-4ef2-433b-8d7f-65db2a2440db}", &clsid), S_OK);
    EXPECT_EQ(clsid, kSample);
    ASSERT_EQ(CLSIDFromString(u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}", &clsid), S_OK);
    EXPECT_EQ(clsid, kSample);
    ASSERT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_NULL);
    EXPECT_EQ(CLSIDFromString(u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}", nullptr), E_INVALIDARG);
}

TEST(Guid, ClsidFromStringRejectsMalformedTexts) {
    const char16_t* bad[] = {
        u"{49FD890D-4EF2-433B-8D7F-65DB2A2440D}",   // one digit short
        u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DBB}", // one digit long
        u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB",   // no closing brace
        u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}x", // trailing text
        u"{49FD890D+4EF2-433B-8D7F-65DB2A2440DB}",  // wrong separator
        u"{49FD890G-4EF2-433B-8D7F-65DB2A2440DB}",  // not a hex digit
        u"{}",
        u"{",
    };
    for (const char16_t* text : bad) {
        CLSID clsid = kSample;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING) << kvtest::N(text);
        EXPECT_EQ(clsid, CLSID_NULL) << kvtest::N(text);
    }
    IID iid;
    EXPECT_EQ(IIDFromString(u"{49FD890D}", &iid), E_INVALIDARG);
    EXPECT_EQ(IIDFromString(u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}", &iid), S_OK);
    EXPECT_EQ(iid, kSample);
}

TEST(Guid, UuidofAndIidNameTheSameIdentifier) {
    EXPECT_EQ(__uuidof(IStream), IID_IStream);
    EXPECT_EQ(__uuidof(IDispatch), IID_IDispatch);
    EXPECT_EQ(__uuidof(IEnumVARIANT), IID_IEnumVARIANT);
    EXPECT_EQ(kvtest::GuidText(__uuidof(ISupportErrorInfo)), u"{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    EXPECT_EQ(kvtest::GuidText(__uuidof(ISpecifyPropertyPages)), u"{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    EXPECT_EQ(kvtest::GuidText(IID_ISequentialStream), u"{0C733A30-2A1C-11CE-ADE5-00AA0044773A}");
}

TEST(TaskMemory, AllocReallocFree) {
    void* p = CoTaskMemAlloc(0);
    EXPECT_NE(p, nullptr); // a distinct block even for no bytes
    p = CoTaskMemRealloc(p, 64);
    ASSERT_NE(p, nullptr);
    static_cast<char*>(p)[63] = 'x';
    EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr); // frees
    void* q = CoTaskMemRealloc(nullptr, 16);    // allocates
    ASSERT_NE(q, nullptr);
    CoTaskMemFree(q);
    CoTaskMemFree(nullptr);
}

} // namespace
