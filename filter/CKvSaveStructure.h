// CKvSaveStructure: one level of the host's document above the drawing blocks (a document,
// contents or container level). CreateObject makes the next level down: another structure
// receiver, or a raster or vector receiver for a block. Pages change here: every container
// after the first ends the current page, containers beyond the page limit are skipped, and
// before the first block of a container that is not skipped the page is set up (BeginPage).
// The level carries the host options down the tree and hands each new receiver the part of
// them that it needs through plain setters, right after making it.
//
// Attribute names are compared without regard to ASCII case except "NodeID"; numbers are taken from
// the VARIANT's double, "DirectionY" only sets; "Layers" and "PenTable" values are used only when
// they are objects. CreateObject reads the object type as an integer (a host may pass any value),
// refuses unknown types with E_INVALIDARG and a null output with E_POINTER before anything happens,
// then needs a document (E_FAIL). Containers apply the page rules with the filter's Pages,
// FirstPagePending and PageCounter (which saturates); blocks run BeginPage once per level unless
// skipped. The level holds counted references to its descriptor, tables and filter object (through
// the filter's IUnknown).
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "KvFilter_REDE.h"
#include "KvHostInterfaces.h"

#include "CExport.h"
#include "ExportRef.h"

#include <cstdint>

class CKvFilterSavePDF;

// The base that carries ISupportErrorInfo and IKvSaveStructure.
template <class T, const CLSID* pclsid>
class ATL_NO_VTABLE IKvSaveStructureImpl : public ISupportErrorInfo, public IKvSaveStructure {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return InlineIsEqualGUID(riid, IID_IKvSaveStructure) ? S_OK : S_FALSE;
    }
};

class ATL_NO_VTABLE CKvSaveStructure : public IKvSaveStructureImpl<CKvSaveStructure, &CLSID_KvSaveStructure>,
                                       public CComObjectRootEx<CComSingleThreadModel>,
                                       public CComCoClass<CKvSaveStructure, &CLSID_KvSaveStructure> {
public:
    CKvSaveStructure();
    ~CKvSaveStructure();

    CKvSaveStructure(const CKvSaveStructure&) = delete;
    CKvSaveStructure& operator=(const CKvSaveStructure&) = delete;

    BEGIN_COM_MAP(CKvSaveStructure)
    COM_INTERFACE_ENTRY(IKvSaveStructure)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // IKvSaveStructure
    STDMETHOD(PutAttribute)(BSTR Name, VARIANT Value) override;
    STDMETHOD(CreateObject)
    (KV_OBJECT_TYPE ObjectType, VARIANT ObjectIndex, IKvDescriptorNative* pDescriptor,
     IUnknown** SaveObject) override;
    STDMETHOD(EndObject)() override;

    // Sets the page up for the first block of this level and begins it on the back end; sets
    // PageBegun. A box already known for the document asks for the previous box (BeginPage(0, 0, 0,
    // 0)). Otherwise the box is shifted to the origin by whole units (a minimum that is no number
    // or outside the int range is not shifted). With PDFLargeFormat, a side of 200 inches or more
    // gives the page a user unit (SetUserUnit of the back end, by its exportKind and dynamic_cast:
    // the library back end unless its standard is 1, the direct writer unless its pdfaPart is 1,
    // since PDF/A-1 has no user unit), only when the size in inches is a finite number; the points
    // per inch then follow the unit. The scale comes from the host's resolution, else the level's,
    // else a page larger than 14,400 units is fitted to 10,000 points (in PDF units under a user
    // unit); a scale that is not finite or not above 0 falls back to the last rule.
    void BeginPage();
    // The line the receivers mirror y about: the top edge of the page box in force (which this
    // level or an earlier one computed), or this level's own before any box is known.
    double MirrorLine() const;

    // The setters through which the filter and the parent level hand state to a new level.
    HRESULT SetExport(CExport* exportEngine);
    HRESULT SetDescriptor(IKvDescriptorNative* descriptor);
    HRESULT SetFilter(CKvFilterSavePDF* filter);
    HRESULT SetLayers(IKvLayers* layers);
    HRESULT SetPenTable(IKvPenTable* penTable);
    void SetSkipDrawing(BOOL skipDrawing) { SkipDrawing = skipDrawing; }
    void SetKeepDrawColors(BOOL keepDrawColors) { KeepDrawColors = keepDrawColors; }
    void SetUseMonoColor(BOOL useMonoColor) { UseMonoColor = useMonoColor; }
    void SetMonoColor(COLORREF monoColor) { MonoColor = monoColor; }
    void SetUsePenTable(BOOL usePenTable) { UsePenTable = usePenTable; }
    void SetPenMeasurement(BOOL penMeasurement) { PenMeasurement = penMeasurement; }
    void SetUseLineWeights(BOOL useLineWeights) { UseLineWeights = useLineWeights; }
    void SetUsePlotLayerSettings(BOOL usePlotLayerSettings) { UsePlotLayerSettings = usePlotLayerSettings; }
    void SetPDFLargeFormat(BOOL largeFormat) { PDFLargeFormat = largeFormat; }
    void SetUserDPI(double userDPI) { UserDPI = userDPI; }
    void SetUserRotation(double userRotation) { UserRotation = userRotation; }
    void SetOriginalScaling(double originalScaling) { OriginalScaling = originalScaling; }

    // The host's descriptor of this level.
    CComPtr<IKvDescriptorNative> Descriptor;
    // Host layer and pen tables, handed to the vector receivers.
    CComPtr<IKvLayers> Layers;
    CComPtr<IKvPenTable> PenTable;
    // Media box of this level in drawing units; the maxima are stored 1.0 above the values
    // given. BeginPage shifts the box to the origin.
    double MediaMinX;
    double MediaMinY;
    double MediaMaxX;
    double MediaMaxY;
    // Drawing units per inch: LpiX from the attribute, UserDPI from the host option (preferred).
    double LpiX;
    double UserDPI;
    double OriginalScaling;
    BOOL PageBegun;   // a block of this level has begun the page
    BOOL SkipDrawing; // this level lies beyond the page limit: its receivers draw nothing
    BOOL KeepDrawColors;
    BOOL DirectionY; // the host's Y axis already points up: receivers get no Y flip
    BOOL UseMonoColor;
    BOOL UsePenTable;
    COLORREF MonoColor;
    BOOL PenMeasurement; // pen-table widths are in millimetres (else inches)
    BOOL UseLineWeights;
    BOOL PDFLargeFormat;
    double UserRotation;
    BOOL UsePlotLayerSettings;
    // The document's back end, owned by the filter object; null once it is gone.
    CExportRef Export;
    // The filter object with the page bookkeeping; this level holds a reference to it.
    CKvFilterSavePDF* Filter;

private:
    // The level may reach the back end and the filter's page state: it has both, and its
    // document is still the filter's open one (not one closed since).
    bool HasDocument() const;
    HRESULT MakeStructure(IKvDescriptorNative* descriptor, IUnknown** saveObject);
    HRESULT MakeRaster(IKvDescriptorNative* descriptor, IUnknown** saveObject);
    template <class Receiver> HRESULT MakeVector(IKvDescriptorNative* descriptor, IUnknown** saveObject);

    // The filter's document count when the filter was handed over.
    uint32_t documentSerial_;
};
