// What the filter module carries for its setup page: dialog 106 and the three strings among its
// resources, and the user-interface text file beside it, with every label and list item.
#include "CKvResStrings.h"
#include "CKvSetupSavePDF.h"
#include "DialogTemplate.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// Loads the built filter module and compares its resources, and the text file in the same folder,
// with fixed expectations. Each test gets its own module handle from SetUp: the first passes it to
// the resource functions and makes a real dialog from the template, the second turns it into a
// path and reads the file through CKvResStrings.
CComModule _Module;

namespace {

class ModuleResources : public ::testing::Test {
protected:
    HMODULE module = nullptr;
    void SetUp() override {
        // A fatal failure here skips the test body. With a null handle the resource functions
        // would search the test program instead of the module.
        module = LoadLibraryA(KV_FILTER_MODULE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
};

TEST_F(ModuleResources, TheModuleCarriesDialog106AndThePagesStrings) {
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(106), MAKEINTRESOURCEW(5)), nullptr);
    const std::pair<UINT, const char*> strings[] = {
        {102, "PDF"}, {103, "Help File Name"}, {104, "PDF Save Options"}};
    for (const auto& [id, text] : strings) {
        char buffer[64];
        EXPECT_EQ(LoadStringA(module, id, buffer, sizeof buffer), static_cast<int>(std::string(text).size()));
        EXPECT_STREQ(buffer, text);
    }

    const testsupport::DialogTemplate frameTemplate(WS_POPUP, 300, 300);
    HWND frame = CreateDialogIndirectParamW(nullptr, frameTemplate.get(), nullptr, nullptr, 0);
    // The template is a child dialog, so it needs the frame as its parent. No dialog procedure is
    // given, so the controls show the template's own texts and nothing from the text file.
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(106), frame, nullptr, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetWindowLongW(page, GWL_STYLE) & (WS_CHILD | WS_CAPTION), WS_CHILD);
    struct Control {
        int id;
        const char* text;
        DWORD kind; // the style bits that make the kind
    };
    const Control controls[] = {
        {202, "Allow Use of Drawmode Operands", BS_AUTOCHECKBOX | WS_TABSTOP},
        {203, "Allow PDF Layers", BS_AUTOCHECKBOX | WS_TABSTOP},
        {213, "Enable Large Format PDF Files", BS_AUTOCHECKBOX | WS_TABSTOP},
        {209, "Create PDF Markups", BS_AUTOCHECKBOX | WS_TABSTOP},
        {206, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {210, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {201, "Compatibility Settings", BS_GROUPBOX},
        {204, "Standard Selection", BS_GROUPBOX},
        {207, "text", SS_LEFT | WS_GROUP},
        {208, "Markup Settings", BS_GROUPBOX},
        {205, "Standard Selection", BS_GROUPBOX},
        {211, "Static", SS_LEFT | WS_GROUP},
    };
    for (const Control& c : controls) {
        char buffer[64];
        ASSERT_NE(GetDlgItem(page, c.id), nullptr) << c.id;
        GetDlgItemTextA(page, c.id, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text) << c.id;
        // The comparison is exact, so any further style bit fails. A visible check box has style
        // 0x50010003; without WS_CHILD and WS_VISIBLE that leaves 0x00010003, which is
        // BS_AUTOCHECKBOX with WS_TABSTOP.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(GetDlgItem(page, c.id), GWL_STYLE)) &
                      ~(WS_CHILD | WS_VISIBLE),
                  c.kind)
            << c.id;
        EXPECT_EQ(SendDlgItemMessageA(page, c.id, CB_GETCOUNT, 0, 0), 0) << "no items in the template";
    }
    RECT r;
    ASSERT_TRUE(GetClientRect(page, &r));
    EXPECT_EQ(r.right, 435);
    EXPECT_EQ(r.bottom, 387);
    DestroyWindow(frame);
}

TEST_F(ModuleResources, TheTextFileBesideTheModuleHoldsEveryLabelAndItem) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(module, path, MAX_PATH), 0u);
    char drive[_MAX_DRIVE], dir[_MAX_DIR];
    // _splitpath leaves the trailing separator on dir, so the file name can follow it directly.
    _splitpath(path, drive, dir, nullptr, nullptr);
    CKvResStrings table;
    ASSERT_EQ(table.Load((std::string(drive) + dir + "KvFilter_REDE.txt").c_str()), 1);
    const std::pair<int, int> sections[] = {{0, 10}, {1, 7}, {2, 3}};
    for (const auto& [section, count] : sections) {
        std::string text;
        for (int index = 0; index < count; ++index) {
            EXPECT_EQ(table.Get(section, index, text), 1) << section << "-" << index;
            EXPECT_FALSE(text.empty());
        }
        // The count is one past the last index: section 1 holds 0 to 6, so 7 must not be found.
        EXPECT_EQ(table.Get(section, count, text), 0) << "nothing beyond the list";
    }
    std::string item;
    ASSERT_EQ(table.Get(1, 0, item), 1);
    EXPECT_EQ(item, "PDF 1.7") << "value 0 of the standard is plain PDF";
}

} // namespace
