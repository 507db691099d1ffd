// The setup page driven as a property frame drives it: objects, activation, the user's clicks
// and choices, apply, deactivation; and the property-page operations the frame relies on.
#include "SetupTestSupport.h"

#include <cstring>

// Runs the setup page through its property-page interface and checks what reaches the dialog, the
// filter and the site. Activate makes the dialog, fills its texts from the text file, finds the
// filter among the objects and loads its settings once; a user action marks the page dirty; Apply
// then collects the controls into one set of attributes for the filter. The objects must therefore
// be set before Activate, and Deactivate must come before the next one. One fixture uses the real
// filter to check stored values, another uses fakes that record calls, and the remaining tests
// need no filter at all.
CComModule _Module;

namespace {

using namespace setuptest;

// The page with the real filter object among its objects.
class FilterPageTest : public PageTest {
protected:
    CComPtr<IKvFilterSave> filterRef;
    // The same object as filterRef, which holds the reference; this plain pointer only gives
    // access to the setting fields.
    CKvFilterSavePDF* filter = nullptr;

    void SetUp() override {
        PageTest::SetUp();
        ASSERT_EQ(testsupport::CreateObject(filterRef, filter), S_OK);
        ASSERT_EQ(SetObjects({filterRef.p}), S_OK);
    }
    void TearDown() override {
        filterRef.Release();
        PageTest::TearDown();
    }
};

TEST_F(FilterPageTest, ActivateMakesTheDialogInTheFrameWithTheFileTextsAndTheFiltersSettings) {
    // The settings go into the filter before Activate, because the page reads them at its first
    // activation and not again. Neighbouring check boxes get opposite values, so a mix-up between
    // two of them shows.
    filter->PDFDrawMode = 0;
    filter->PDFLayers = 1;
    filter->PDFLargeFormat = 0;
    filter->PDFMarkups = 1;
    filter->PDFStandard = 4;
    filter->PDFMonoCompression = 2;
    filter->PDFRasterResolution = 600;
    filter->PDFTrueColorCompression = 3;
    ASSERT_EQ(Activate(), S_OK);

    ASSERT_TRUE(IsWindow(Dialog()));
    EXPECT_EQ(GetParent(Dialog()), frame);
    RECT r;
    ASSERT_TRUE(GetWindowRect(Dialog(), &r));
    // The dialog does not keep the 435 by 387 pixels that its template gives.
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 400);
    EXPECT_EQ(pageObject->m_size.cx, 400);

    const std::pair<int, const char*> labels[] = {
        {201, "Group one"},    {202, "Draw modes"},  {203, "Layers"},  {204, "Group two"},
        {207, "Standard:"},    {208, "Group three"}, {209, "Markups"}, {205, "Group four"},
        {211, "Compression:"}, {213, "Large"}};
    for (const auto& [id, text] : labels) {
        EXPECT_EQ(Text(id), text) << "control " << id;
    }
    EXPECT_EQ(Count(206), 7);
    EXPECT_EQ(Item(206, 6), "S6");
    EXPECT_EQ(Count(210), 3);

    const std::pair<int, UINT> checks[] = {
        {202, BST_UNCHECKED}, {203, BST_CHECKED}, {213, BST_UNCHECKED}, {209, BST_CHECKED}};
    for (const auto& [id, state] : checks) {
        EXPECT_EQ(IsDlgButtonChecked(Dialog(), id), state) << "check box " << id;
    }
    EXPECT_EQ(Selection(206), 4);
    EXPECT_EQ(Selection(210), 2);
    // These two settings have no control in the dialog. The page holds them in members from the
    // load until Apply.
    EXPECT_EQ(pageObject->RasterResolution, 600);
    EXPECT_EQ(pageObject->TrueColorCompression, 3);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(site->changes.empty()) << "loading a clean page tells the site nothing";
    EXPECT_TRUE(pageObject->SettingsLoaded);
    EXPECT_TRUE(KvTakeMessageBoxes().empty());
}

// Each thing a user can change makes the page dirty, and the site hears of it once.
struct UserAction {
    const char* name;
    void (*act)(HWND dialog);
};
// The lambdas capture nothing, so they convert to the plain function pointer, and an ASSERT_TRUE
// in one ends that lambda only. A drop-down list without an edit field sends no CBN_EDITCHANGE of
// its own, so the last two entries send it to the dialog directly, with the control id in the low
// word and the notification code in the high word.
const UserAction kActions[] = {
    {"click draw modes", [](HWND d) { ASSERT_TRUE(KvUserClick(d, 202)); }},
    {"click layers", [](HWND d) { ASSERT_TRUE(KvUserClick(d, 203)); }},
    {"click large format", [](HWND d) { ASSERT_TRUE(KvUserClick(d, 213)); }},
    {"click markups", [](HWND d) { ASSERT_TRUE(KvUserClick(d, 209)); }},
    {"choose a standard", [](HWND d) { ASSERT_TRUE(KvUserSelect(d, 206, 2)); }},
    {"choose a compression", [](HWND d) { ASSERT_TRUE(KvUserSelect(d, 210, 0)); }},
    {"edit the standard", [](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(206, CBN_EDITCHANGE), 0); }},
    {"edit the compression", [](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(210, CBN_EDITCHANGE), 0); }},
};

TEST_F(FilterPageTest, EveryChangeOfTheUserMakesThePageDirtyOnce) {
    for (const UserAction& action : kActions) {
        SCOPED_TRACE(action.name);
        ASSERT_EQ(Activate(), S_OK);
        pageObject->SetDirty(FALSE);
        // A step from dirty to clean is reported to the site as well, so the record is emptied
        // after SetDirty and not before.
        site->changes.clear();
        action.act(Dialog());
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        // The second click puts a check box back to its first state, yet the page stays dirty: it
        // notes that something was changed and does not compare values. As it is dirty already,
        // the site gets no second notice.
        action.act(Dialog());
        EXPECT_EQ(site->changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
        ASSERT_EQ(page->Deactivate(), S_OK);
    }
}

TEST_F(FilterPageTest, MessagesThatChangeNothingLeaveThePageClean) {
    ASSERT_EQ(Activate(), S_OK);
    // Another notification of a list, a click on a group box, a command from another control.
    SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(206, CBN_DROPDOWN), 0);
    SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(201, BN_CLICKED), 0);
    SendMessageA(Dialog(), WM_COMMAND, MAKEWPARAM(207, BN_CLICKED), 0);
    // Draw modes start at 1, so this really alters the box. CheckDlgButton sends the dialog no
    // WM_COMMAND, which is what the page listens to.
    CheckDlgButton(Dialog(), 202, BST_UNCHECKED); // the program's change, not the user's
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(site->changes.empty());
}

TEST_F(FilterPageTest, ApplyWritesEverySettingBackAndCleansThePage) {
    filter->PDFRasterResolution = 150;
    filter->PDFTrueColorCompression = 7;
    ASSERT_EQ(Activate(), S_OK);
    ASSERT_TRUE(KvUserClick(Dialog(), 202)); // 1 -> 0
    ASSERT_TRUE(KvUserClick(Dialog(), 209)); // 0 -> 1
    ASSERT_TRUE(KvUserSelect(Dialog(), 206, 5));
    ASSERT_TRUE(KvUserSelect(Dialog(), 210, 0));
    filter->PDFRasterResolution = 1; // the page carries its own copy back

    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(filter->PDFDrawMode, 0);
    EXPECT_EQ(filter->PDFLayers, 1);
    EXPECT_EQ(filter->PDFLargeFormat, 1);
    EXPECT_EQ(filter->PDFMarkups, 1);
    EXPECT_EQ(filter->PDFStandard, 5);
    EXPECT_EQ(filter->PDFMonoCompression, 0);
    // The 150 read at activation replaces the 1 written since, so a change made to the filter
    // while the page is open is lost at Apply.
    EXPECT_EQ(filter->PDFRasterResolution, 150);
    EXPECT_EQ(filter->PDFTrueColorCompression, 7);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Four user changes give one dirty notice, and the successful Apply gives one clean notice.
    EXPECT_EQ(site->changes, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_CLEAN}));
    EXPECT_TRUE(KvTakeMessageBoxes().empty());
}

// The eight settings of the real filter, in name order.
struct FilterSettings {
    int32_t drawMode, largeFormat, layers, markups, monoCompression, rasterResolution, standard,
        trueColorCompression;
    bool operator==(const FilterSettings&) const = default;
};
void PrintTo(const FilterSettings& f, std::ostream* os) {
    *os << "{" << f.drawMode << ", " << f.largeFormat << ", " << f.layers << ", " << f.markups << ", "
        << f.monoCompression << ", " << f.rasterResolution << ", " << f.standard << ", "
        << f.trueColorCompression << "}";
}
FilterSettings SettingsOf(const CKvFilterSavePDF& f) {
    return {f.PDFDrawMode,        f.PDFLargeFormat,      f.PDFLayers,   f.PDFMarkups,
            f.PDFMonoCompression, f.PDFRasterResolution, f.PDFStandard, f.PDFTrueColorCompression};
}
void SetSettings(CKvFilterSavePDF& f, const FilterSettings& s) {
    f.PDFDrawMode = s.drawMode;
    f.PDFLargeFormat = s.largeFormat;
    f.PDFLayers = s.layers;
    f.PDFMarkups = s.markups;
    f.PDFMonoCompression = s.monoCompression;
    f.PDFRasterResolution = s.rasterResolution;
    f.PDFStandard = s.standard;
    f.PDFTrueColorCompression = s.trueColorCompression;
}

TEST_F(FilterPageTest, AChangedPageDeactivatedAndActivatedAgainShowsAndAppliesTheUsersChanges) {
    const FilterSettings before{1, 1, 1, 0, 2, 600, 4, 2};
    SetSettings(*filter, before);
    ASSERT_EQ(Activate(), S_OK);
    ASSERT_TRUE(KvUserClick(Dialog(), 209)); // only the markups: 0 -> 1
    ASSERT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(Dialog(), nullptr);
    filter->PDFLayers = 0; // changed behind the page: the user's page is what counts

    ASSERT_EQ(Activate(), S_OK);
    for (int id : {202, 203, 213, 209}) {
        EXPECT_EQ(IsDlgButtonChecked(Dialog(), id), static_cast<UINT>(BST_CHECKED)) << id;
    }
    EXPECT_EQ(Selection(206), 4);
    EXPECT_EQ(Selection(210), 2);
    EXPECT_EQ(Count(206), 7) << "a new dialog starts with empty lists, filled once";
    EXPECT_EQ(page->IsPageDirty(), S_OK) << "the user's change is not applied yet";
    EXPECT_EQ(site->changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});

    ASSERT_EQ(page->Apply(), S_OK);
    FilterSettings after = before;
    after.markups = 1;
    EXPECT_EQ(SettingsOf(*filter), after);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(KvTakeMessageBoxes().empty());
}

TEST_F(FilterPageTest, ACleanPageActivatedAgainShowsTheFiltersSettingsAgain) {
    SetSettings(*filter, {0, 0, 1, 0, 1, 300, 2, 1});
    ASSERT_EQ(Activate(), S_OK);
    ASSERT_EQ(page->Deactivate(), S_OK);
    const FilterSettings changed{1, 1, 0, 1, 0, 150, 5, 3};
    SetSettings(*filter, changed);

    ASSERT_EQ(Activate(), S_OK);
    for (int id : {202, 213, 209}) {
        EXPECT_EQ(IsDlgButtonChecked(Dialog(), id), static_cast<UINT>(BST_CHECKED)) << id;
    }
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), 203), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(Selection(206), 5);
    EXPECT_EQ(Selection(210), 0);
    EXPECT_EQ(pageObject->RasterResolution, 150);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(site->changes.empty());

    ASSERT_TRUE(KvUserClick(Dialog(), 203));
    ASSERT_EQ(page->Apply(), S_OK);
    FilterSettings after = changed;
    after.layers = 1;
    EXPECT_EQ(SettingsOf(*filter), after);
}

// A setting the filter holds that its list cannot show: the load still brings every other
// setting in, so applying the user's choice in that list changes nothing else.
TEST_F(FilterPageTest, AValueOutsideItsListLeavesTheOtherSettingsAsTheFilterHasThem) {
    struct Case {
        const char* name;
        FilterSettings before;
        int list;   // where the user then chooses
        int choice; // the item chosen
        FilterSettings after;
    };
    const Case kCases[] = {
        {"a standard of 7", {1, 1, 1, 0, 2, 600, 7, 2}, 206, 3, {1, 1, 1, 0, 2, 600, 3, 2}},
        {"a mono compression of 3", {0, 1, 0, 1, 3, 600, 5, 2}, 210, 1, {0, 1, 0, 1, 1, 600, 5, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CComPtr<IPropertyPage> fresh;
        CKvSetupSavePDF* object = nullptr;
        ASSERT_EQ(testsupport::CreateObject(fresh, object), S_OK);
        std::vector<IUnknown*> objects{filterRef.p};
        ASSERT_EQ(fresh->SetObjects(1, objects.data()), S_OK);
        SetSettings(*filter, c.before);
        const RECT r{0, 0, 100, 100};
        EXPECT_EQ(fresh->Activate(frame, &r, FALSE), E_FAIL) << "the list cannot show the value";
        EXPECT_EQ(SendDlgItemMessageA(object->m_hWnd, c.list, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(object->RasterResolution, 600);
        EXPECT_EQ(object->TrueColorCompression, 2);
        ASSERT_TRUE(KvUserSelect(object->m_hWnd, c.list, c.choice));
        EXPECT_EQ(fresh->Apply(), S_OK);
        EXPECT_EQ(SettingsOf(*filter), c.after);
        EXPECT_TRUE(KvTakeMessageBoxes().empty());
        fresh->Deactivate();
    }
}

TEST_F(FilterPageTest, AnActivePageRefusesASecondActivation) {
    ASSERT_EQ(Activate(), S_OK);
    const HWND first = Dialog();
    // The refusal leaves the first dialog in place. A second dialog would take over the page's
    // window handle and leave the first one without an owner.
    EXPECT_EQ(Activate(), E_UNEXPECTED);
    EXPECT_EQ(Dialog(), first);
    ASSERT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(Activate(), S_OK);
}

TEST_F(FilterPageTest, TheFrameClosingTheDialogWithThePageOpenLeavesThePageSound) {
    ASSERT_EQ(Activate(), S_OK);
    const HWND dialog = Dialog();
    DestroyWindow(frame); // the frame goes first: its child goes with it
    frame = nullptr;
    EXPECT_FALSE(IsWindow(dialog));
    // The page has to drop its handle when Windows destroys the dialog from outside. After that
    // Show reports that there is no dialog, while Deactivate has nothing left to do and succeeds.
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
    EXPECT_EQ(page->Deactivate(), S_OK);
}

TEST_F(FilterPageTest, ThePageReleasedWhileItsDialogIsOpenDestroysTheDialog) {
    ASSERT_EQ(Activate(), S_OK);
    const HWND dialog = Dialog();
    page->SetPageSite(nullptr);
    // This gives up the last reference, so the page object is destroyed with its window still open
    // and must take the window with it. Otherwise messages for the dialog would reach a deleted
    // object.
    page.Release();
    EXPECT_FALSE(IsWindow(dialog));
    // WM_NULL does nothing in itself; sending it shows that the frame still handles messages once
    // its child is gone.
    SendMessageA(frame, WM_NULL, 0, 0);
}

TEST_F(FilterPageTest, WithoutTheTextFileTheListsStayEmptyAndEveryOtherSettingIsLoaded) {
    RemoveTextFile();
    filter->PDFRasterResolution = 600;
    filter->PDFTrueColorCompression = 2;
    filter->PDFMarkups = 1;
    EXPECT_EQ(Activate(), E_FAIL);
    ASSERT_TRUE(IsWindow(Dialog())) << "the dialog stays";
    EXPECT_EQ(Text(201), "Compatibility Settings") << "the template's texts stay";
    EXPECT_EQ(Text(207), "text");
    EXPECT_EQ(Count(206), 0);
    EXPECT_EQ(Count(210), 0);
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), 209), static_cast<UINT>(BST_CHECKED))
        << "entries before the lists";
    EXPECT_EQ(pageObject->RasterResolution, 600) << "entries after the lists";
    EXPECT_EQ(pageObject->TrueColorCompression, 2);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(pageObject->SettingsLoaded) << "not loaded again";

    ASSERT_TRUE(KvUserClick(Dialog(), 202));
    EXPECT_EQ(page->Apply(), E_FAIL);
    const auto boxes = KvTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The 'PDFMonoCompression' field contains invalid data!");
}

// The text file's content, as the page shows it.
struct FileCase {
    const char* name;
    const char* content;
    int standardItems;
    // Empty when the list has fewer than three items.
    const char* thirdStandard; // item 2 of list 206
    const char* label201;
    const char* label202;
};
// A line is section, index and quoted text: section 0 holds labels, 1 the items of list 206 and 2
// those of list 210. In the first case indexes 0, 1 and 3 give three items, so "d" lands at
// position 2. A label with no line keeps the template's text, while one with an empty text is
// blanked. Lines may stand in any order, and indexes from 7, 3 and 10 up are beyond sections 1, 2
// and 0.
const FileCase kFileCases[] = {
    {"a gap moves the later items up", "1-0 \"a\"\n1-1 \"b\"\n1-3 \"d\"\n", 3, "d", "Compatibility Settings",
     "Allow Use of Drawmode Operands"},
    {"an empty text is an empty label", "0-0 \"\"\n0-1 \"  spaced  \"\n", 0, "", "", "  spaced  "},
    {"the first line of a pair wins", "1-0 \"x\"\n1-1 \"y\"\n1-2 \"first\"\n1-2 \"second\"\n", 3, "first",
     "Compatibility Settings", "Allow Use of Drawmode Operands"},
    {"items beyond the list's indexes are ignored", "1-7 \"h\"\n1-0 \"a\"\n2-3 \"x\"\n0-10 \"z\"\n", 1, "",
     "Compatibility Settings", "Allow Use of Drawmode Operands"},
    {"windows line ends", "0-0 \"crlf\"\r\n1-0 \"a\"\r\n1-1 \"b\"\r\n1-2 \"c\"\r\n", 3, "c", "crlf",
     "Allow Use of Drawmode Operands"},
    {"an empty file", "", 0, "", "Compatibility Settings", "Allow Use of Drawmode Operands"},
};

TEST_F(FilterPageTest, TheTextFileFillsLabelsAndListsAsItSays) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(c.content);
        // The result is not checked because it differs between rounds. The first file has no
        // section 2, so the only load of the settings fails at list 210; later rounds do not load
        // and cannot fail that way.
        Activate();
        EXPECT_EQ(Count(206), c.standardItems);
        EXPECT_EQ(Item(206, 2), c.thirdStandard);
        EXPECT_EQ(Text(201), c.label201);
        EXPECT_EQ(Text(202), c.label202);
        ASSERT_EQ(page->Deactivate(), S_OK);
    }
}

TEST_F(FilterPageTest, AGapInTheListShiftsTheValuesTheItemsStandFor) {
    // Section 2 is there so that the compression can be selected and Activate succeeds.
    WriteTextFile("1-0 \"a\"\n1-1 \"b\"\n1-3 \"d\"\n2-0 \"m\"\n2-1 \"n\"\n");
    ASSERT_EQ(Activate(), S_OK);
    ASSERT_TRUE(KvUserSelect(Dialog(), 206, 2)); // the text of index 3
    ASSERT_EQ(page->Apply(), S_OK);
    // The setting is the item's position in the list, not its index in the file: "d" has index 3
    // but stands at position 2, and 2 is stored.
    EXPECT_EQ(filter->PDFStandard, 2);
}

TEST_F(FilterPageTest, AChangedFileTakesEffectAtTheNextActivation) {
    ASSERT_EQ(Activate(), S_OK);
    EXPECT_EQ(Item(210, 0), "M0");
    ASSERT_EQ(page->Deactivate(), S_OK);
    WriteTextFile("2-0 \"changed\"\n");
    Activate(); // the standard list is empty now: loading it fails
    ASSERT_TRUE(IsWindow(Dialog()));
    EXPECT_EQ(Count(210), 1);
    EXPECT_EQ(Item(210, 0), "changed");
}

TEST_F(FilterPageTest, ApplyBeforeAnyActivationFindsTheFilterAndDoesNothingOnACleanPage) {
    // Apply builds the map and looks for the filter before it checks whether the page is dirty.
    // With no filter it therefore fails even on a clean page, and with one it returns before
    // touching the settings.
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(pageObject->SettingsMap.size(), 8u);
    EXPECT_EQ(pageObject->Filter.p, static_cast<IKvSetup*>(filter));
    EXPECT_FALSE(pageObject->SettingsLoaded);
}

TEST_F(FilterPageTest, TheFilterOnceFoundIsKeptThroughLaterObjects) {
    ASSERT_EQ(Activate(), S_OK);
    PlainObject* plain = new PlainObject;
    // This replaces the page's object list, but the filter found at activation is held in its own
    // member. Apply uses that member and does not search the new list.
    ASSERT_EQ(SetObjects({plain}), S_OK);
    plain->Release();
    ASSERT_TRUE(KvUserClick(Dialog(), 213));
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(filter->PDFLargeFormat, 0);
}

// --- pages with filters of the tests' own -------------------------------------------------------

class FakeFilterTest : public PageTest {
protected:
    // Each pointer stands for one reference, released in TearDown. A test that releases a fake
    // itself must take it out of this list first, or it would be released twice.
    std::vector<FakeSetup*> fakes;

    FakeSetup* AddFake(const char16_t* clsid = u"49fd890d-4ef2-433b-8d7f-65db2a2440db") {
        FakeSetup* f = new FakeSetup;
        f->clsid = clsid;
        f->settings = Attributes({{"PDFDrawMode", Bool(true)},
                                  {"PDFLargeFormat", Bool(false)},
                                  {"PDFLayers", Bool(true)},
                                  {"PDFMarkups", Bool(false)},
                                  {"PDFMonoCompression", Long(1)},
                                  {"PDFRasterResolution", Long(200)},
                                  {"PDFStandard", Long(2)},
                                  {"PDFTrueColorCompression", Long(3)}});
        fakes.push_back(f);
        return f;
    }
    HRESULT SetFakeObjects() {
        std::vector<IUnknown*> objects(fakes.begin(), fakes.end());
        return SetObjects(objects);
    }
    void TearDown() override {
        // The page goes before the fakes because it holds references to them. The check allows for
        // a test that has already released it.
        if (page) {
            page->SetPageSite(nullptr);
            page.Release();
        }
        for (FakeSetup* f : fakes) {
            f->Release();
        }
        PageTest::TearDown();
    }
};

TEST_F(FakeFilterTest, OfTwoFiltersTheFirstIsUsed) {
    FakeSetup* first = AddFake();
    FakeSetup* second = AddFake();
    ASSERT_EQ(SetFakeObjects(), S_OK);
    ASSERT_EQ(Activate(), S_OK);
    EXPECT_EQ(first->getCalls, 1);
    EXPECT_EQ(second->getCalls, 0);
    // The search stops at the first match, so the second object is not even asked for its class.
    EXPECT_EQ(second->clsidCalls, 0);
    EXPECT_EQ(pageObject->RasterResolution, 200);
}

TEST_F(FakeFilterTest, OnlyTheExactClassTextFindsTheFilter) {
    // The class is compared as text, not as a parsed identifier: upper case, braces or a trailing
    // space are enough to miss, just like another last digit, an empty string or no string.
    const char16_t* const kOthers[] = {
        u"49FD890D-4EF2-433B-8D7F-65DB2A2440DB",  u"{49fd890d-4ef2-433b-8d7f-65db2a2440db}",
        u"49fd890d-4ef2-433b-8d7f-65db2a2440dc",  u"",
        u"49fd890d-4ef2-433b-8d7f-65db2a2440db ", nullptr,
    };
    for (const char16_t* other : kOthers) {
        SCOPED_TRACE(other != nullptr ? std::string(CW2A(other, CP_UTF8)) : "no string");
        FakeSetup* f = new FakeSetup;
        f->clsid = other;
        PlainObject* plain = new PlainObject;
        ASSERT_EQ(SetObjects({plain, f}), S_OK);
        plain->Release();
        EXPECT_EQ(Activate(), E_FAIL);
        EXPECT_TRUE(IsWindow(Dialog())) << "the dialog is made before the filter is looked for";
        EXPECT_EQ(f->getCalls, 0);
        // A search that finds nothing does not count as a load. The same page can therefore still
        // load at a later activation, once its objects include the filter.
        EXPECT_FALSE(pageObject->SettingsLoaded);
        EXPECT_EQ(pageObject->Filter.p, nullptr);
        EXPECT_EQ(page->Apply(), E_FAIL);
        // Without this the next round's Activate would be refused, as the dialog is made even when
        // no filter is found.
        page->Deactivate();
        f->Release();
    }
    // A later exchange searches again.
    FakeSetup* found = AddFake();
    ASSERT_EQ(SetFakeObjects(), S_OK);
    EXPECT_EQ(Activate(), S_OK);
    EXPECT_EQ(found->getCalls, 1);
}

TEST_F(FakeFilterTest, ApplyOnACleanPageCallsNothing) {
    FakeSetup* f = AddFake();
    ASSERT_EQ(SetFakeObjects(), S_OK);
    ASSERT_EQ(Activate(), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_TRUE(f->puts.empty());
    EXPECT_EQ(f->getCalls, 1);
}

TEST_F(FakeFilterTest, ApplyHandsTheFilterAllEightSettingsInNameOrder) {
    FakeSetup* f = AddFake();
    ASSERT_EQ(SetFakeObjects(), S_OK);
    ASSERT_EQ(Activate(), S_OK);
    // The click makes the page dirty, without which Apply would not call the filter. It also turns
    // large format from false to true, the only value that differs from those loaded.
    ASSERT_TRUE(KvUserClick(Dialog(), 213));
    ASSERT_EQ(page->Apply(), S_OK);
    ASSERT_EQ(f->puts.size(), 1u);
    const auto held = Contents(f->puts[0]);
    const std::pair<const char*, CComVariant> expected[] = {
        {"PDFDrawMode", Bool(true)}, {"PDFLargeFormat", Bool(true)},      {"PDFLayers", Bool(true)},
        {"PDFMarkups", Bool(false)}, {"PDFMonoCompression", Long(1)},     {"PDFRasterResolution", Long(200)},
        {"PDFStandard", Long(2)},    {"PDFTrueColorCompression", Long(3)}};
    ASSERT_EQ(held.size(), std::size(expected));
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].name, expected[i].first);
        EXPECT_EQ(held[i].value.vt, expected[i].second.vt) << held[i].name;
        // A variant's value is a union, so the member has to match its type: a boolean fills only
        // 16 bits, and reading lVal would take in bits it never set.
        const LONG got = held[i].value.vt == VT_BOOL ? held[i].value.boolVal : held[i].value.lVal;
        const LONG want =
            expected[i].second.vt == VT_BOOL ? expected[i].second.boolVal : expected[i].second.lVal;
        EXPECT_EQ(got, want) << held[i].name;
    }
}

TEST_F(FakeFilterTest, PutResultsDecideWhetherThePageBecomesClean) {
    const std::pair<HRESULT, HRESULT> kCases[] = {
        {S_OK, S_OK}, {S_FALSE, S_OK}, {E_FAIL, E_FAIL}, {E_INVALIDARG, E_FAIL}};
    for (const auto& [putResult, applyResult] : kCases) {
        SCOPED_TRACE(putResult);
        FakeSetup* f = AddFake();
        f->putResult = putResult;
        ASSERT_EQ(SetFakeObjects(), S_OK);
        // Each case needs a new page, because a page keeps the first filter it finds and would go
        // on using the fake of the first case.
        CComPtr<IPropertyPage> fresh;
        CKvSetupSavePDF* object = nullptr;
        ASSERT_EQ(testsupport::CreateObject(fresh, object), S_OK);
        std::vector<IUnknown*> objects{f};
        ASSERT_EQ(fresh->SetObjects(1, objects.data()), S_OK);
        const RECT r{0, 0, 100, 100};
        ASSERT_EQ(fresh->Activate(frame, &r, FALSE), S_OK);
        ASSERT_TRUE(KvUserClick(object->m_hWnd, 202));
        EXPECT_EQ(fresh->Apply(), applyResult);
        // A success code other than S_OK still cleans the page. After a failure it stays dirty, so
        // the same change can be applied again, and the filter's own error code comes out as
        // E_FAIL.
        EXPECT_EQ(fresh->IsPageDirty(), SUCCEEDED(applyResult) ? S_FALSE : S_OK);
        EXPECT_EQ(f->puts.size(), 1u);
        fakes.pop_back();
        fresh.Release();
        f->Release();
    }
}

// A page whose map is empty: its saves make attribute objects without attributes.
class EmptyMapPage : public CKvSetupSavePDF {
public:
    // With no entries there is nothing to load or save, so neither step can fail on a control.
    void InitSettingsMap() override {}
};

TEST_F(FakeFilterTest, ASaveWithoutAttributesCallsNoPutAndCleansThePage) {
    FakeSetup* f = AddFake();
    CComPtr<IPropertyPage> empty;
    EmptyMapPage* object = nullptr;
    ASSERT_EQ(testsupport::CreateObject(empty, object), S_OK);
    std::vector<IUnknown*> objects{f};
    ASSERT_EQ(empty->SetObjects(1, objects.data()), S_OK);
    const RECT r{0, 0, 100, 100};
    ASSERT_EQ(empty->Activate(frame, &r, FALSE), S_OK);
    ASSERT_TRUE(KvUserClick(object->m_hWnd, 202));
    EXPECT_EQ(empty->Apply(), S_OK);
    EXPECT_TRUE(f->puts.empty());
    EXPECT_EQ(empty->IsPageDirty(), S_FALSE);
}

TEST_F(FakeFilterTest, ALoadThatFailsLeavesThePageCleanAndTheNextActivationAsksAgain) {
    struct Case {
        const char* name;
        HRESULT getResult;
        bool plainObject; // the settings are no attribute object
    };
    const Case kCases[] = {{"GetSettings fails", E_FAIL, false}, {"no attribute object", S_OK, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeSetup* f = AddFake();
        f->getResult = c.getResult;
        if (c.plainObject) {
            PlainObject* plain = new PlainObject;
            f->settings = plain;
            plain->Release();
        }
        CComPtr<IPropertyPage> fresh;
        CKvSetupSavePDF* object = nullptr;
        ASSERT_EQ(testsupport::CreateObject(fresh, object), S_OK);
        std::vector<IUnknown*> objects{f};
        ASSERT_EQ(fresh->SetObjects(1, objects.data()), S_OK);
        const RECT r{0, 0, 100, 100};
        EXPECT_EQ(fresh->Activate(frame, &r, FALSE), E_FAIL);
        EXPECT_TRUE(object->SettingsLoaded);
        EXPECT_EQ(fresh->IsPageDirty(), S_FALSE);
        EXPECT_EQ(fresh->Apply(), S_OK) << "a clean page writes nothing";
        EXPECT_TRUE(f->puts.empty());
        fresh->Deactivate();
        EXPECT_EQ(fresh->Activate(frame, &r, FALSE), E_FAIL) << "loaded again, failing again";
        EXPECT_EQ(f->getCalls, 2);
        EXPECT_EQ(fresh->IsPageDirty(), S_FALSE);
        fakes.pop_back();
        fresh.Release();
        f->Release();
    }
}

// --- the property-page operations the frame relies on ----------------------------------------------

TEST_F(PageTest, GetPageInfoDescribesThePageFromItsResources) {
    PROPPAGEINFO info;
    // The filler makes a field that GetPageInfo leaves alone visible: dwHelpContext would not read
    // as 0.
    std::memset(&info, 0xCC, sizeof info);
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    // The size of PROPPAGEINFO with 8-byte pointers, padding included.
    EXPECT_EQ(info.cb, 48u);
    EXPECT_EQ(std::u16string(info.pszTitle), u"PDF");
    EXPECT_EQ(std::u16string(info.pszHelpFile), u"Help File Name");
    EXPECT_EQ(std::u16string(info.pszDocString), u"PDF Save Options");
    EXPECT_EQ(info.size.cx, 435) << "290 dialog units at 6 pixels per 4 units";
    // 238 * 13 / 8 is 386.75, which is rounded up.
    EXPECT_EQ(info.size.cy, 387) << "238 dialog units at 13 pixels per 8 units";
    EXPECT_EQ(info.dwHelpContext, 0u);
    // The strings now belong to the caller and come from the COM task allocator, so they are freed
    // with its function.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    CoTaskMemFree(info.pszDocString);
    EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
}

TEST_F(PageTest, SetPageSiteKeepsOneSiteAtATime) {
    RecordingSite* other = new RecordingSite;
    EXPECT_EQ(page->SetPageSite(other), E_UNEXPECTED) << "a site is already kept";
    // The refused site gets no reference; 1 is the test's own.
    EXPECT_EQ(other->Refs(), 1u);
    const ULONG before = site->Refs();
    EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(site->Refs(), before - 1);
    EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(page->SetPageSite(other), S_OK);
    EXPECT_EQ(other->Refs(), 2u);
    pageObject->SetDirty(TRUE);
    pageObject->SetDirty(TRUE);
    pageObject->SetDirty(FALSE);
    pageObject->SetDirty(FALSE);
    // Four calls give two notices, as only a real change of the flag is reported, and only to the
    // site kept at that moment.
    EXPECT_EQ(other->changes, (std::vector<DWORD>{PROPPAGESTATUS_DIRTY, PROPPAGESTATUS_CLEAN}));
    EXPECT_TRUE(site->changes.empty());
    page->SetPageSite(nullptr);
    other->Release();
}

TEST_F(PageTest, SetObjectsKeepsCountedReferencesInOrder) {
    PlainObject* a = new PlainObject;
    PlainObject* b = new PlainObject;
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    // A null entry keeps its place: the count is 3 and b stays at index 2. Code that walks the
    // objects must expect nulls.
    ASSERT_EQ(SetObjects({a, nullptr, b}), S_OK);
    EXPECT_EQ(a->Refs(), 2u);
    EXPECT_EQ(b->Refs(), 2u);
    EXPECT_EQ(pageObject->m_nObjects, 3u);
    EXPECT_EQ(pageObject->m_ppUnk[2], b);
    ASSERT_EQ(SetObjects({b}), S_OK);
    EXPECT_EQ(a->Refs(), 1u);
    // b is in both the old and the new list, yet ends with one reference from the page and one
    // from the test.
    EXPECT_EQ(b->Refs(), 2u);
    IUnknown* none[1] = {nullptr};
    ASSERT_EQ(page->SetObjects(0, none), S_OK) << "an empty but present array";
    EXPECT_EQ(b->Refs(), 1u);
    EXPECT_EQ(page->Activate(frame, nullptr, FALSE), E_POINTER);
    EXPECT_EQ(Activate(), E_FAIL) << "no filter among the objects";
    a->Release();
    b->Release();
}

TEST_F(PageTest, ShowAndMoveNeedTheDialog) {
    const RECT r{1, 2, 3, 4};
    EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
    EXPECT_EQ(page->Move(&r), E_UNEXPECTED);
    // This fails for want of a filter, but the dialog is made first, and the dialog is all the
    // test needs.
    Activate();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(page->Move(nullptr), E_POINTER);
    EXPECT_EQ(page->Move(&r), S_OK);
    RECT client;
    ASSERT_TRUE(GetClientRect(Dialog(), &client));
    // The rectangle runs from 1 to 3 and from 2 to 4, so the dialog is 2 by 2 pixels; having no
    // border, its client area is the same size.
    EXPECT_EQ(client.right, 2);
    EXPECT_EQ(client.bottom, 2);
    EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    EXPECT_TRUE(IsWindowVisible(Dialog()));
    EXPECT_EQ(page->Show(SW_HIDE), S_OK);
    EXPECT_FALSE(IsWindowVisible(Dialog()));
}

TEST_F(PageTest, HelpOpensTheHelpFileInTheHelpFolder) {
    EXPECT_EQ(page->Help(u"C:\\Help"), S_OK);
    EXPECT_EQ(page->Help(nullptr), S_OK);
    const auto calls = KvTakeWinHelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, "C:\\Help\\Help File Name");
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXTPOPUP));
    EXPECT_EQ(calls[0].data, 0u);
    // A null folder counts as an empty one, and the separator is still added.
    EXPECT_EQ(calls[1].file, "\\Help File Name");
}

TEST_F(PageTest, TranslateAcceleratorTakesKeyboardAndMouseMessagesOfTheDialog) {
    Activate();
    ASSERT_NE(Dialog(), nullptr);
    struct Case {
        UINT message;
        bool toDialog;
        HRESULT expected;
    };
    const Case kCases[] = {
        {WM_KEYDOWN, true, S_OK},    {WM_KEYLAST, true, S_OK},     {WM_MOUSEFIRST, true, S_OK},
        {WM_MOUSELAST, true, S_OK},  {WM_KEYDOWN, false, S_FALSE}, {0x000F /* WM_PAINT */, true, S_FALSE},
        {WM_COMMAND, true, S_FALSE}, {0x020E, true, S_FALSE},
    };
    for (const Case& c : kCases) {
        MSG msg{};
        // The message goes to a control inside the dialog, which shows that windows below the
        // dialog count as its own. S_FALSE leaves the message to the frame.
        msg.hwnd = c.toDialog ? GetDlgItem(Dialog(), 202) : frame;
        msg.message = c.message;
        EXPECT_EQ(page->TranslateAccelerator(&msg), c.expected) << std::hex << c.message;
    }
    EXPECT_EQ(page->TranslateAccelerator(nullptr), E_POINTER);
}

TEST_F(PageTest, TheDialogTakesPartInTheFramesKeyboardNavigation) {
    Activate();
    ASSERT_NE(Dialog(), nullptr);
    // WS_EX_CONTROLPARENT lets the Tab key move from the frame into the dialog's controls. The
    // style is cleared here, and the page has to put the bit back while the change is under way;
    // ordinary style changes pass through unaltered.
    SetWindowLongPtrW(Dialog(), GWL_EXSTYLE, 0);
    EXPECT_EQ(GetWindowLongPtrW(Dialog(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, WS_EX_CONTROLPARENT);
    SetWindowLongPtrW(Dialog(), GWL_STYLE, WS_CHILD);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(Dialog(), GWL_STYLE)), static_cast<DWORD>(WS_CHILD));
}

TEST_F(PageTest, ThePageAnswersOnlyIPropertyPage) {
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(page->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    CComPtr<IUnknown> other;
    // A failed query leaves the pointer null, so the same one can be used for the next query.
    EXPECT_EQ(page->QueryInterface(IID_IKvSetup, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(page->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&other)),
              E_NOINTERFACE);
}

} // namespace
