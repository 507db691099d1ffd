// CKvSaveRasterData: the receiver of one raster block. The structure receiver makes it for a
// KV_RASTER_BLOCK, hands it the state of its page through the setters below and returns it to
// the host, which then pushes the block's rows through IKvSaveRasterData.
//
// The receiver keeps the state it is handed; its methods accept every call and draw nothing.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "KvFilter_REDE.h"

#include "CExport.h"
#include "ExportRef.h"

// The base that carries ISupportErrorInfo and IKvSaveRasterData.
template <class T, const CLSID* pclsid>
class ATL_NO_VTABLE IKvSaveRasterDataImpl : public ISupportErrorInfo, public IKvSaveRasterData {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return InlineIsEqualGUID(riid, IID_IKvSaveRasterData) ? S_OK : S_FALSE;
    }
};

class ATL_NO_VTABLE CKvSaveRasterData
    : public IKvSaveRasterDataImpl<CKvSaveRasterData, &CLSID_KvSaveRasterData>,
      public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CKvSaveRasterData, &CLSID_KvSaveRasterData> {
public:
    CKvSaveRasterData();
    ~CKvSaveRasterData();

    CKvSaveRasterData(const CKvSaveRasterData&) = delete;
    CKvSaveRasterData& operator=(const CKvSaveRasterData&) = delete;

    BEGIN_COM_MAP(CKvSaveRasterData)
    COM_INTERFACE_ENTRY(IKvSaveRasterData)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // IKvSaveRasterData
    STDMETHOD(PutAttribute)(BSTR Name, VARIANT Value) override;
    STDMETHOD(EndObject)() override;
    STDMETHOD(CreateRasterStorage)
    (LONG Width, LONG Height, LONG BitsPerPixel, LONG DpiX, LONG DpiY, BSTR Compression, LONG NoColors,
     LONG* ColorTable) override;
    STDMETHOD(AddScanline1)
    (KV_RASTER_TYPE DataType, LONG StartLine, LONG NoLines, LONG BytesPerLine,
     unsigned char* Scanlines) override;
    STDMETHOD(AddScanline2)
    (KV_RASTER_TYPE DataType, LONG StartLine, LONG NoLines, LONG* BytesPerLine, LONG BufferSize,
     unsigned char* Scanlines) override;
    STDMETHOD(StartPolyClipRegion)
    (LONG NoPoints, LONG* Region, LONG lPolys, LONG* pPolys, LONG lEvenOdd) override;
    STDMETHOD(AppendPolyClipRegion)
    (LONG NoPoints, LONG* Region, LONG lPolys, LONG* pPolys, LONG lEvenOdd) override;

    // The setters through which the structure receiver hands the block its page's state.
    HRESULT SetExport(CExport* exportEngine);
    HRESULT SetDescriptor(IKvDescriptorNative* descriptor);
    void SetSkipDrawing(BOOL skipDrawing) { SkipDrawing = skipDrawing; }
    void SetDirectionY(BOOL directionY) { DirectionY = directionY; }
    HRESULT SetFlipY(BOOL flipY, double mediaMaxY);

    BOOL FlipY;       // y coordinates are mirrored about MediaMaxY
    double MediaMaxY; // the page's top edge after the page set-up's shift, in drawing units
    // The block's descriptor; the receiver holds a reference to it.
    CComPtr<IKvDescriptorNative> Descriptor;
    // The document's back end, owned by the filter object; null once it is gone.
    CExportRef Export;
    BOOL SkipDrawing; // the page lies beyond the page limit: nothing is drawn
    BOOL DirectionY;  // the structure level's "DirectionY" attribute
};
