// The headless windows: dialogs from templates, their controls and messages, destruction, window
// data, message boxes and help, and the user's side (kvuser.h).
#include "DialogTemplate.h"

#include <kvuser.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::DialogTemplate;

// What the dialog procedure of the tests saw.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> seen;
// The dialog procedure's answer to messages other than WM_INITDIALOG, and what it does on init.
INT_PTR answer = FALSE;
bool destroyOnInit = false;

INT_PTR CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    seen.push_back({hwnd, msg, wParam, lParam});
    if (msg == WM_INITDIALOG) {
        if (destroyOnInit) {
            DestroyWindow(hwnd);
        }
        return TRUE;
    }
    if (msg == WM_STYLECHANGING && wParam == WPARAM(GWL_EXSTYLE)) {
        reinterpret_cast<STYLESTRUCT*>(lParam)->styleNew |= 0x100;
        return TRUE;
    }
    if (msg == WM_USER && answer) {
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1234);
    }
    return answer;
}

std::vector<Seen> Commands() {
    std::vector<Seen> out;
    for (const Seen& s : seen) {
        if (s.msg == WM_COMMAND) {
            out.push_back(s);
        }
    }
    return out;
}

// A dialog with one control of each kind the layer knows.
DialogTemplate Controls() {
    DialogTemplate t(WS_POPUP, 200, 100, u"Sample", u"MS Sans Serif");
    t.Control(testsupport::kStatic, 10, SS_LEFT, 4, 8, 40, 8, u"Label")
        .Control(testsupport::kButton, 11, BS_AUTOCHECKBOX | WS_TABSTOP, 4, 20, 60, 10, u"Check")
        .Control(testsupport::kButton, 12, BS_CHECKBOX, 4, 32, 60, 10, u"Manual")
        .Control(testsupport::kButton, 13, BS_AUTO3STATE, 4, 44, 60, 10, u"Three")
        .Control(testsupport::kButton, 14, BS_PUSHBUTTON, 4, 56, 60, 14, u"Push")
        .Control(testsupport::kButton, 15, BS_GROUPBOX, 0, 0, 100, 80, u"Group")
        .Control(testsupport::kComboBox, 16, CBS_DROPDOWNLIST, 80, 8, 60, 40)
        .Control(testsupport::kComboBox, 17, CBS_DROPDOWNLIST | CBS_SORT, 80, 20, 60, 40)
        .Control(testsupport::kComboBox, 18, CBS_DROPDOWN, 80, 32, 60, 40, u"typed")
        .Control(testsupport::kEdit, 19, ES_LEFT, 80, 44, 60, 12, u"12")
        .Control(u"button", 20, BS_AUTORADIOBUTTON | WS_GROUP, u"R1")
        .Control(u"BUTTON", 21, BS_AUTORADIOBUTTON, u"R2")
        .Control(u"Button", 22, BS_AUTORADIOBUTTON, u"R3")
        .Control(u"Static", 23, SS_LEFT | WS_GROUP, u"after");
    return t;
}

class UserTest : public ::testing::Test {
protected:
    HWND dialog = nullptr;
    void SetUp() override {
        seen.clear();
        answer = FALSE;
        destroyOnInit = false;
        KvTakeMessageBoxes();
        KvTakeWinHelpCalls();
        static const DialogTemplate t = Controls();
        dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, RecordingProc, 77);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        if (IsWindow(dialog)) {
            DestroyWindow(dialog);
        }
        KvTakeMessageBoxes();
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    LRESULT Send(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) {
        return SendDlgItemMessageW(dialog, id, msg, w, l);
    }
    std::string TextA(int id) {
        char buffer[128];
        GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(UserTest, TheTemplatesControlsExistAndInitDialogComesLast) {
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().msg, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(seen.back().lParam, 77);
    EXPECT_EQ(reinterpret_cast<HWND>(seen.back().wParam), Item(11)) << "the first tab stop";
    for (int id = 10; id <= 23; ++id) {
        HWND c = Item(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(GetParent(c), dialog);
        EXPECT_EQ(GetDlgCtrlID(c), id);
        EXPECT_TRUE(IsChild(dialog, c));
    }
    EXPECT_EQ(TextA(10), "Label");
    EXPECT_EQ(TextA(16), "") << "a list starts without a selection";
    char title[32];
    EXPECT_EQ(GetWindowTextA(dialog, title, sizeof title), 6);
    EXPECT_STREQ(title, "Sample");
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
    RECT r;
    ASSERT_TRUE(GetClientRect(Item(11), &r));
    EXPECT_EQ(r.right, 90) << "60 units at 6 pixels per 4";
    EXPECT_EQ(r.bottom, 16) << "10 units at 13 pixels per 8";
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));
    RECT units{4, 8, 8, 16};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    EXPECT_EQ(units.left, 6);
    EXPECT_EQ(units.top, 13);
    EXPECT_EQ(units.right, 12);
    EXPECT_EQ(units.bottom, 26);
}

TEST(UserCreate, TemplatesThatCannotBeMadeGiveTheirErrors) {
    const DialogTemplate child(WS_CHILD, 10, 10);
    DialogTemplate listBox(WS_POPUP, 10, 10);
    listBox.Control(0x0083, 1, 0, 0, 0, 5, 5);
    DialogTemplate named(WS_POPUP, 10, 10);
    named.Control(u"SysListView32", 1, 0);
    struct Case {
        const char* name;
        const DLGTEMPLATE* t;
        HWND parent;
        DWORD error;
    };
    const Case kCases[] = {
        {"a child without a parent", child.get(), nullptr, ERROR_TLW_WITH_WSCHILD},
        {"a parent that is no window", child.get(), reinterpret_cast<HWND>(0x4242),
         ERROR_INVALID_WINDOW_HANDLE},
        {"a list box", listBox.get(), nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"a class by an unknown name", named.get(), nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"no template", nullptr, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : kCases) {
        SetLastError(0);
        EXPECT_EQ(CreateDialogIndirectParamW(nullptr, c.t, c.parent, RecordingProc, 0), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST(UserCreate, ADialogThatDestroysItselfWhileItInitialisesIsNotReturned) {
    seen.clear();
    destroyOnInit = true;
    const DialogTemplate t(WS_POPUP, 10, 10);
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, t.get(), nullptr, RecordingProc, 0), nullptr);
    destroyOnInit = false;
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(IsWindow(seen.front().hwnd));
}

TEST(UserCreate, ADialogFromAModulesResources) {
    HMODULE module = LoadLibraryA(KV_TESTMOD_PATH);
    ASSERT_NE(module, nullptr);
    seen.clear();
    HWND d = CreateDialogParamW(module, MAKEINTRESOURCEW(106), nullptr, RecordingProc, 5);
    ASSERT_NE(d, nullptr);
    WCHAR title[16];
    EXPECT_EQ(GetWindowTextW(d, title, 16), 4);
    EXPECT_EQ(std::u16string(title), u"Test");
    RECT r;
    ASSERT_TRUE(GetWindowRect(d, &r));
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_TRUE(DestroyWindow(d));
    SetLastError(0);
    EXPECT_EQ(CreateDialogParamA(module, MAKEINTRESOURCEA(107), nullptr, RecordingProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    FreeLibrary(module);
}

TEST_F(UserTest, ButtonsKeepTheirStateByStyleAndClicksNotifyTheDialog) {
    struct Case {
        int id;
        std::vector<UINT> afterClicks; // the state after each of three clicks
    };
    const Case kCases[] = {
        {11, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {12, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
        {13, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {14, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        for (UINT expected : c.afterClicks) {
            seen.clear();
            ASSERT_TRUE(KvUserClick(dialog, c.id));
            EXPECT_EQ(IsDlgButtonChecked(dialog, c.id), expected);
            const auto commands = Commands();
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].wParam, MAKEWPARAM(c.id, BN_CLICKED));
            EXPECT_EQ(reinterpret_cast<HWND>(commands[0].lParam), Item(c.id));
        }
    }
    // Set by the program: no notification; a two-state box takes any non-zero state as checked.
    seen.clear();
    EXPECT_TRUE(CheckDlgButton(dialog, 12, BST_INDETERMINATE));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 12), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(CheckDlgButton(dialog, 13, BST_INDETERMINATE));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 13), static_cast<UINT>(BST_INDETERMINATE));
    EXPECT_TRUE(CheckDlgButton(dialog, 15, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 15), static_cast<UINT>(BST_UNCHECKED)) << "a group box has no state";
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(CheckDlgButton(dialog, 99, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 99), 0u);
    // What is not a button, or is disabled, cannot be clicked.
    EXPECT_FALSE(KvUserClick(dialog, 16));
    EnableWindow(Item(11), FALSE);
    EXPECT_FALSE(KvUserClick(dialog, 11));
    EXPECT_FALSE(IsWindowEnabled(Item(11)));
}

TEST_F(UserTest, AnAutomaticRadioButtonClearsTheOthersOfItsGroup) {
    ASSERT_TRUE(KvUserClick(dialog, 20));
    ASSERT_TRUE(KvUserClick(dialog, 22));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 1u);
    CheckDlgButton(dialog, 11, BST_CHECKED);
    ASSERT_TRUE(KvUserClick(dialog, 21));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), 1u) << "outside the group";
}

TEST_F(UserTest, ComboBoxesKeepTheirItemsAndSelection) {
    EXPECT_EQ(Send(16, CB_GETCOUNT), 0);
    EXPECT_EQ(Send(16, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b")), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a")), 1)
        << "not sorted";
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first")), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>("end")),
              3);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), CB_ERR);
    EXPECT_EQ(Send(16, CB_GETCOUNT), 4);

    struct Case {
        WPARAM index;
        LRESULT result;
        LRESULT selection;
        const char* text;
    };
    const Case kCases[] = {{2, 2, 2, "a"},
                           {0, 0, 0, "first"},
                           {4, CB_ERR, CB_ERR, ""},
                           {3, 3, 3, "end"},
                           {static_cast<WPARAM>(-1), CB_ERR, CB_ERR, ""},
                           {static_cast<WPARAM>(-5), CB_ERR, CB_ERR, ""}};
    for (const Case& c : kCases) {
        EXPECT_EQ(Send(16, CB_SETCURSEL, c.index), c.result) << c.index;
        EXPECT_EQ(Send(16, CB_GETCURSEL), c.selection) << c.index;
        EXPECT_EQ(TextA(16), c.text) << c.index;
    }
    EXPECT_TRUE(Commands().empty()) << "selections by the program notify nothing";

    char buffer[16];
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_GETLBTEXTLEN, 0, 0), 5);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 5);
    EXPECT_STREQ(buffer, "first");
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 16, CB_GETLBTEXTLEN, 4, 0), CB_ERR);

    Send(16, CB_SETCURSEL, 2);
    EXPECT_EQ(Send(16, CB_DELETESTRING, 0), 3);
    EXPECT_EQ(Send(16, CB_GETCURSEL), 1) << "the selection follows its item";
    EXPECT_EQ(Send(16, CB_DELETESTRING, 1), 2);
    EXPECT_EQ(Send(16, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(Send(16, CB_DELETESTRING, 7), CB_ERR);

    // A drop-down list takes a text only as the choice of a matching item.
    EXPECT_TRUE(SetDlgItemTextA(dialog, 16, "END"));
    EXPECT_EQ(Send(16, CB_GETCURSEL), 1);
    EXPECT_FALSE(SetDlgItemTextA(dialog, 16, "missing"));
    EXPECT_EQ(Send(16, CB_GETCURSEL), 1);

    EXPECT_EQ(Send(16, CB_RESETCONTENT), 0);
    EXPECT_EQ(Send(16, CB_GETCOUNT), 0);
    EXPECT_EQ(Send(16, CB_GETCURSEL), CB_ERR);
}

TEST_F(UserTest, ASortedListPlacesItsItemsWithoutRegardToCase) {
    for (const char* item : {"pear", "Apple", "fig", "apple"}) {
        SendDlgItemMessageA(dialog, 17, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    const char* const kOrder[] = {"Apple", "apple", "fig", "pear"};
    for (int i = 0; i < 4; ++i) {
        char buffer[16];
        SendDlgItemMessageA(dialog, 17, CB_GETLBTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(buffer));
        EXPECT_STREQ(buffer, kOrder[i]);
    }
}

TEST_F(UserTest, TheUsersChoicesNotifyTheDialog) {
    SendDlgItemMessageA(dialog, 16, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendDlgItemMessageA(dialog, 16, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    seen.clear();
    ASSERT_TRUE(KvUserSelect(dialog, 16, 1));
    EXPECT_EQ(Send(16, CB_GETCURSEL), 1);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(16, CBN_SELCHANGE));
    seen.clear();
    EXPECT_FALSE(KvUserSelect(dialog, 16, 2));
    EXPECT_FALSE(KvUserSelect(dialog, 16, -1));
    EXPECT_FALSE(KvUserSelect(dialog, 11, 0));
    EXPECT_FALSE(KvUserType(dialog, 16, "text")) << "a drop-down list has no edit field";
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Send(16, CB_GETCURSEL), 1);

    ASSERT_TRUE(KvUserType(dialog, 18, "caf\xc3\xa9"));
    EXPECT_EQ(TextA(18), "caf\xe9");
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(18, CBN_EDITUPDATE));
    EXPECT_EQ(commands[1].wParam, MAKEWPARAM(18, CBN_EDITCHANGE));
}

TEST_F(UserTest, TextsGoBetweenTheAnsiCodePageAndUtf16) {
    EXPECT_TRUE(SetDlgItemTextA(dialog, 10, "\x80 5"));
    WCHAR wide[8];
    EXPECT_EQ(GetDlgItemTextW(dialog, 10, wide, 8), 3u);
    EXPECT_EQ(std::u16string(wide), u"\u20ac 5");
    EXPECT_EQ(GetWindowTextLengthA(Item(10)), 3);
    char small[3];
    EXPECT_EQ(GetWindowTextA(Item(10), small, sizeof small), 2);
    EXPECT_STREQ(small, "\x80 ");
    EXPECT_EQ(GetWindowTextA(Item(10), small, 0), 0);
    EXPECT_TRUE(SetWindowTextW(Item(10), u"\u4e2d"));
    EXPECT_EQ(TextA(10), "?") << "what the code page lacks";
    EXPECT_TRUE(SetWindowTextA(Item(10), nullptr));
    EXPECT_EQ(TextA(10), "");
    char buffer[4] = "xyz";
    EXPECT_EQ(GetDlgItemTextA(dialog, 99, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(SetDlgItemTextA(dialog, 99, "x"));

    seen.clear();
    EXPECT_TRUE(SetDlgItemTextA(dialog, 19, "34"));
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(19, EN_CHANGE));
}

TEST_F(UserTest, DialogItemNumbersAreReadAsWindowsReadsThem) {
    struct Case {
        const char* text;
        BOOL isSigned;
        bool translated;
        UINT value;
    };
    const Case kCases[] = {
        {"42", TRUE, true, 42},
        {"  42", TRUE, true, 42},
        {"-42", TRUE, true, UINT(-42)},
        {"-42", FALSE, false, 0},
        {"42 ", TRUE, false, 0},
        {"4x2", TRUE, false, 0},
        {"", TRUE, false, 0},
        {"-", TRUE, false, 0},
        {"2147483647", TRUE, true, 2147483647u},
        {"2147483648", TRUE, false, 0},
        {"-2147483648", TRUE, true, 0x80000000u},
        {"4294967295", FALSE, true, 4294967295u},
        {"4294967296", FALSE, false, 0},
        {"+5", TRUE, false, 0},
    };
    for (const Case& c : kCases) {
        SetDlgItemTextA(dialog, 19, c.text);
        BOOL translated = 7;
        EXPECT_EQ(GetDlgItemInt(dialog, 19, &translated, c.isSigned), c.value) << c.text;
        EXPECT_EQ(translated, c.translated ? TRUE : FALSE) << c.text;
    }
    for (const std::pair<int, const char*>& c :
         {std::pair<int, const char*>{-17, "-17"}, {0, "0"}, {123456, "123456"}}) {
        EXPECT_TRUE(SetDlgItemInt(dialog, 19, static_cast<UINT>(c.first), TRUE));
        EXPECT_EQ(TextA(19), c.second);
    }
    EXPECT_TRUE(SetDlgItemInt(dialog, 19, 4294967295u, FALSE));
    EXPECT_EQ(TextA(19), "4294967295");
    BOOL translated = TRUE;
    EXPECT_EQ(GetDlgItemInt(dialog, 99, &translated, TRUE), 0u);
    EXPECT_FALSE(translated);
}

TEST_F(UserTest, DestroyingADialogDestroysItsControlsAndTheWindowsItOwns) {
    const DialogTemplate child(WS_CHILD, 20, 20);
    HWND inner = CreateDialogIndirectParamW(nullptr, child.get(), dialog, RecordingProc, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetParent(inner), dialog);
    HWND check = Item(11);
    seen.clear();
    ASSERT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_FALSE(IsWindow(check));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen& s : seen) {
        order.emplace_back(s.hwnd, s.msg);
    }
    const std::vector<std::pair<HWND, UINT>> expected = {
        {dialog, WM_DESTROY}, {inner, WM_DESTROY}, {inner, WM_NCDESTROY}, {dialog, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(dialog));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), 0);

    // A handle is never given again.
    const DialogTemplate t(WS_POPUP, 10, 10);
    HWND next = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, nullptr, 0);
    EXPECT_NE(next, dialog);
    EXPECT_NE(next, inner);
    DestroyWindow(next);
}

TEST_F(UserTest, StyleChangesPassThroughTheDialog) {
    seen.clear();
    EXPECT_EQ(SetWindowLongPtrW(dialog, GWL_EXSTYLE, 0x4), 0);
    EXPECT_EQ(GetWindowLongPtrW(dialog, GWL_EXSTYLE), 0x104) << "the handler's change is kept";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_STYLECHANGING));
    EXPECT_EQ(seen[1].msg, static_cast<UINT>(WM_STYLECHANGED));
    EXPECT_EQ(GetWindowLongW(Item(11), GWL_STYLE) & (WS_CHILD | BS_TYPEMASK), WS_CHILD | BS_AUTOCHECKBOX);
    EXPECT_EQ(GetWindowLongPtrW(Item(11), GWLP_ID), 11);
    EXPECT_EQ(SetWindowLongPtrW(Item(11), GWLP_USERDATA, 99), 0);
    EXPECT_EQ(GetWindowLongPtrW(Item(11), GWLP_USERDATA), 99);
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(Item(11), DWLP_USER, 5), 0) << "a control has no dialog data";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(SetWindowLongPtrW(dialog, DWLP_USER, 5), 0);
    EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_USER), 5);
    EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));
}

TEST_F(UserTest, AHandledMessageAnswersWithTheDialogsResult) {
    EXPECT_EQ(SendMessageW(dialog, WM_USER, 0, 0), 0) << "not handled";
    answer = TRUE;
    EXPECT_EQ(SendMessageW(dialog, WM_USER, 0, 0), 1234);
    answer = FALSE;
    // Unhandled texts get the default handling.
    EXPECT_EQ(SendMessageA(dialog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("New")), TRUE);
    char title[8];
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "New");
    EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x77), WM_USER, 0, 0), 0);
}

TEST_F(UserTest, IsDialogMessageTakesTheMessagesOfTheDialogsWindows) {
    const DialogTemplate t(WS_POPUP, 10, 10);
    HWND other = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, nullptr, 0);
    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.hwnd = Item(11);
    seen.clear();
    EXPECT_TRUE(IsDialogMessageA(dialog, &msg));
    msg.hwnd = dialog;
    EXPECT_TRUE(IsDialogMessageW(dialog, &msg));
    ASSERT_EQ(seen.size(), 1u) << "delivered to the dialog itself";
    EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_KEYDOWN));
    msg.hwnd = other;
    EXPECT_FALSE(IsDialogMessageA(dialog, &msg));
    EXPECT_FALSE(IsDialogMessageA(dialog, nullptr));
    EXPECT_FALSE(IsDialogMessageA(reinterpret_cast<HWND>(0x77), &msg));
    DestroyWindow(other);
}

TEST_F(UserTest, ShowingAndMovingWindows) {
    EXPECT_FALSE(IsWindowVisible(dialog)) << "the template has no WS_VISIBLE";
    EXPECT_FALSE(IsWindowVisible(Item(11))) << "a control is visible only in a visible dialog";
    EXPECT_FALSE(ShowWindow(dialog, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(Item(11)));
    EXPECT_TRUE(ShowWindow(dialog, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(dialog));
    seen.clear();
    ASSERT_TRUE(MoveWindow(dialog, 100, 50, 300, 200, TRUE));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_MOVE));
    EXPECT_EQ(seen[1].msg, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(seen[1].lParam, MAKELPARAM(300, 200));
    RECT r;
    ASSERT_TRUE(GetWindowRect(Item(10), &r));
    EXPECT_EQ(r.left, 106) << "the control's offset plus the dialog's";
    EXPECT_EQ(r.top, 63);
    EXPECT_FALSE(MoveWindow(reinterpret_cast<HWND>(0x77), 0, 0, 1, 1, TRUE));
    EXPECT_FALSE(GetWindowRect(dialog, nullptr));
}

TEST_F(UserTest, MessageBoxesAreRecordedAndAnswerWithTheirFirstButton) {
    struct Case {
        UINT type;
        int answer;
    };
    const Case kCases[] = {{MB_OK, IDOK},
                           {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
                           {MB_YESNO, IDYES},
                           {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDYES},
                           {5, 4}};
    for (const Case& c : kCases) {
        EXPECT_EQ(MessageBoxA(dialog, "Text \x80", "Caption", c.type), c.answer) << c.type;
    }
    EXPECT_EQ(MessageBoxW(nullptr, u"Wide", nullptr, MB_OK), IDOK);
    const auto boxes = KvTakeMessageBoxes();
    ASSERT_EQ(boxes.size(), std::size(kCases) + 1);
    EXPECT_EQ(boxes[0].owner, dialog);
    EXPECT_EQ(boxes[0].text, "Text \xe2\x82\xac");
    EXPECT_EQ(boxes[0].caption, "Caption");
    EXPECT_EQ(boxes[3].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes.back().caption, "Error") << "the default caption";
    EXPECT_TRUE(KvTakeMessageBoxes().empty());
    SetLastError(0);
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x77), "x", "", MB_OK), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(KvTakeMessageBoxes().empty());
}

TEST_F(UserTest, WinHelpIsRecorded) {
    EXPECT_TRUE(WinHelpA(dialog, "C:\\help\\file.hlp", HELP_CONTEXTPOPUP, 12));
    EXPECT_TRUE(WinHelpA(nullptr, nullptr, HELP_QUIT, 0));
    const auto calls = KvTakeWinHelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].window, dialog);
    EXPECT_EQ(calls[0].file, "C:\\help\\file.hlp");
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXTPOPUP));
    EXPECT_EQ(calls[0].data, 12u);
    EXPECT_EQ(calls[1].file, "");
}

} // namespace
