// CKvSaveRasterData: the receiver of one raster block. The structure receiver makes it for a
// KV_RASTER_BLOCK, hands it the state of its page through the setters below and returns it to
// the host, which then calls CreateRasterStorage once, AddScanline1 for the rows and
// EndObject.
//
// The receiver assembles the rows into a packed DIB in movable global memory (a 40-byte
// BITMAPINFOHEADER, the colour table of the depth, then the rows bottom-up, uncompressed),
// places it on the page with CExport::DrawDib in points when the block ends, and frees it.
//
// Everything the host hands over is checked before a byte is written: the DIB's size is
// computed in 64 bits and must fit the 32-bit size the back end takes, and a line, a run or a
// row copy never reaches outside the rows.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "KvFilter_REDE.h"

#include "CExport.h"
#include "ExportRef.h"

#include <cstdint>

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
    // PutAttribute, AddScanline2 and the clip regions do nothing. A call into the storage while the
    // receiver waits for the host is E_UNEXPECTED (InHostCall).
    STDMETHOD(PutAttribute)(BSTR Name, VARIANT Value) override;
    // EndObject places the DIB with DrawDib and SRCCOPY, transparent when the descriptor named a
    // colour, unless the page is skipped or the back end is gone, and frees the storage in any case
    // (as the receiver's end does); an image the back end could not draw is EndObject's failure.
    // Without a descriptor the pixel size is taken as points at the page origin; with one the
    // corners go through TransformPoint2D, a turned image is drawn upright at the scale of the
    // turn's bounding box, and the page mapping follows "DirectionY" (y up) or mirrors about the
    // page's top edge.
    STDMETHOD(EndObject)() override;
    // CreateRasterStorage takes 1, 4, 8, 16, 24 and 32 bits (32 stored as 24), refuses other depths
    // (E_FAIL), sizes not above 0 and colour counts outside 0 to 256 (E_INVALIDARG) and builds the
    // DIB: the depth's full colour table with the entries the host declared copied in (a 1-bit
    // raster is always white for 0 and black for 1), zeroed rows, its size computed in 64 bits and
    // refused beyond 32 (E_OUTOFMEMORY). A second storage replaces the first. The descriptor's
    // "TransparentColor" is read here.
    STDMETHOD(CreateRasterStorage)
    (LONG Width, LONG Height, LONG BitsPerPixel, LONG DpiX, LONG DpiY, BSTR Compression, LONG NoColors,
     LONG* ColorTable) override;
    // AddScanline1 checks the whole call before writing (no storage E_FAIL; a first line outside
    // the image or a line length not above 0 E_INVALIDARG; null lines E_POINTER); lines of a strip
    // past the last line are skipped. RGB, RGBA and index lines are copied, line n into row
    // Height - 1 - n, at most a row's bytes of each line (the fourth byte of each pixel of a 32-bit
    // raster's colour lines dropped; index lines whole) and the rest of a shorter line's row left
    // zero; 16- and 32-bit run lists set single bits, most significant first; other line kinds are
    // ignored.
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

    // The most colour-table entries a host may send: a DIB's table never holds more.
    static constexpr LONG kMaxColors = 256;

    int32_t Width;        // pixels per row, from CreateRasterStorage
    int32_t Height;       // rows, from CreateRasterStorage
    int32_t BitsPerPixel; // depth of the storage: 1, 4, 8, 16 or 24 (32 is stored as 24)
    int32_t NoColors;     // colour entries copied into the storage; 2 for a 1-bit raster given 0
    int32_t DpiX, DpiY;   // the host's resolution; kept, not used
    int32_t Stride;       // bytes per DIB row, padded to a multiple of 4
    // The descriptor's "TransparentColor" (0x00BBGGRR), or -1 when none was named.
    int32_t TransparentColor;
    BOOL FlipY;       // y coordinates are mirrored about MediaMaxY
    double MediaMaxY; // the page's top edge after the page set-up's shift, in drawing units
    BYTE* Bits;       // the DIB's first pixel row; non-null while the storage can take rows
    BYTE* RowCursor;  // the DIB row that the next line of AddScanline1 goes to
    // The block's descriptor; the receiver holds a reference to it.
    CComPtr<IKvDescriptorNative> Descriptor;
    // The document's back end, owned by the filter object; null once it is gone.
    CExportRef Export;
    BITMAPINFOHEADER* Header; // start of the locked storage: the DIB itself
    HGLOBAL Storage;          // the movable global memory block that holds the DIB
    int32_t StorageSize;      // byte size of Storage
    BOOL SkipDrawing;         // the page lies beyond the page limit: nothing is drawn
    BOOL DirectionY;          // the structure level's "DirectionY" attribute
    // The host declared 32 bits per pixel: its RGB lines carry 4 bytes per pixel, of which
    // the first 3 go into the DIB.
    BOOL DropFourthByte;
    // A call of the receiver is waiting for the host (the descriptor's attribute or transform):
    // a call back into the storage from there (a new storage, lines, the block's end) answers
    // E_UNEXPECTED, so that nothing the waiting call uses changes or is freed under it.
    BOOL InHostCall;

private:
    // Places the DIB on the page (EndObject without the freeing); the back end's result.
    HRESULT Draw(CExport* exportEngine);
    // Unlocks and frees the storage; the receiver has none afterwards.
    void FreeStorage();
    // One line of AddScanline1 into the row at RowCursor; line holds lineBytes bytes, of which
    // every fourth is left out when dropFourthByte is set.
    void CopyRow(const BYTE* line, int64_t lineBytes, bool dropFourthByte);
    void DecodeRuns(KV_RASTER_TYPE type, const BYTE* line, int64_t lineBytes);
};
