// CKvFilterSavePDF: the COM object that the host creates to save a document as PDF. For the
// length of one document it owns the PDF back end: CreateDocument makes it, hands it the
// settings and the host's options, begins the document on the host's output stream and returns
// the root structure receiver, through which the host pushes its document; CloseDocument ends
// the last page and the document and destroys the back end. The object also keeps the page
// bookkeeping of the document (the page limit, whether the first page is still to come, the
// count of later pages), which the structure receivers read and advance. It holds the eight PDF
// settings, which the host stores and restores through the settings interface (IKvSetupImpl),
// and names the setup page as its property page.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "KvFilter_REDE.h"
#include "KvHostInterfaces.h"

#include "CExport.h"
#include "IKvSetupImpl.h"

#include <cstdint>
#include <memory>

// The base that carries ISupportErrorInfo and IKvFilterSave. The system sets no COM error
// information; the answer only says which interface could carry it.
template <class T, const CLSID* pclsid>
class ATL_NO_VTABLE IKvFilterSaveImpl : public ISupportErrorInfo, public IKvFilterSave {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return InlineIsEqualGUID(riid, IID_IKvFilterSave) ? S_OK : S_FALSE;
    }
};

// The layer records made from a host layer table: records[0 .. filled) are the layers in the
// host's enumeration order; size is the number of records allocated.
struct LayerRecordArray {
    std::unique_ptr<LayerRecord[]> records;
    int32_t size = 0;
    int32_t filled = 0;
    // The table's enumerator went on beyond kMaxLayers items: no records were made.
    bool tooMany = false;
    // The most layers a table may enumerate; the first pass stops after one more.
    static constexpr int64_t kMaxLayers = 65536;
};

class ATL_NO_VTABLE CKvFilterSavePDF
    : public IKvFilterSaveImpl<CKvFilterSavePDF, &CLSID_KvFilterSavePDF>,
      public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CKvFilterSavePDF, &CLSID_KvFilterSavePDF>,
      public IKvSetupImpl<CKvFilterSavePDF, &CLSID_KvFilterSavePDF, &CLSID_KvSetupSavePDF> {
public:
    CKvFilterSavePDF();
    ~CKvFilterSavePDF();

    CKvFilterSavePDF(const CKvFilterSavePDF&) = delete;
    CKvFilterSavePDF& operator=(const CKvFilterSavePDF&) = delete;

    // The class's registration, named in the module's object map: runs the filter's registry
    // script with VERSION, the module's product version (defined with the module's entry points).
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CKvFilterSavePDF)
    COM_INTERFACE_ENTRY(IKvFilterSave)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    COM_INTERFACE_ENTRY(IKvSetup)
    END_COM_MAP()

    // IKvFilterSave
    //
    // CreateDocument: a null output is E_POINTER, a call from inside a running CreateDocument
    // (through the host's option reads) E_UNEXPECTED; an open document is closed first (as
    // CloseDocument does). The root receiver is handed out, then the stream is taken from the data
    // object's storage (E_FAIL without one), the back end CPDFDynaExport is made with copies of
    // PDFStandard, PDFMonoCompression, PDFTrueColorCompression and PDFRasterResolution, the host
    // options are read through IKvDescriptor (each applied only when read; "Layers" only with
    // layers on and a standard other than 1, "Layers" and "CustomProperties" only when they carry
    // an object), the layer table and the custom properties go to the back end (properties whose
    // name is no string are skipped, values converted to text, those that do not convert skipped),
    // markups and draw modes are set, and BeginDocument begins the document; only then does the
    // root receiver get its state. A layer table that enumerates beyond kMaxLayers items refuses
    // the document (E_INVALIDARG, no receiver, the options as they were); a failed BeginDocument is
    // this call's failure and leaves no document open.
    STDMETHOD(CreateDocument)
    (IKvDataObject* DataObject, IKvDescriptorNative* Descriptor, IUnknown** SaveObject) override;
    // CloseDocument ends the page and the document, lets go of the back end (a receiver call still
    // running keeps it until it returns) and returns EndDocument's failure, so that a PDF that did
    // not reach the stream is reported; without a document it succeeds. The object's end closes an
    // open document the same way.
    STDMETHOD(CloseDocument)() override;

    // The eight settings and the members that hold them.
    void InitSettingsMap() override;

    // Reads a host layer table into records: two passes over its enumerator, the first for the
    // count (the records are sized by it, never by a layer number, which a host could make huge),
    // the second fills at most that many records in enumeration order. False when the object is no
    // layer table, it cannot be enumerated, it enumerates more than kMaxLayers items (out->tooMany)
    // or the records cannot be allocated.
    static bool ReadLayerRecords(IUnknown* layerTable, LayerRecordArray* out);

    // Copies a layer name into a record's field in the thread's ANSI code page, cut at a
    // character boundary (no split surrogate pair) to the 79 bytes that fit before the terminator.
    // A null name is empty.
    static void CopyLayerName(char (&field)[80], const WCHAR* name);

    // Output stream of the current document, taken from the data object's storage.
    CComPtr<IStream> Stream;
    // Back end of the current document: made by CreateDocument, deleted by CloseDocument.
    CExport* Export;
    // Host options, kept between documents until a descriptor supplies them again.
    BOOL KeepDrawColors;
    BOOL UseMonoColor;
    COLORREF MonoColor;
    BOOL UsePenTable;
    BOOL UseLineWeights;
    BOOL MarkupData;
    // Settings, changed only through the settings interface and the "PDFLargeFormat" option.
    // Defaults: PDFLayers 1, PDFDrawMode 1, PDFStandard 0, PDFMarkups 0, PDFMonoCompression 1,
    // PDFRasterResolution 300, PDFLargeFormat 1, PDFTrueColorCompression 1. A document gets copies
    // of them when CreateDocument makes its back end.
    BOOL PDFLayers;
    BOOL PDFDrawMode;
    int PDFStandard;
    BOOL PDFMarkups;
    int PDFMonoCompression;
    int PDFRasterResolution;
    BOOL PDFLargeFormat;
    // Page bookkeeping of the current document.
    BOOL FirstPagePending;
    BOOL UsePlotLayerSettings;
    int Pages;
    int PageCounter;
    int PDFTrueColorCompression;
    // Counts the documents closed on this object. A receiver remembers the count it was made
    // under: once its document is closed it no longer reaches the back end, even when the next
    // document's back end happens to take the same address.
    uint32_t DocumentSerial;

private:
    // CreateDocument is running: the host's option reads may call back into the filter, and a
    // nested CreateDocument answers E_UNEXPECTED instead of replacing the document being made.
    bool creatingDocument_ = false;
    // Ends the last page and the document and deletes the back end; S_OK when there is none,
    // else what the back end's EndDocument returned.
    HRESULT CloseOpenDocument();
};
