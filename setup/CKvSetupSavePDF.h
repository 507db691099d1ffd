// CKvSetupSavePDF: the property page of the PDF save filter (class KvSetupSavePDF). Dialog 106
// shows four of the PDF settings as check boxes and two as drop-down lists; the two settings
// without a control ("PDFRasterResolution", "PDFTrueColorCompression") are carried through page
// members, so that applying the page writes all eight settings back. Labels and list items come
// from the text file KvFilter_REDE.txt beside the module, read each time the dialog is made.
//
// Dialog 106 (module/KvSetupSavePDF.dlg, compiled by kv_compile_dialog and embedded as a resource
// of the module) is a child dialog of 290 x 238 units (435 x 387 pixels) without caption: check
// boxes 202, 203, 213 and 209, drop-down lists 206 and 210, group boxes 201, 204, 208 and 205,
// labels 207 and 211, whose template texts are fallbacks for the file's. The strings 102 "PDF" (the
// page's title), 103 "Help File Name" (its help file) and 104 "PDF Save Options" (its description)
// serve GetPageInfo and Help. Registry script 105 (module/KvSetupSavePDF.rgs) writes, under HKCR
// only, the ProgIDs "KvFilter_REDE.KvSetupSavePDF.1" and "KvFilter_REDE.KvSetupSavePDF" (with
// CurVer) and the class key with InprocServer32 (the module, Apartment); the class key names no
// ProgID and no type library.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "KvFilter_REDE.h"

#include "CKvSetupImpl.h"

#include <cstdint>

class ATL_NO_VTABLE CKvSetupSavePDF : public CComObjectRootEx<CComSingleThreadModel>,
                                      public CComCoClass<CKvSetupSavePDF, &CLSID_KvSetupSavePDF>,
                                      public CKvSetupImpl<CKvSetupSavePDF, &CLSID_KvFilterSavePDF> {
public:
    // The dialog template, and the string resources of the page title, the help file name and
    // the page's description.
    enum { IDD = 106 };
    enum { IDS_TITLE = 102, IDS_HELPFILE = 103, IDS_DOCSTRING = 104 };

    // The controls of dialog 106.
    enum {
        IDC_COMPATIBILITY_GROUP = 201,
        IDC_DRAWMODE = 202,
        IDC_LAYERS = 203,
        IDC_STANDARD_GROUP = 204,
        IDC_COMPRESSION_GROUP = 205,
        IDC_STANDARD = 206,
        IDC_STANDARD_LABEL = 207,
        IDC_MARKUP_GROUP = 208,
        IDC_MARKUPS = 209,
        IDC_MONOCOMPRESSION = 210,
        IDC_COMPRESSION_LABEL = 211,
        IDC_LARGEFORMAT = 213,
    };

    CKvSetupSavePDF();

    // The class registers through the module's registry script "REGISTRY" 105.
    DECLARE_REGISTRY_RESOURCEID(105)

    BEGIN_COM_MAP(CKvSetupSavePDF)
    COM_INTERFACE_ENTRY(IPropertyPage)
    END_COM_MAP()

    BEGIN_MSG_MAP(CKvSetupSavePDF)
    CHAIN_MSG_MAP(IPropertyPageImpl<CKvSetupSavePDF>)
    MESSAGE_HANDLER(WM_INITDIALOG, LoadUiTexts)
    COMMAND_HANDLER(IDC_DRAWMODE, BN_CLICKED, OnCheckBoxClicked)
    COMMAND_HANDLER(IDC_LAYERS, BN_CLICKED, OnCheckBoxClicked)
    COMMAND_HANDLER(IDC_LARGEFORMAT, BN_CLICKED, OnCheckBoxClicked)
    COMMAND_HANDLER(IDC_MARKUPS, BN_CLICKED, OnCheckBoxClicked)
    COMMAND_HANDLER(IDC_STANDARD, CBN_EDITCHANGE, OnStandardEditChange)
    COMMAND_HANDLER(IDC_STANDARD, CBN_SELCHANGE, OnStandardSelChange)
    COMMAND_HANDLER(IDC_MONOCOMPRESSION, CBN_EDITCHANGE, OnMonoCompressionEditChange)
    COMMAND_HANDLER(IDC_MONOCOMPRESSION, CBN_SELCHANGE, OnMonoCompressionSelChange)
    END_MSG_MAP()

    // The eight settings: six controls and two members.
    void InitSettingsMap() override;

    // WM_INITDIALOG: the labels and list items from KvFilter_REDE.txt in the folder of the module
    // holding the page (GetModuleFileNameA of _Module's instance; a path that would be cut, or
    // whose folder is too long for _splitpath's part, reads nothing, never a file of the current
    // folder). Entries 0-0 to 0-9 relabel the controls 201, 202, 203, 204, 207, 208, 209, 205, 211
    // and 213; entries 1-0 to 1-6 and 2-0 to 2-2 are added to the lists 206 and 210 (CB_ADDSTRING)
    // in index order. An item's position is the setting's value, so a missing entry moves the later
    // items up and changes what they stand for; without the file the template's texts stay and the
    // lists stay empty (the list settings then cannot be shown).
    LRESULT LoadUiTexts(UINT, WPARAM, LPARAM, BOOL&);

    // A click on a check box (BN_CLICKED) and a choice or edit in either list (CBN_SELCHANGE,
    // CBN_EDITCHANGE) make the page dirty; SetDirty tells the site once. Changes made by a program
    // (CheckDlgButton) and other notifications leave it clean.
    LRESULT OnCheckBoxClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnStandardEditChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnStandardSelChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnMonoCompressionEditChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnMonoCompressionSelChange(WORD, WORD, HWND, BOOL&);

    // "PDFRasterResolution" and "PDFTrueColorCompression" while the page is open.
    int32_t RasterResolution = 300;
    int32_t TrueColorCompression = 1;
};
