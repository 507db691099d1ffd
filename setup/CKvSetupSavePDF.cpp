// The PDF save filter's setup page: its bindings, its texts and its change handlers.
#include "CKvSetupSavePDF.h"

#include "CKvResStrings.h"

#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

// The user-interface text file, beside the module.
const char kUiTextFile[] = "KvFilter_REDE.txt";

// Section 0 of the text file: the label of each control, by index.
const int kLabelControls[] = {
    CKvSetupSavePDF::IDC_COMPATIBILITY_GROUP,
    CKvSetupSavePDF::IDC_DRAWMODE,
    CKvSetupSavePDF::IDC_LAYERS,
    CKvSetupSavePDF::IDC_STANDARD_GROUP,
    CKvSetupSavePDF::IDC_STANDARD_LABEL,
    CKvSetupSavePDF::IDC_MARKUP_GROUP,
    CKvSetupSavePDF::IDC_MARKUPS,
    CKvSetupSavePDF::IDC_COMPRESSION_GROUP,
    CKvSetupSavePDF::IDC_COMPRESSION_LABEL,
    CKvSetupSavePDF::IDC_LARGEFORMAT,
};

// Sections 1 and 2: the items of the two lists; an item's position is the setting's value.
const int kStandardItems = 7;
// LoadUiTexts asks section 2 for indices 0 to 2 and adds what it finds in that order, so entry 2
// lands at position 2 only when entries 0 and 1 were found too.
const int kMonoCompressionItems = 3;

} // namespace

// IPropertyPageImpl loads the page's title, help file name and description from these string
// resource numbers when the frame asks for page information, so they must be set before that.
CKvSetupSavePDF::CKvSetupSavePDF() {
    m_dwTitleID = IDS_TITLE;
    m_dwHelpFileID = IDS_HELPFILE;
    m_dwDocStringID = IDS_DOCSTRING;
}

// ExchangeSettings calls this when it finds the map empty. The exchange follows name order, not
// the order below, so PDFDrawMode comes before PDFLayers.
void CKvSetupSavePDF::InitSettingsMap() {
    SettingsMap.insert_or_assign("PDFLayers", ControlBinding(SETTING_CHECKBOX, IDC_LAYERS));
    SettingsMap.insert_or_assign("PDFDrawMode", ControlBinding(SETTING_CHECKBOX, IDC_DRAWMODE));
    SettingsMap.insert_or_assign("PDFStandard", ControlBinding(SETTING_COMBO_INDEX, IDC_STANDARD));
    SettingsMap.insert_or_assign("PDFMarkups", ControlBinding(SETTING_CHECKBOX, IDC_MARKUPS));
    SettingsMap.insert_or_assign("PDFMonoCompression",
                                 ControlBinding(SETTING_COMBO_INDEX, IDC_MONOCOMPRESSION));
    SettingsMap.insert_or_assign("PDFLargeFormat", ControlBinding(SETTING_CHECKBOX, IDC_LARGEFORMAT));
    // The member's address selects the int32_t* constructor: Number is set and Control stays 0.
    // The map points into this page object and must not outlive it.
    SettingsMap.insert_or_assign("PDFRasterResolution", ControlBinding(SETTING_LONG, &RasterResolution));
    SettingsMap.insert_or_assign("PDFTrueColorCompression",
                                 ControlBinding(SETTING_LONG, &TrueColorCompression));
}

LRESULT CKvSetupSavePDF::LoadUiTexts(UINT, WPARAM, LPARAM, BOOL&) {
    try {
        char module[MAX_PATH];
        const DWORD n = GetModuleFileNameA(_Module.GetModuleInstance(), module, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) {
            return 0; // no path, or one cut short: no file to read
        }
        char drive[_MAX_DRIVE];
        char dir[_MAX_DIR];
        errno = 0;
        _splitpath(module, drive, dir, nullptr, nullptr);
        if (errno == ERANGE) {
            // A folder too long for its part comes back empty, which would name a file in the
            // current directory instead of the one beside the module.
            return 0;
        }
        const std::string path = std::string(drive) + dir + kUiTextFile;

        auto table = std::make_unique<CKvResStrings>();
        if (!table->Load(path.c_str())) {
            return 0; // the template's texts stay, the lists stay empty
        }
        std::string text;
        for (int index = 0; index < static_cast<int>(std::size(kLabelControls)); ++index) {
            if (table->Get(0, index, text)) {
                ::SetDlgItemTextA(m_hWnd, kLabelControls[index], text.c_str());
            }
        }
        for (int index = 0; index < kStandardItems; ++index) {
            if (table->Get(1, index, text)) {
                ::SendDlgItemMessageA(m_hWnd, IDC_STANDARD, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(text.c_str()));
            }
        }
        for (int index = 0; index < kMonoCompressionItems; ++index) {
            if (table->Get(2, index, text)) {
                ::SendDlgItemMessageA(m_hWnd, IDC_MONOCOMPRESSION, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(text.c_str()));
            }
        }
    } catch (...) {
        // Out of memory: what was set stays.
    }
    return 0;
}

// Without the dirty flag, ExchangeSettings(TRUE) returns success without writing anything to the
// filter.
LRESULT CKvSetupSavePDF::OnCheckBoxClicked(WORD, WORD, HWND, BOOL&) {
    SetDirty(TRUE);
    return 0;
}

// Windows sends CBN_EDITCHANGE only for a combo box that has an edit field.
LRESULT CKvSetupSavePDF::OnStandardEditChange(WORD, WORD, HWND, BOOL&) {
    SetDirty(TRUE);
    return 0;
}

// CBN_SELCHANGE comes from the user's choice, not from CB_SETCURSEL, so selecting an item by code
// does not arrive here.
LRESULT CKvSetupSavePDF::OnStandardSelChange(WORD, WORD, HWND, BOOL&) {
    SetDirty(TRUE);
    return 0;
}

LRESULT CKvSetupSavePDF::OnMonoCompressionEditChange(WORD, WORD, HWND, BOOL&) {
    SetDirty(TRUE);
    return 0;
}

LRESULT CKvSetupSavePDF::OnMonoCompressionSelChange(WORD, WORD, HWND, BOOL&) {
    SetDirty(TRUE);
    return 0;
}
