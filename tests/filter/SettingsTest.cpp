// The filter's settings: how the eight settings are bound, the settings interface that hands
// them out and takes them back as a host attribute object (with its type checks), the property
// page list, and the "PDFLargeFormat" setting beside the host option of the same name.
#include "FilterTestSupport.h"
#include "HostClasses.h"
#include "VariantValues.h"

#include <ocidl.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ATL's classic headers refer to one global module object by this exact name, so it must be
// defined once in the program and must not be renamed.
CComModule _Module;

namespace {

using namespace filtertest;

// Used both to look the class up and to delete its registry key, so the two must keep naming the
// same entry. It is declared as char16_t and cast where the Windows API wants its own character
// type.
const char16_t kAttributeProgID[] = u"VelEngine.KvAttribute";

// The settings in name order, the order in which the filter's map visits them.
const char* const kNames[] = {"PDFDrawMode", "PDFLargeFormat",         "PDFLayers",
                              "PDFMarkups",  "PDFMonoCompression",     "PDFRasterResolution",
                              "PDFStandard", "PDFTrueColorCompression"};

using testsupport::Attributes;
using testsupport::Contents;
using testsupport::Typed;
using testsupport::Wide;

CComVariant Text(const char16_t* s) {
    CComVariant v(s);
    return v;
}

// A filter whose map also binds a string setting, a setting of a kind outside 0 to 7 and a
// binding whose member does not fit its kind; it counts how often the map is bound.
class WiderFilter : public CKvFilterSavePDF {
public:
    CComBSTR Label;
    int32_t Odd = 5;
    // Counts calls and not bindings added, so a second run shows even though insert_or_assign
    // would leave the map at the same size.
    int initCalls = 0;
    void InitSettingsMap() override {
        ++initCalls;
        // The base binds the eight regular settings first, and the three below bring the map to
        // eleven entries.
        CKvFilterSavePDF::InitSettingsMap();
        // CComBSTR overloads the address operator to give a BSTR*, so std::addressof is needed to
        // reach the object itself.
        SettingsMap.insert_or_assign("Label", SettingBinding(SETTING_EDIT_STRING, std::addressof(Label)));
        SettingsMap.insert_or_assign("Odd", SettingBinding(static_cast<SettingKind>(9), &Odd));
        // A string kind is paired with the address of a number. It shares the member Odd with the
        // entry above, so one look at Odd tells whether either of them was written.
        SettingsMap.insert_or_assign("Misfit", SettingBinding(SETTING_STRING, &Odd));
    }
};

// An attribute collection that can report a count of its own choosing, fail its count, or
// hand out an enumerator without IEnumVARIANT.
class SteeredAttributes : public FakeAttributes {
public:
    std::optional<LONG> reportedCount; // none: the number of values
    bool failCount = false;
    bool plainEnumerator = false;
    bool endless = false; // the names enumerate "PDFStandard" without end
    int64_t nextCalls = 0;
    HRESULT STDMETHODCALLTYPE GetAttributeCount(LONG* count) override {
        if (failCount) {
            return E_FAIL;
        }
        *count = reportedCount ? *reportedCount : static_cast<LONG>(values.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEnumerator(IUnknown** enumerator) override {
        if (plainEnumerator) {
            *enumerator = new PlainObject();
            return S_OK;
        }
        if (endless) {
            *enumerator = FakeEnum::Endless(CComVariant(u"PDFStandard"), &nextCalls);
            return S_OK;
        }
        return FakeAttributes::GetEnumerator(enumerator);
    }
    // A value read by name; the name is enumerated too.
    void Add(const char16_t* name, const CComVariant& value) {
        items.emplace_back(name);
        values.push_back({name, value});
    }
};

// The filter test with the host's attribute class registered, as the host's set-up leaves it:
// a registry of the test's own, and COM initialised on the test's thread.
class SettingsTest : public FilterTest {
protected:
    testsupport::HostClasses hostClasses;

    void SetUp() override {
        FilterTest::SetUp();
        // A fatal assertion inside a called function only leaves that function. The macro makes
        // SetUp stop too, so the ProgID lookup below does not run on a half-finished set-up.
        ASSERT_NO_FATAL_FAILURE(hostClasses.SetUp(scratch, KV_HOST_MODULE));
        // The attribute class is found by its ProgID, as the filter finds it.
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(kAttributeProgID), &clsid), S_OK);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the host classes were set up with the base
        // fixture's scratch, so they go while the base fixture still stands.
        hostClasses.TearDown();
        FilterTest::TearDown();
    }

    // Without an argument this asks the fixture's own filter. The returned smart pointer lives to
    // the end of the full expression, so a call chained directly onto Setup() is made on a held
    // interface.
    CComQIPtr<IKvSetup> Setup(IUnknown* object = nullptr) {
        return CComQIPtr<IKvSetup>(object != nullptr ? object : filterSave.p);
    }

    // The members of the eight settings, in name order.
    static std::vector<int32_t*> Members(CKvFilterSavePDF* f) {
        // The order must match kNames, because the tests use one index for both. Index 5, for
        // example, is PDFRasterResolution in each list.
        return {&f->PDFDrawMode, &f->PDFLargeFormat,         &f->PDFLayers,
                &f->PDFMarkups,  &f->PDFMonoCompression,     &f->PDFRasterResolution,
                &f->PDFStandard, &f->PDFTrueColorCompression};
    }
    // Copies the numbers out, so the result serves as a snapshot that later changes to the filter
    // do not alter.
    static std::vector<int32_t> Values(CKvFilterSavePDF* f) {
        std::vector<int32_t> v;
        for (int32_t* m : Members(f)) {
            v.push_back(*m);
        }
        return v;
    }
};

// --- the settings map --------------------------------------------------------------------------

TEST_F(SettingsTest, TheMapBindsEachSettingToItsMemberWithItsKind) {
    // Creating the filter leaves the map empty. The GetSettings call below fills it.
    EXPECT_TRUE(filter->SettingsMap.empty()) << "bound on first use";
    CComPtr<IUnknown> out;
    ASSERT_EQ(Setup()->GetSettings(&out), S_OK);

    struct Expected {
        const char* name;
        SettingKind kind;
        int32_t* member;
    };
    const Expected expected[] = {
        {"PDFDrawMode", SETTING_CHECKBOX, &filter->PDFDrawMode},
        {"PDFLargeFormat", SETTING_CHECKBOX, &filter->PDFLargeFormat},
        {"PDFLayers", SETTING_CHECKBOX, &filter->PDFLayers},
        {"PDFMarkups", SETTING_CHECKBOX, &filter->PDFMarkups},
        {"PDFMonoCompression", SETTING_COMBO_INDEX, &filter->PDFMonoCompression},
        {"PDFRasterResolution", SETTING_LONG, &filter->PDFRasterResolution},
        {"PDFStandard", SETTING_COMBO_INDEX, &filter->PDFStandard},
        {"PDFTrueColorCompression", SETTING_LONG, &filter->PDFTrueColorCompression},
    };
    // A fatal check, because the loop below indexes expected by the map's position and would run
    // past the array if the map were larger.
    ASSERT_EQ(filter->SettingsMap.size(), std::size(expected));
    size_t i = 0;
    for (const auto& [name, binding] : filter->SettingsMap) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(name, expected[i].name) << "the map is in byte-wise name order";
        EXPECT_EQ(binding.Kind, expected[i].kind);
        // Addresses are compared and not values, so a binding to another member that happens to
        // hold the same number would fail.
        EXPECT_EQ(binding.Number, expected[i].member);
        EXPECT_EQ(binding.Text, nullptr);
        ++i;
    }
}

TEST_F(SettingsTest, TheMapIsBoundOnceByWhicheverCallComesFirst) {
    // Each order needs a new object, since a map once bound stays bound and would hide which call
    // did it.
    for (bool getFirst : {true, false}) {
        SCOPED_TRACE(getFirst ? "GetSettings first" : "PutSettings first");
        CComPtr<IKvSetup> ref;
        WiderFilter* f = nullptr;
        ASSERT_EQ(testsupport::CreateObject(ref, f), S_OK);
        CComPtr<IUnknown> out;
        if (getFirst) {
            // The result is left unchecked: with the two extra bindings that cannot be handed out,
            // this call ends in E_FAIL although the map is bound.
            ref->GetSettings(&out);
        } else {
            // A null object gives S_FALSE, yet the map must be bound by this call all the same.
            EXPECT_EQ(ref->PutSettings(nullptr), S_FALSE);
        }
        EXPECT_EQ(f->initCalls, 1);
        EXPECT_EQ(f->SettingsMap.size(), 11u);
        // CComPtr's address operator asserts in debug builds that the pointer is empty, and a
        // pointer overwritten while set would leak its object. It is therefore released before
        // being used as an output again.
        out.Release();
        ref->GetSettings(&out);
        ref->PutSettings(Attributes({{"PDFStandard", Int(2)}}));
        EXPECT_EQ(f->initCalls, 1);
    }
}

TEST_F(SettingsTest, InitSettingsMapFollowsGetPagesInThePagesPartsTable) {
    // The ISpecifyPropertyPages part's table: the three of IUnknown, GetPages, then the
    // settings base's own InitSettingsMap.
    ISpecifyPropertyPages* pages = filter;
    // The first pointer-sized field of the interface part is the address of its function table.
    // Slots 0 to 2 are QueryInterface, AddRef and Release, slot 3 is GetPages, so InitSettingsMap
    // is expected in slot 4.
    void** table = *reinterpret_cast<void***>(pages);
    typedef void (*InitFn)(ISpecifyPropertyPages*);
    ASSERT_TRUE(filter->SettingsMap.empty());
    // The part's own pointer is passed, not the filter's, because the function in this slot
    // expects the address of this part as its object. The call relies on a calling convention that
    // passes the object as an ordinary first argument.
    reinterpret_cast<InitFn>(table[4])(pages);
    EXPECT_EQ(filter->SettingsMap.size(), 8u);
}

// --- interfaces ----------------------------------------------------------------------------

TEST_F(SettingsTest, TheFilterAnswersTheSettingsAndPagesInterfacesWithOneIdentity) {
    CComPtr<IUnknown> identity;
    ASSERT_EQ(filterSave->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    CComPtr<IKvSetup> setup;
    ASSERT_EQ(filterSave->QueryInterface(IID_IKvSetup, reinterpret_cast<void**>(&setup)), S_OK);
    CComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(setup->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
    // COM compares objects by the pointer they give for IID_IUnknown, so each part must return the
    // very same one. Each part must also lead back to IKvFilterSave, since queries have to work in
    // both directions.
    for (IUnknown* part : {static_cast<IUnknown*>(setup.p), static_cast<IUnknown*>(pages.p)}) {
        CComPtr<IUnknown> same;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)), S_OK);
        EXPECT_EQ(same.p, identity.p);
        CComPtr<IKvFilterSave> back;
        EXPECT_EQ(part->QueryInterface(IID_IKvFilterSave, reinterpret_cast<void**>(&back)), S_OK);
    }
}

TEST_F(SettingsTest, GetPagesNamesTheSetupPageInTaskMemory) {
    CComQIPtr<ISpecifyPropertyPages> pages(filterSave);
    ASSERT_TRUE(pages);
    // Starts with a count that is plainly not the answer, so the checks below show that GetPages
    // wrote the count and the pointer itself.
    CAUUID list = {77, nullptr};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    ASSERT_NE(list.pElems, nullptr);
    EXPECT_TRUE(IsEqualGUID(list.pElems[0], CLSID_KvSetupSavePDF));
    // {C7569023-94B3-4EA8-87EC-9B169CDDDFAC}
    EXPECT_EQ(list.pElems[0].Data1, 0xC7569023u);
    CoTaskMemFree(list.pElems); // the caller owns the list
    // A null list is an error here, whereas GetFilterClsid accepts a null output with S_OK.
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

TEST_F(SettingsTest, GetFilterClsidGivesTheClassIdentifierAsLowerCaseText) {
    CComBSTR text;
    ASSERT_EQ(Setup()->GetFilterClsid(&text), S_OK);
    ASSERT_TRUE(text);
    // The text is taken with its BSTR length, so braces, a trailing character or an upper-case
    // digit would all make the comparison fail.
    EXPECT_EQ(std::u16string(text.m_str, text.Length()), u"49fd890d-4ef2-433b-8d7f-65db2a2440db");
    EXPECT_EQ(Setup()->GetFilterClsid(nullptr), S_OK);
}

// --- GetSettings -----------------------------------------------------------------------------

TEST_F(SettingsTest, GetSettingsHandsOutEveryDefaultInNameOrder) {
    CComPtr<IUnknown> out;
    ASSERT_EQ(Setup()->GetSettings(&out), S_OK);
    ASSERT_TRUE(out);
    struct Expected {
        const char* name;
        VARTYPE vt;
        LONG value;
    };
    // Checkbox settings leave as VT_BOOL, and combo and long settings as VT_I4. A true value must
    // be VARIANT_TRUE, which is -1, although the member behind it holds 1.
    const Expected expected[] = {
        {"PDFDrawMode", VT_BOOL, VARIANT_TRUE},
        {"PDFLargeFormat", VT_BOOL, VARIANT_TRUE},
        {"PDFLayers", VT_BOOL, VARIANT_TRUE},
        {"PDFMarkups", VT_BOOL, VARIANT_FALSE},
        {"PDFMonoCompression", VT_I4, 1},
        {"PDFRasterResolution", VT_I4, 300},
        {"PDFStandard", VT_I4, 0},
        {"PDFTrueColorCompression", VT_I4, 1},
    };
    const std::vector<testsupport::HeldAttribute> held = Contents(out);
    ASSERT_EQ(held.size(), std::size(expected));
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(held[i].name, expected[i].name);
        EXPECT_EQ(held[i].value.vt, expected[i].vt);
        // The type decides which part of the variant is valid: boolVal is only 16 bits wide, so
        // reading lVal for a Boolean would take in bytes that were not set for it.
        EXPECT_EQ(expected[i].vt == VT_BOOL ? held[i].value.boolVal : held[i].value.lVal, expected[i].value);
    }
    // The caller holds the only reference.
    EXPECT_EQ(out.p->AddRef(), 2u);
    EXPECT_EQ(out.p->Release(), 1u);
}

TEST_F(SettingsTest, OnlyExactlyOneInABooleanMemberIsReportedTrue) {
    // The test is for equality with 1, not for non-zero: 2 is reported false, and so is -1, even
    // though -1 is the number behind VARIANT_TRUE. PutSettings works the other way and stores any
    // non-zero value as 1.
    const struct {
        int32_t member;
        VARIANT_BOOL reported;
    } cases[] = {{1, VARIANT_TRUE}, {0, VARIANT_FALSE}, {2, VARIANT_FALSE}, {-1, VARIANT_FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        filter->PDFLayers = c.member;
        filter->PDFMarkups = c.member;
        CComPtr<IUnknown> out;
        ASSERT_EQ(Setup()->GetSettings(&out), S_OK);
        for (const testsupport::HeldAttribute& h : Contents(out)) {
            if (h.name == "PDFLayers" || h.name == "PDFMarkups") {
                EXPECT_EQ(h.value.vt, VT_BOOL);
                EXPECT_EQ(h.value.boolVal, c.reported) << h.name;
            }
        }
    }
}

TEST_F(SettingsTest, IntegerMembersAreHandedOutAsTheyStand) {
    // GetSettings neither checks nor limits integers. A negative resolution and the largest 32-bit
    // number have to come out exactly as they were set.
    filter->PDFStandard = 7;
    filter->PDFRasterResolution = -20;
    filter->PDFTrueColorCompression = 0x7FFFFFFF;
    CComPtr<IUnknown> out;
    ASSERT_EQ(Setup()->GetSettings(&out), S_OK);
    for (const testsupport::HeldAttribute& h : Contents(out)) {
        if (h.name == "PDFStandard") {
            EXPECT_EQ(h.value.lVal, 7);
        } else if (h.name == "PDFRasterResolution") {
            EXPECT_EQ(h.value.lVal, -20);
        } else if (h.name == "PDFTrueColorCompression") {
            EXPECT_EQ(h.value.lVal, 0x7FFFFFFF);
        }
    }
}

TEST_F(SettingsTest, WithoutTheAttributeClassNothingIsHandedOut) {
    // With the ProgID's key gone, the lookup of the attribute class fails with CO_E_CLASSSTRING.
    // The deletion stays within the registry that the fixture set up for the test.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(kAttributeProgID)), ERROR_SUCCESS);
    // The variable holds its own address as a marker that is neither null nor an object. A raw
    // pointer is used because a CComPtr would try to release the marker.
    IUnknown* out = reinterpret_cast<IUnknown*>(&out); // untouched on failure
    EXPECT_EQ(Setup()->GetSettings(&out), CO_E_CLASSSTRING);
    EXPECT_EQ(out, reinterpret_cast<IUnknown*>(&out));
    // The map is filled although the call failed, so the binding is done before the attribute
    // object is created.
    EXPECT_EQ(filter->SettingsMap.size(), 8u);
}

TEST_F(SettingsTest, WithoutCOMNothingIsHandedOut) {
    // Takes back the fixture's initialisation of COM on this thread, so creating the attribute
    // object has to fail.
    CoUninitialize();
    CComPtr<IUnknown> out;
    EXPECT_EQ(Setup()->GetSettings(&out), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(out);
    // Restores the balance for the CoUninitialize that follows in TearDown. S_OK, and not S_FALSE,
    // also shows that COM was not initialised on the thread at this point.
    ASSERT_EQ(CoInitialize(nullptr), S_OK); // for TearDown
}

TEST_F(SettingsTest, GetSettingsWithANullOutputFails) {
    EXPECT_EQ(Setup()->GetSettings(nullptr), E_POINTER);
}

TEST_F(SettingsTest, ABindingThatCannotBeHandedOutFailsTheCallButNotTheObject) {
    CComPtr<IKvSetup> ref;
    WiderFilter* f = nullptr;
    ASSERT_EQ(testsupport::CreateObject(ref, f), S_OK);
    f->Label = u"Plan \x00e9";
    CComPtr<IUnknown> out;
    EXPECT_EQ(ref->GetSettings(&out), E_FAIL);
    // The caller gets an object together with a failure code, so it has to release the output even
    // when the call reports E_FAIL. Here the CComPtr does that.
    ASSERT_TRUE(out) << "handed out all the same";
    std::vector<std::string> names;
    for (const testsupport::HeldAttribute& h : Contents(out)) {
        names.push_back(h.name);
        if (h.name == "Label") {
            ASSERT_EQ(h.value.vt, VT_BSTR);
            EXPECT_EQ(std::u16string(h.value.bstrVal), u"Plan \x00e9");
            // Different addresses for equal text show that the attribute has a string of its own
            // and does not share the one the filter will free.
            EXPECT_NE(h.value.bstrVal, f->Label.m_str) << "a copy";
        }
    }
    // "Misfit" and "Odd" are not put; every other setting is.
    const std::vector<std::string> expected = {"Label",
                                               "PDFDrawMode",
                                               "PDFLargeFormat",
                                               "PDFLayers",
                                               "PDFMarkups",
                                               "PDFMonoCompression",
                                               "PDFRasterResolution",
                                               "PDFStandard",
                                               "PDFTrueColorCompression"};
    // In byte order the map visits Label, Misfit, Odd and then the PDF names. The eight that
    // follow the two failing entries show that the loop goes on after a failure and reports it at
    // the end.
    EXPECT_EQ(names, expected);
}

// --- PutSettings: one attribute at a time ----------------------------------------------------

struct PutCase {
    const char* what;
    const char* name;
    CComVariant value;
    // S_FALSE is the good result in these cases, because an object with one attribute holds fewer
    // than the eight settings. E_FAIL means that the attribute was refused.
    HRESULT result;
    int member;     // index into the members in name order; -1 for none
    int32_t stored; // what that member holds afterwards
};

TEST_F(SettingsTest, PutSettingsTakesTheTypesEachKindAccepts) {
    // Before each case every member holds 40 + its index, so that a change shows.
    const int drawMode = 0, largeFormat = 1, layers = 2, markups = 3, mono = 4, resolution = 5, standard = 6,
              trueColor = 7;
    // The stored column follows the marker 40 + index: PDFLayers has index 2, so a refused value
    // leaves 42. Boolean settings reduce any accepted number to 0 or 1, so -2 gives 1. Integer
    // settings keep the number, with VT_I2 -1 staying -1 and VT_UI1 200 staying 200 and not
    // turning into -56.
    const PutCase cases[] = {
        // Boolean settings: VT_BOOL, VT_I4, VT_I2 and VT_UI1, non-zero as 1.
        {"bool true", "PDFLayers", Bool(VARIANT_TRUE), S_FALSE, layers, 1},
        {"bool false", "PDFLayers", Bool(VARIANT_FALSE), S_FALSE, layers, 0},
        {"bool of 1", "PDFMarkups", Bool(1), S_FALSE, markups, 1},
        {"i4 0", "PDFDrawMode", Int(0), S_FALSE, drawMode, 0},
        {"i4 5", "PDFDrawMode", Int(5), S_FALSE, drawMode, 1},
        {"i4 -2", "PDFLargeFormat", Int(-2), S_FALSE, largeFormat, 1},
        {"i2 0", "PDFLayers", Typed(VT_I2, 0), S_FALSE, layers, 0},
        {"ui1 0", "PDFLayers", Typed(VT_UI1, 0), S_FALSE, layers, 0},
        {"ui1 255", "PDFMarkups", Typed(VT_UI1, 255), S_FALSE, markups, 1},
        {"bool from a string", "PDFLayers", Text(u"1"), E_FAIL, layers, 42},
        {"bool from a double", "PDFLargeFormat", Number(1.0), E_FAIL, largeFormat, 41},
        {"bool from empty", "PDFMarkups", CComVariant(), E_FAIL, markups, 43},
        {"bool from i4 by reference", "PDFLayers", Typed(VT_I4 | VT_BYREF, 0), E_FAIL, layers, 42},
        // Integer settings: VT_I4, VT_I2 (sign-extended), VT_UI1 (zero-extended).
        {"i4 3", "PDFStandard", Int(3), S_FALSE, standard, 3},
        {"i4 most negative", "PDFMonoCompression", Int(INT32_MIN), S_FALSE, mono, INT32_MIN},
        {"i2 -1", "PDFRasterResolution", Typed(VT_I2, -1), S_FALSE, resolution, -1},
        {"i2 -32768", "PDFRasterResolution", Typed(VT_I2, -32768), S_FALSE, resolution, -32768},
        {"ui1 200", "PDFRasterResolution", Typed(VT_UI1, 200), S_FALSE, resolution, 200},
        {"i4 600", "PDFTrueColorCompression", Int(600), S_FALSE, trueColor, 600},
        {"integer from a bool", "PDFStandard", Bool(VARIANT_TRUE), E_FAIL, standard, 46},
        {"integer from a string", "PDFRasterResolution", Text(u"600"), E_FAIL, resolution, 45},
        {"integer from a double", "PDFMonoCompression", Number(2.0), E_FAIL, mono, 44},
        {"integer from ui4", "PDFStandard", Typed(VT_UI4, 1), E_FAIL, standard, 46},
        // Names are compared exactly.
        {"name in lower case", "pdflayers", Int(0), E_FAIL, -1, 0},
        {"name with a blank", "PDFLayers ", Int(0), E_FAIL, -1, 0},
        {"unknown name", "Other", Int(0), E_FAIL, -1, 0},
        {"empty name", "", Int(0), E_FAIL, -1, 0},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled anew for each case, so that no case sees what an earlier one stored.
        std::vector<int32_t*> members = Members(filter);
        for (size_t i = 0; i < members.size(); ++i) {
            *members[i] = 40 + static_cast<int32_t>(i);
        }
        // The test's own collection, which holds any value a host might hand over.
        SteeredAttributes* a = new SteeredAttributes();
        CComPtr<IUnknown> ref;
        // Attach takes over the reference the object was created with and adds none, so the object
        // goes away with ref at the end of each round.
        ref.Attach(static_cast<IKvAttribute*>(a));
        a->Add(Wide(c.name).c_str(), c.value);
        EXPECT_EQ(Setup()->PutSettings(ref), c.result);
        for (size_t i = 0; i < members.size(); ++i) {
            // Every member is checked, not only the one addressed. For "i4 5", index 0 must hold 1
            // and the rest 41 to 47; with a member of -1 no index matches, so all eight must keep
            // their markers.
            const int32_t expected =
                static_cast<int>(i) == c.member ? c.stored : 40 + static_cast<int32_t>(i);
            EXPECT_EQ(*members[i], expected) << kNames[i];
        }
    }
}

TEST_F(SettingsTest, StringSettingsTakeStringsOnly) {
    CComPtr<IKvSetup> ref;
    WiderFilter* f = nullptr;
    ASSERT_EQ(testsupport::CreateObject(ref, f), S_OK);

    const char16_t withNull[] = {u'a', 0, u'b'};
    CComVariant embedded;
    embedded.vt = VT_BSTR;
    // The length is given explicitly because the array has no terminator and holds a null in the
    // middle. A constructor that looks for the terminator would stop after the first letter.
    embedded.bstrVal = SysAllocStringLen(withNull, 3);
    EXPECT_EQ(ref->PutSettings(Attributes({{"Label", embedded}})), S_FALSE);
    ASSERT_EQ(f->Label.Length(), 3u) << "the whole string, embedded null included";
    EXPECT_EQ(std::u16string(f->Label.m_str, 3), std::u16string(withNull, 3));
    // The variant frees its own string at the end of the test, so the filter must hold a separate
    // one.
    EXPECT_NE(f->Label.m_str, embedded.bstrVal) << "a copy";

    // An integer is not converted to text. The call is refused before the member is touched, so
    // the three characters from before remain.
    EXPECT_EQ(ref->PutSettings(Attributes({{"Label", Int(1)}})), E_FAIL);
    EXPECT_EQ(f->Label.Length(), 3u) << "unchanged";

    // A null BSTR is by convention an empty string. It is accepted as a value and replaces the
    // stored text, leaving the member's pointer null.
    CComVariant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    EXPECT_EQ(ref->PutSettings(Attributes({{"Label", nullText}})), S_FALSE);
    EXPECT_EQ(f->Label.m_str, nullptr);
}

TEST_F(SettingsTest, KindsOutsideTheEightAndMisfitBindingsAreRefused) {
    CComPtr<IKvSetup> ref;
    WiderFilter* f = nullptr;
    ASSERT_EQ(testsupport::CreateObject(ref, f), S_OK);
    for (const char* name : {"Odd", "Misfit"}) {
        SCOPED_TRACE(name);
        // A number, a string and a Boolean are each tried, to show that no value type gets past an
        // unknown kind or an unsuitable binding.
        for (const CComVariant& value : {Int(9), Text(u"x"), Bool(VARIANT_TRUE)}) {
            EXPECT_EQ(ref->PutSettings(Attributes({{name, value}})), E_FAIL);
            EXPECT_EQ(f->Odd, 5);
        }
    }
}

// --- PutSettings: whole objects --------------------------------------------------------------

TEST_F(SettingsTest, AllEightSettingsAreTakenWithSOk) {
    CComPtr<IKvAttribute> a = Attributes({{"PDFLayers", Bool(VARIANT_FALSE)},
                                          {"PDFDrawMode", Bool(VARIANT_FALSE)},
                                          {"PDFStandard", Int(2)},
                                          {"PDFMarkups", Bool(VARIANT_TRUE)},
                                          {"PDFLargeFormat", Bool(VARIANT_FALSE)},
                                          {"PDFMonoCompression", Int(3)},
                                          {"PDFRasterResolution", Int(150)},
                                          {"PDFTrueColorCompression", Int(4)}});
    // S_OK needs both conditions: every attribute is accepted, and the count reaches the number of
    // settings.
    EXPECT_EQ(Setup()->PutSettings(a), S_OK);
    // The attributes were put in a mixed order, while Values reads in name order: draw mode 0,
    // large format 0, layers 0, markups 1, mono compression 3, resolution 150, standard 2 and true
    // colour 4.
    EXPECT_EQ(Values(filter), (std::vector<int32_t>{0, 0, 0, 1, 3, 150, 2, 4}));
}

TEST_F(SettingsTest, AnExtraAttributeFailsTheCallAfterEveryOtherIsTaken) {
    CComPtr<IKvAttribute> a = Attributes({{"Other", Int(1)},
                                          {"PDFLayers", Bool(VARIANT_FALSE)},
                                          {"PDFDrawMode", Bool(VARIANT_FALSE)},
                                          {"PDFStandard", Int(2)},
                                          {"PDFMarkups", Bool(VARIANT_TRUE)},
                                          {"PDFLargeFormat", Bool(VARIANT_FALSE)},
                                          {"PDFMonoCompression", Int(3)},
                                          {"PDFRasterResolution", Int(150)},
                                          {"PDFTrueColorCompression", Int(4)}});
    // The unknown name comes first and nine attributes are more than enough, so E_FAIL outranks
    // the count. The eight known values are stored regardless: a failed call does not mean an
    // unchanged filter.
    EXPECT_EQ(Setup()->PutSettings(a), E_FAIL);
    EXPECT_EQ(Values(filter), (std::vector<int32_t>{0, 0, 0, 1, 3, 150, 2, 4}));
}

TEST_F(SettingsTest, ARefusedValueKeepsWhatCameBeforeAndAfterIt) {
    CComPtr<IKvAttribute> a = Attributes(
        {{"PDFStandard", Int(4)}, {"PDFLayers", Text(u"no")}, {"PDFRasterResolution", Typed(VT_I2, 72)}});
    EXPECT_EQ(Setup()->PutSettings(a), E_FAIL);
    EXPECT_EQ(filter->PDFStandard, 4);
    // The refused string leaves the default of 1, while the neighbours on both sides are stored.
    // Nothing is rolled back, so a caller that wants all or nothing must save the old settings
    // first.
    EXPECT_EQ(filter->PDFLayers, 1);
    EXPECT_EQ(filter->PDFRasterResolution, 72);
}

TEST_F(SettingsTest, ANullObjectChangesNothing) {
    const std::vector<int32_t> before = Values(filter);
    // Null is treated as nothing to take, a success code. An object of the wrong sort, as in the
    // next test, is an error.
    EXPECT_EQ(Setup()->PutSettings(nullptr), S_FALSE);
    EXPECT_EQ(Values(filter), before);
}

TEST_F(SettingsTest, AnObjectThatIsNoAttributeObjectIsRefused) {
    CComPtr<IUnknown> plain;
    plain.Attach(new PlainObject());
    // PlainObject does not offer the attribute interface, so there is nothing to count or
    // enumerate.
    EXPECT_EQ(Setup()->PutSettings(plain), E_FAIL);
}

struct CountCase {
    const char* what;
    std::optional<LONG> reportedCount; // none: the true count
    bool failCount;
    int attributes; // how many of the eight the object holds
    HRESULT result;
};

TEST_F(SettingsTest, FewerAttributesThanSettingsGiveSFalse) {
    // The result follows the reported count and not the number of names read. Eight attributes
    // that claim to be 7 give S_FALSE, and one that claims to be 8 gives S_OK. A count of -3 is
    // simply below 8, and a failed count is taken as 0.
    const CountCase cases[] = {
        {"all eight", std::nullopt, false, 8, S_OK},
        {"seven", std::nullopt, false, 7, S_FALSE},
        {"eight that claim to be seven", 7, false, 8, S_FALSE},
        {"one that claims to be eight", 8, false, 1, S_OK},
        {"eight that claim a count below zero", -3, false, 8, S_FALSE},
        {"a failed count counts as none", std::nullopt, true, 8, S_FALSE},
    };
    // Paired by index with kNames: the first four settings take Booleans and the last four
    // integers. Changing the order of either list would hand over values of the wrong type and
    // turn the results into E_FAIL.
    const CComVariant values[] = {Bool(VARIANT_FALSE),
                                  Bool(VARIANT_FALSE),
                                  Bool(VARIANT_FALSE),
                                  Bool(VARIANT_TRUE),
                                  Int(2),
                                  Int(96),
                                  Int(3),
                                  Int(5)};
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        SteeredAttributes* a = new SteeredAttributes();
        CComPtr<IUnknown> ref;
        ref.Attach(static_cast<IKvAttribute*>(a));
        a->reportedCount = c.reportedCount;
        a->failCount = c.failCount;
        for (int i = 0; i < c.attributes; ++i) {
            a->Add(Wide(kNames[i]).c_str(), values[i]);
        }
        EXPECT_EQ(Setup()->PutSettings(ref), c.result);
        // Index 0, PDFDrawMode as false, is present in every case, even in the one with a single
        // attribute. The member must therefore be 0 whatever the count said, although its default
        // is 1.
        EXPECT_EQ(filter->PDFDrawMode, 0);
    }
}

TEST_F(SettingsTest, AnObjectWithoutANameEnumeratorIsRefusedWholly) {
    SteeredAttributes* a = new SteeredAttributes();
    CComPtr<IUnknown> ref;
    ref.Attach(static_cast<IKvAttribute*>(a));
    // Without IEnumVARIANT the names cannot be listed. The value added below could still be read
    // by its name, but PutSettings works from the enumerated names, so PDFStandard keeps its
    // default of 0 and does not become 3.
    a->plainEnumerator = true;
    a->Add(u"PDFStandard", Int(3));
    EXPECT_EQ(Setup()->PutSettings(ref), E_FAIL);
    EXPECT_EQ(filter->PDFStandard, 0);
}

// A host's name enumerator is read to a bound: one that goes on beyond 4,096 names (or never
// ends) is refused whole, and no setting changes.
TEST_F(SettingsTest, AnEnumeratorBeyondTheBoundIsRefusedWithNothingTaken) {
    struct Case {
        const char* what;
        int names; // 0: without end
        HRESULT result;
        int32_t standard;
    } cases[] = {
        {"4,096 names are read", 4096, S_FALSE, 3},
        {"4,097 are too many", 4097, E_INVALIDARG, 0},
        {"an enumerator without end", 0, E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filter->PDFStandard = 0;
        SteeredAttributes* a = new SteeredAttributes();
        CComPtr<IUnknown> ref;
        ref.Attach(static_cast<IKvAttribute*>(a));
        a->values.push_back({u"PDFStandard", Int(3)});
        if (c.names == 0) {
            a->endless = true;
        }
        for (int i = 0; i < c.names; ++i) {
            a->items.emplace_back(u"PDFStandard");
        }
        EXPECT_EQ(Setup()->PutSettings(ref), c.result);
        EXPECT_EQ(filter->PDFStandard, c.standard);
        if (c.names == 0) {
            EXPECT_EQ(a->nextCalls, 4097) << "the enumerator is left one name past the bound";
        }
    }
}

TEST_F(SettingsTest, NamesThatAreNoStringsOrCannotBeReadAreRefused) {
    // The bad names go straight into items, ahead of the good one. The order matters: PDFStandard
    // comes last, so storing its 5 shows that each bad name is skipped and does not end the loop.
    SteeredAttributes* a = new SteeredAttributes();
    CComPtr<IUnknown> ref;
    ref.Attach(static_cast<IKvAttribute*>(a));
    a->items.emplace_back(7);                               // a number where a name should be
    a->items.emplace_back(static_cast<LPCOLESTR>(nullptr)); // a null string
    a->items.emplace_back(u"PDFLayers");                    // enumerated, but its read fails: empty
    a->Add(u"PDFStandard", Int(5));
    // Set explicitly, so that a failed read stored as 0 would be seen.
    filter->PDFLayers = 1;
    EXPECT_EQ(Setup()->PutSettings(ref), E_FAIL);
    EXPECT_EQ(filter->PDFLayers, 1);
    EXPECT_EQ(filter->PDFStandard, 5) << "the names after them are taken";
}

TEST_F(SettingsTest, WhatGetSettingsHandsOutRestoresEverySetting) {
    // All eight values differ from the defaults, so the new filter at the end can only match them
    // by having taken them from the object.
    filter->PDFLayers = 0;
    filter->PDFDrawMode = 0;
    filter->PDFStandard = 5;
    filter->PDFMarkups = 1;
    filter->PDFLargeFormat = 0;
    filter->PDFMonoCompression = 8;
    filter->PDFRasterResolution = 1200;
    filter->PDFTrueColorCompression = 7;
    const std::vector<int32_t> saved = Values(filter);
    CComPtr<IUnknown> out;
    ASSERT_EQ(Setup()->GetSettings(&out), S_OK);

    // Into the same object, after its settings changed...
    for (int32_t* m : Members(filter)) {
        *m = 1;
    }
    // S_OK and not S_FALSE, because an object made by GetSettings carries all eight settings in
    // types that PutSettings accepts.
    EXPECT_EQ(Setup()->PutSettings(out), S_OK);
    EXPECT_EQ(Values(filter), saved);

    // ... and into a new filter.
    CComPtr<IKvFilterSave> otherRef;
    // Only for looking at the members. The object is owned by otherRef, which must outlive the use
    // of this pointer.
    CKvFilterSavePDF* other = nullptr;
    ASSERT_EQ(testsupport::CreateObject(otherRef, other), S_OK);
    EXPECT_EQ(Setup(otherRef)->PutSettings(out), S_OK);
    EXPECT_EQ(Values(other), saved);
}

TEST_F(SettingsTest, ABooleanMemberOfTwoComesBackAsZero) {
    // The member 2 leaves as VARIANT_FALSE, since only 1 counts as true, and comes back as 0.
    // Saving and restoring therefore preserves a Boolean member only when it holds 0 or 1.
    filter->PDFMarkups = 2;
    CComPtr<IUnknown> out;
    ASSERT_EQ(Setup()->GetSettings(&out), S_OK);
    EXPECT_EQ(Setup()->PutSettings(out), S_OK);
    EXPECT_EQ(filter->PDFMarkups, 0);
}

// --- settings and documents ------------------------------------------------------------------

TEST_F(SettingsTest, SettingsTakenByTheInterfaceReachTheNextDocumentsBackEnd) {
    // Six of the eight settings are given, hence S_FALSE. The other two keep the values they had.
    ASSERT_EQ(Setup()->PutSettings(Attributes({{"PDFStandard", Int(2)},
                                               {"PDFMonoCompression", Int(3)},
                                               {"PDFTrueColorCompression", Int(0)},
                                               {"PDFRasterResolution", Int(150)},
                                               {"PDFMarkups", Bool(VARIANT_TRUE)},
                                               {"PDFDrawMode", Bool(VARIANT_FALSE)}})),
              S_FALSE);
    CComPtr<IUnknown> root;
    // The back end receives its values when the document is created, so the settings have to be
    // put before this call.
    ASSERT_EQ(Create(root), S_OK);
    EXPECT_EQ(Dyna()->pdfStandard, 2);
    EXPECT_EQ(Dyna()->monoCompression, 3);
    EXPECT_EQ(Dyna()->trueColorCompression, 0);
    EXPECT_EQ(Dyna()->rasterResolution, 150);
    EXPECT_EQ(Dyna()->markupsEnabled, 1);
    EXPECT_EQ(Dyna()->drawModesEnabled, 0);

    // During a document the members change at once, the open document's copies do not.
    ASSERT_EQ(Setup()->PutSettings(Attributes({{"PDFStandard", Int(3)}})), S_FALSE);
    EXPECT_EQ(filter->PDFStandard, 3);
    EXPECT_EQ(Dyna()->pdfStandard, 2);
    ASSERT_EQ(filterSave->CloseDocument(), S_OK);
    // Closing and creating again is what carries the new standard over: the back end held 2 until
    // the close and starts the next document with 3.
    ASSERT_EQ(Create(root), S_OK);
    EXPECT_EQ(Dyna()->pdfStandard, 3);
    ASSERT_EQ(filterSave->CloseDocument(), S_OK);
}

// One combination of the stored setting and the host option, with the member and the page scale it
// has to lead to.
struct LargeFormatCase {
    const char* what;
    VARIANT_BOOL setting;
    std::optional<VARIANT_BOOL> option; // none: the descriptor does not give it
    int32_t member;                     // the filter's member and the root's, afterwards
    // The PDF user unit, in multiples of 1/72 inch. At 1.0 a width of 300 inches is 21600 units;
    // at 4.0 the same width is 5400 units.
    float userUnit;                     // of a page 300 inches wide
};

TEST_F(SettingsTest, TheHostOptionOverwritesTheLargeFormatSettingForGood) {
    // Where an option is given it decides, whatever the setting was. In the last case the option
    // is a VARIANT_BOOL of 1, which counts as false because it is not VARIANT_TRUE (-1). As a
    // setting the same 1 would be stored as true.
    const LargeFormatCase cases[] = {
        {"setting on, no option", VARIANT_TRUE, std::nullopt, 1, 4.0f},
        {"setting off, no option", VARIANT_FALSE, std::nullopt, 0, 1.0f},
        {"setting off, option true", VARIANT_FALSE, VARIANT_TRUE, 1, 4.0f},
        {"setting on, option false", VARIANT_TRUE, VARIANT_FALSE, 0, 1.0f},
        {"setting on, option a boolean of 1", VARIANT_TRUE, VARIANT_BOOL(1), 0, 1.0f},
    };
    for (const LargeFormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IKvFilterSave> ref;
        CKvFilterSavePDF* f = nullptr;
        // A new filter for each case, because the option changes the member for good and would
        // carry over into the next case.
        ASSERT_EQ(testsupport::CreateObject(ref, f), S_OK);
        ASSERT_EQ(Setup(ref)->PutSettings(Attributes({{"PDFLargeFormat", Bool(c.setting)}})), S_FALSE);

        CComPtr<IKvDescriptorNative> descriptor;
        ASSERT_EQ(kvhost::CreateDescriptor(true, &descriptor), S_OK);
        descriptor->PutAttribute(CComBSTR(u"UserDPI"), Number(100.0), 0);
        if (c.option) {
            descriptor->PutAttribute(CComBSTR(u"PDFLargeFormat"), Bool(*c.option), 0);
        }
        // The second round uses the same filter with a descriptor that lacks the option. It must
        // give the same member and the same user unit, which shows that the option replaced the
        // setting and did not just apply to one document.
        for (int document = 0; document < 2; ++document) {
            SCOPED_TRACE(document == 0 ? "the document with the option" : "the next one, without it");
            CComPtr<IUnknown> root;
            ASSERT_EQ(ref->CreateDocument(dataObject, descriptor, &root), S_OK);
            EXPECT_EQ(f->PDFLargeFormat, c.member);
            EXPECT_EQ(AsStructure(root)->PDFLargeFormat, c.member);
            // A page 30000 units wide at 100 units per inch: 300 inches.
            CComPtr<IUnknown> page, block;
            ASSERT_EQ(Make(root, KV_CONTAINER, page), S_OK);
            // The box counts its last unit, so 0 to 29999 is 30000 units, and divided by the
            // UserDPI of 100 that makes 300 inches.
            PutMediaBox(page, 0.0, 0.0, 29999.0, 999.0);
            ASSERT_EQ(Make(page, KV_VECTOR_BLOCK, block), S_OK);
            EXPECT_EQ(static_cast<CPDFDynaExport*>(f->Export)->userUnit, c.userUnit);
            ASSERT_EQ(ref->CloseDocument(), S_OK);

            // What the settings interface reports afterwards.
            CComPtr<IUnknown> out;
            ASSERT_EQ(Setup(ref)->GetSettings(&out), S_OK);
            for (const testsupport::HeldAttribute& h : Contents(out)) {
                if (h.name == "PDFLargeFormat") {
                    // The interface reports the overwritten member, not what was put at the start.
                    // With the setting off and the option true, VARIANT_FALSE went in and
                    // VARIANT_TRUE comes out.
                    EXPECT_EQ(h.value.boolVal, c.member ? VARIANT_TRUE : VARIANT_FALSE);
                }
            }
            // The next document's descriptor leaves the option out.
            descriptor.Release();
            ASSERT_EQ(kvhost::CreateDescriptor(true, &descriptor), S_OK);
            descriptor->PutAttribute(CComBSTR(u"UserDPI"), Number(100.0), 0);
        }
    }
}

TEST_F(SettingsTest, ASettingPutAfterTheOptionWinsForTheNextDocument) {
    Option(u"PDFLargeFormat", Bool(VARIANT_FALSE));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    ASSERT_EQ(filterSave->CloseDocument(), S_OK);
    // The option's false has replaced the default of 1 in the filter itself, and closing the
    // document does not bring the default back.
    EXPECT_EQ(filter->PDFLargeFormat, 0);
    ASSERT_EQ(Setup()->PutSettings(Attributes({{"PDFLargeFormat", Bool(VARIANT_TRUE)}})), S_FALSE);
    CComPtr<IKvDescriptorNative> without;
    ASSERT_EQ(kvhost::CreateDescriptor(true, &without), S_OK);
    // The new descriptor is passed explicitly because it carries no option. One that still held
    // the false would overwrite the setting just put.
    ASSERT_EQ(Create(root, without), S_OK);
    EXPECT_EQ(AsStructure(root)->PDFLargeFormat, 1);
    ASSERT_EQ(filterSave->CloseDocument(), S_OK);
}

} // namespace
