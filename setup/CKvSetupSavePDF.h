// CKvSetupSavePDF: the property page of the PDF save filter (class KvSetupSavePDF). Dialog 106
// shows four of the PDF settings as check boxes and two as drop-down lists; the two settings
// without a control ("PDFRasterResolution", "PDFTrueColorCompression") are carried through page
// members, so that applying the page writes all eight settings back. Labels and list items come
// from the text file KvFilter_REDE.txt beside the module, read each time the dialog is made.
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

    // WM_INITDIALOG: the labels and list items from the text file beside the module.
    LRESULT LoadUiTexts(UINT, WPARAM, LPARAM, BOOL&);

    // Any change the user makes makes the page dirty.
    LRESULT OnCheckBoxClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnStandardEditChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnStandardSelChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnMonoCompressionEditChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnMonoCompressionSelChange(WORD, WORD, HWND, BOOL&);

    // "PDFRasterResolution" and "PDFTrueColorCompression" while the page is open.
    int32_t RasterResolution = 300;
    int32_t TrueColorCompression = 1;
};
