// The settings exchange between a host attribute object and the page's controls and members:
// the typed readers, the load of every setting, the save with its message, and bindings of every
// kind.
#include "SetupTestSupport.h"

namespace {

using namespace setuptest;

// --- the typed readers ---------------------------------------------------------------------------

struct ReaderCase {
    const char* name;
    CComVariant value;
    // Whether GetBoolAttribute must succeed. When false, boolValue is not looked at and the
    // caller's variable must keep its preset; longRead and longValue pair up in the same way.
    bool boolRead;
    BOOL boolValue;
    bool longRead;
    LONG longValue;
};

class ReaderTest : public PageTest {};

TEST_F(ReaderTest, EachReaderTakesOnlyItsTypes) {
    // Just VARIANT_TRUE, which is -1, counts as true: a VT_BOOL holding 1 reads as FALSE and as
    // the number 0. A true VT_BOOL read as a number gives 1, not -1. The integer types are no
    // booleans, even with the value 1, and a VT_R8 is not rounded into a number.
    const ReaderCase kCases[] = {
        {"VT_BOOL true", Typed(VT_BOOL, VARIANT_TRUE), true, TRUE, true, 1},
        {"VT_BOOL false", Typed(VT_BOOL, VARIANT_FALSE), true, FALSE, true, 0},
        {"VT_BOOL 1", Typed(VT_BOOL, 1), true, FALSE, true, 0},
        {"VT_I4 1", Typed(VT_I4, 1), false, 0, true, 1},
        {"VT_I4 negative", Typed(VT_I4, -7), false, 0, true, -7},
        {"VT_I2 negative", Typed(VT_I2, -2), false, 0, true, -2},
        {"VT_UI1 200", Typed(VT_UI1, 200), false, 0, true, 200},
        {"VT_R8", Typed(VT_R8, 2), false, 0, false, 0},
        {"VT_BSTR", CComVariant(u"5"), false, 0, false, 0},
    };
    for (const ReaderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<IKvAttribute> a = Attributes({{"Value", c.value}});
        // 77 is no expected value in the table, so a reader that writes its output although it
        // fails is noticed.
        BOOL b = 77;
        LONG n = 77;
        EXPECT_EQ(CSetupSupport::GetBoolAttribute(a, "Value", b), c.boolRead ? TRUE : FALSE);
        EXPECT_EQ(b, c.boolRead ? c.boolValue : 77);
        EXPECT_EQ(CSetupSupport::GetLongAttribute(a, "Value", n), c.longRead ? TRUE : FALSE);
        EXPECT_EQ(n, c.longRead ? c.longValue : 77);
        CComBSTR s(u"kept");
        // The string reader needs no column of its own: it must succeed exactly for the VT_BSTR
        // row, and otherwise leave "kept" in place.
        EXPECT_EQ(CSetupSupport::GetStringAttribute(a, "Value", s), c.value.vt == VT_BSTR ? TRUE : FALSE);
        EXPECT_EQ(std::u16string(s.m_str), c.value.vt == VT_BSTR ? u"5" : u"kept");
    }
}

TEST_F(ReaderTest, AnAbsentAttributeOrObjectReadsNothing) {
    CComPtr<IKvAttribute> a = Attributes({{"Other", Long(1)}});
    BOOL b = 5;
    LONG n = 5;
    CComBSTR s(u"kept");
    EXPECT_FALSE(CSetupSupport::GetBoolAttribute(a, "Value", b));
    // "Other" does exist in the object above, so the null object alone is the reason for this
    // failure. The other two calls have an object but ask for a name it lacks.
    EXPECT_FALSE(CSetupSupport::GetLongAttribute(nullptr, "Other", n));
    EXPECT_FALSE(CSetupSupport::GetStringAttribute(a, "Value", s));
    EXPECT_EQ(b, 5);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::u16string(s.m_str), u"kept");
}

// --- loading -------------------------------------------------------------------------------------

// The page over a filter of the test's own whose settings the case gives.
class LoadTest : public PageTest {
protected:
    // Created in SetUp and given up with Release in TearDown. Tests fill its settings before they
    // activate a page, because the load reads them during Activate.
    FakeSetup* fake = nullptr;
    void SetUp() override {
        PageTest::SetUp();
        fake = new FakeSetup;
        ASSERT_EQ(SetObjects({fake}), S_OK);
    }
    void TearDown() override {
        // The page was handed the fake through SetObjects, so it lets go of its site and is
        // released before the fake's own reference goes.
        if (page) {
            page->SetPageSite(nullptr);
            page.Release();
        }
        fake->Release();
        PageTest::TearDown();
    }
    // Eight settings that load without a stop. Their names are in alphabetical order, which is
    // also the order in which the tests expect loading and saving to proceed. The values 72 and 4
    // differ from the 300 and 1 that the page members hold before a load, so it shows whether a
    // setting was reached.
    static std::vector<std::pair<std::string, CComVariant>> Settings() {
        return {{"PDFDrawMode", Bool(true)},     {"PDFLargeFormat", Bool(true)},
                {"PDFLayers", Bool(true)},       {"PDFMarkups", Bool(true)},
                {"PDFMonoCompression", Long(2)}, {"PDFRasterResolution", Long(72)},
                {"PDFStandard", Long(6)},        {"PDFTrueColorCompression", Long(4)}};
    }
};

struct LoadCase {
    const char* name;
    const char* setting; // replaced (or, with an empty value, removed)
    CComVariant value;
    // What Activate returns: a load that stops makes the whole activation fail.
    HRESULT activate;
    int standard; // selection of list 206 afterwards
    int mono;     // selection of list 210
    UINT markups; // check box 209
    // This and the next value are members of the page object, not controls; 300 and 1 mean that
    // the load stopped before reaching them.
    int32_t rasterResolution;
    int32_t trueColorCompression;
};

// Every setting is loaded, also those after one that cannot be shown; a user who then makes
// the page whole (a choice in each list without a selection) and applies it gives the filter
// back every setting the case did not touch as the filter had it.
TEST_F(LoadTest, EverySettingThatCanBeShownIsLoadedAndAppliedBackUnchanged) {
    const LoadCase kCases[] = {
        {"all eight", nullptr, CComVariant(), S_OK, 6, 2, BST_CHECKED, 72, 4},
        {"a standard without its item", "PDFStandard", Long(7), E_FAIL, CB_ERR, 2, BST_CHECKED, 72, 4},
        {"a negative standard", "PDFStandard", Long(-1), E_FAIL, CB_ERR, 2, BST_CHECKED, 72, 4},
        {"a compression without its item", "PDFMonoCompression", Long(3), E_FAIL, 6, CB_ERR, BST_CHECKED, 72,
         4},
        {"a list value as VT_BOOL true", "PDFStandard", Bool(true), S_OK, 1, 2, BST_CHECKED, 72, 4},
        {"a list value as VT_BOOL false", "PDFMonoCompression", Bool(false), S_OK, 6, 0, BST_CHECKED, 72, 4},
        {"a list value as VT_I2", "PDFStandard", Typed(VT_I2, 3), S_OK, 3, 2, BST_CHECKED, 72, 4},
        {"a check box as VT_I4 1", "PDFMarkups", Long(1), E_FAIL, 6, 2, BST_UNCHECKED, 72, 4},
        {"a missing compression", "PDFMonoCompression", CComVariant(), E_FAIL, 6, CB_ERR, BST_CHECKED, 72, 4},
        {"a resolution as a string", "PDFRasterResolution", CComVariant(u"72"), E_FAIL, 6, 2, BST_CHECKED,
         300, 4},
    };
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, CComVariant>> settings;
        for (auto& [name, value] : Settings()) {
            if (c.setting != nullptr && name == c.setting) {
                if (c.value.vt != VT_EMPTY) {
                    settings.emplace_back(name, c.value);
                }
            } else {
                settings.emplace_back(name, value);
            }
        }
        fake->settings = Attributes(settings);
        fake->puts.clear();
        CComPtr<IPropertyPage> fresh;
        CKvSetupSavePDF* object = nullptr;
        ASSERT_EQ(testsupport::CreateObject(fresh, object), S_OK);
        std::vector<IUnknown*> objects{fake};
        ASSERT_EQ(fresh->SetObjects(1, objects.data()), S_OK);
        const RECT r{0, 0, 100, 100};
        EXPECT_EQ(fresh->Activate(frame, &r, FALSE), c.activate);
        const HWND d = object->m_hWnd;
        EXPECT_EQ(SendDlgItemMessageA(d, 206, CB_GETCURSEL, 0, 0), c.standard);
        EXPECT_EQ(SendDlgItemMessageA(d, 210, CB_GETCURSEL, 0, 0), c.mono);
        EXPECT_EQ(IsDlgButtonChecked(d, 209), c.markups);
        EXPECT_EQ(object->RasterResolution, c.rasterResolution);
        EXPECT_EQ(object->TrueColorCompression, c.trueColorCompression);

        // The user chooses the first item where a list shows nothing, and ticks a box twice.
        for (int list : {206, 210}) {
            if (SendDlgItemMessageA(d, list, CB_GETCURSEL, 0, 0) == CB_ERR) {
                ASSERT_TRUE(KvUserSelect(d, list, 0));
            }
        }
        ASSERT_TRUE(KvUserClick(d, 202));
        ASSERT_TRUE(KvUserClick(d, 202));
        ASSERT_EQ(fresh->Apply(), S_OK);
        ASSERT_EQ(fake->puts.size(), 1u);
        const auto held = Contents(fake->puts[0]);
        const auto original = Settings();
        ASSERT_EQ(held.size(), original.size());
        for (size_t i = 0; i < held.size(); ++i) {
            ASSERT_EQ(held[i].name, original[i].first);
            if (c.setting != nullptr && held[i].name == c.setting) {
                continue; // what the page made of the case's value
            }
            EXPECT_EQ(held[i].value.vt, original[i].second.vt) << held[i].name;
            const CComVariant& want = original[i].second;
            const LONG got = held[i].value.vt == VT_BOOL ? held[i].value.boolVal : held[i].value.lVal;
            EXPECT_EQ(got, want.vt == VT_BOOL ? want.boolVal : want.lVal) << held[i].name;
        }
        KvTakeMessageBoxes();
    }
}

TEST_F(LoadTest, LoadControlsWithoutAnObjectFails) {
    ASSERT_EQ(Activate(), E_FAIL); // the fake hands out nothing
    // The null object is passed directly, so the failure is that of the load itself and not of the
    // activation before it.
    EXPECT_FALSE(pageObject->LoadControlsFromAttributes(nullptr));
}

// --- saving --------------------------------------------------------------------------------------

TEST_F(LoadTest, ASaveWithoutACompressionStopsAfterTheFourCheckBoxes) {
    fake->settings = Attributes(Settings());
    ASSERT_EQ(Activate(), S_OK);
    // Selecting item -1 clears the list, so PDFMonoCompression has no value to save although it
    // loaded properly.
    SendDlgItemMessageA(Dialog(), 210, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    CComPtr<IKvAttribute> out;
    EXPECT_FALSE(pageObject->SaveControlsToAttributes(out));
    ASSERT_TRUE(out) << "the object goes to the caller also on failure";
    const auto held = Contents(out);
    std::vector<std::string> names;
    for (const auto& h : held) {
        names.push_back(h.name);
    }
    // The check boxes come before PDFMonoCompression by name, so they are already in the object
    // when the save stops; nothing after it is added.
    EXPECT_EQ(names, (std::vector<std::string>{"PDFDrawMode", "PDFLargeFormat", "PDFLayers", "PDFMarkups"}));
    const auto boxes = KvTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The 'PDFMonoCompression' field contains invalid data!");
}

TEST_F(LoadTest, ASaveWithoutTheAttributeClassFailsWithoutAMessage) {
    fake->settings = Attributes(Settings());
    ASSERT_EQ(Activate(), S_OK);
    // Switched after the activation, so that the page loads normally and creating the object for
    // the save is what fails.
    setenv("KV_REGISTRY", (scratch / "empty.reg").c_str(), 1); // the class is not registered there
    CComPtr<IKvAttribute> out;
    EXPECT_FALSE(pageObject->SaveControlsToAttributes(out));
    EXPECT_FALSE(out);
    // The click makes the page dirty, so that Apply has something to save.
    ASSERT_TRUE(KvUserClick(Dialog(), 202));
    EXPECT_EQ(page->Apply(), E_FAIL);
    // S_OK means dirty: the failed Apply must not drop the user's change.
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_TRUE(KvTakeMessageBoxes().empty());
    // The filter receives nothing, not even a partly filled object.
    EXPECT_TRUE(fake->puts.empty());
}

// A page with bindings of every kind: an edit-like number and text on the static 207, a
// combo text on list 206, members of kinds 5, 6 and 7 and a kind outside 0 to 7.
class WiderPage : public CKvSetupSavePDF {
public:
    // The members are bound by address, so loading writes straight into them and saving reads them
    // back without a control.
    int32_t Flag = 0;
    int32_t Number = 0;
    char Label[8] = "initial";
    // Has to be set before the activation, as the map is filled according to it.
    bool withOdd = false;
    void InitSettingsMap() override {
        // The letters in front fix the order of the entries by name. A.Number is therefore the
        // first to be saved, and F.Odd is reached after the five regular kinds.
        SettingsMap.insert_or_assign("A.Number", ControlBinding(SETTING_EDIT_LONG, IDC_STANDARD_LABEL));
        SettingsMap.insert_or_assign("B.Text", ControlBinding(SETTING_EDIT_STRING, IDC_COMPRESSION_LABEL));
        SettingsMap.insert_or_assign("C.Flag", ControlBinding(SETTING_BOOL, &Flag));
        SettingsMap.insert_or_assign("D.Number", ControlBinding(SETTING_LONG, &Number));
        SettingsMap.insert_or_assign("E.Label", ControlBinding(SETTING_STRING, Label));
        if (withOdd) {
            // The cast makes a kind that has no enumerator, to reach the handling of unknown
            // kinds.
            SettingsMap.insert_or_assign("F.Odd", ControlBinding(static_cast<SettingKind>(8), IDC_LAYERS));
        }
    }
};

class WiderTest : public LoadTest {
protected:
    CComPtr<IPropertyPage> wider;
    WiderPage* object = nullptr;
    void SetUp() override {
        // The base comes first because it creates the fake that the second page is given here.
        LoadTest::SetUp();
        ASSERT_EQ(testsupport::CreateObject(wider, object), S_OK);
        std::vector<IUnknown*> objects{fake};
        ASSERT_EQ(wider->SetObjects(1, objects.data()), S_OK);
    }
    void TearDown() override {
        // Released before the base gives up the fake. The raw pointer object refers to the same
        // page and must not be used afterwards.
        wider.Release();
        LoadTest::TearDown();
    }
    // Not part of SetUp, because a test must first set the fake's settings and, where it needs it,
    // withOdd.
    HRESULT ActivateWider() {
        const RECT r{0, 0, 100, 100};
        return wider->Activate(frame, &r, FALSE);
    }
    std::string WiderText(int id) {
        char buffer[64];
        GetDlgItemTextA(object->m_hWnd, id, buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(WiderTest, EveryKindLoadsIntoItsControlOrMember) {
    fake->settings = Attributes({{"A.Number", Long(-42)},
                                 {"B.Text", CComVariant(u"caf\u00e9")},
                                 {"C.Flag", Bool(true)},
                                 {"D.Number", Typed(VT_UI1, 9)},
                                 {"E.Label", CComVariant(u"much longer than eight")}});
    ASSERT_EQ(ActivateWider(), S_OK);
    EXPECT_EQ(WiderText(207), "-42");
    EXPECT_EQ(WiderText(211), "caf\xe9") << "in the ANSI code page";
    EXPECT_EQ(object->Flag, TRUE);
    EXPECT_EQ(object->Number, 9);
    // Label has 8 bytes, so seven characters and the terminator fit.
    EXPECT_EQ(std::string(object->Label), "much lo") << "cut to the buffer, terminated";
}

TEST_F(WiderTest, ANullStringLoadsAsEmptyText) {
    CComVariant nullText;
    // Set by hand to get a VT_BSTR whose pointer is null, which COM treats as an empty string.
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    fake->settings = Attributes({{"A.Number", Long(1)},
                                 {"B.Text", nullText},
                                 {"C.Flag", Bool(false)},
                                 {"D.Number", Long(0)},
                                 {"E.Label", nullText}});
    ASSERT_EQ(ActivateWider(), S_OK);
    EXPECT_EQ(WiderText(211), "");
    // Label starts as "initial", so an empty text proves that the load wrote it.
    EXPECT_EQ(std::string(object->Label), "");
}

TEST_F(WiderTest, EveryKindSavesFromItsControlOrMember) {
    fake->settings = Attributes({{"A.Number", Long(17)},
                                 {"B.Text", CComVariant(u"text")},
                                 {"C.Flag", Bool(true)},
                                 {"D.Number", Long(-3)},
                                 {"E.Label", CComVariant(u"label")}});
    ASSERT_EQ(ActivateWider(), S_OK);
    CComPtr<IKvAttribute> out;
    // Nothing is edited between load and save, so each value must make the round trip through its
    // control or member.
    ASSERT_TRUE(object->SaveControlsToAttributes(out));
    const auto held = Contents(out);
    ASSERT_EQ(held.size(), 5u);
    // The entries are checked by position, which relies on their order by name: 0 is A.Number and
    // 4 is E.Label.
    EXPECT_EQ(held[0].value.vt, VT_I4);
    EXPECT_EQ(held[0].value.lVal, 17);
    EXPECT_EQ(held[1].value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(held[1].value.bstrVal), u"text");
    EXPECT_EQ(held[2].value.vt, VT_I4) << "a BOOL member travels as a number";
    EXPECT_EQ(held[2].value.lVal, 1);
    EXPECT_EQ(held[3].value.lVal, -3);
    EXPECT_EQ(held[4].value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(held[4].value.bstrVal), u"label");
}

TEST_F(WiderTest, ANumberControlWithoutANumberShowsTheMessage) {
    fake->settings = Attributes({{"A.Number", Long(17)},
                                 {"B.Text", CComVariant(u"text")},
                                 {"C.Flag", Bool(true)},
                                 {"D.Number", Long(-3)},
                                 {"E.Label", CComVariant(u"label")}});
    ASSERT_EQ(ActivateWider(), S_OK);
    // In turn: no digits at all, letters after a number, no number, a number beyond 32 bits, and a
    // blank between sign and digit. None may be saved as a partly read value such as 12.
    const char* const kBad[] = {"", "12a", "x", "99999999999", "- 1"};
    for (const char* text : kBad) {
        SCOPED_TRACE(text);
        SetDlgItemTextA(object->m_hWnd, 207, text);
        // A new object on each pass, so that the check for emptiness below sees this save alone.
        CComPtr<IKvAttribute> out;
        EXPECT_FALSE(object->SaveControlsToAttributes(out));
        // Taking the boxes also clears them, which is why each pass expects exactly one.
        const auto boxes = KvTakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "The 'A.Number' field contains invalid data!");
        // A.Number is the first entry, so the save stops before it puts anything.
        EXPECT_TRUE(Contents(out).empty());
    }
}

TEST_F(WiderTest, AKindOutsideTheRangeFailsBothWaysWithoutAMessage) {
    // Comes before the activation, which must already meet the odd entry.
    object->withOdd = true;
    fake->settings = Attributes({{"A.Number", Long(1)},
                                 {"B.Text", CComVariant(u"t")},
                                 {"C.Flag", Bool(true)},
                                 {"D.Number", Long(0)},
                                 {"E.Label", CComVariant(u"l")},
                                 {"F.Odd", Long(0)}});
    // The load fails at F.Odd, after the five entries before it have filled their controls and
    // members; the save below can therefore put those five.
    EXPECT_EQ(ActivateWider(), E_FAIL);
    CComPtr<IKvAttribute> out;
    EXPECT_FALSE(object->SaveControlsToAttributes(out));
    EXPECT_EQ(Contents(out).size(), 5u) << "the entries before it were put";
    // The message is for a field with unusable content; an unknown kind fails silently.
    EXPECT_TRUE(KvTakeMessageBoxes().empty());
}

TEST(InvalidDataMessage, NamesTheSetting) {
    EXPECT_EQ(kvsetup::InvalidDataMessage("PDFStandard"), "The 'PDFStandard' field contains invalid data!");
}

} // namespace
