#include "CKvSaveRasterData.h"

CKvSaveRasterData::CKvSaveRasterData()
    : FlipY(0), MediaMaxY(0.0), SkipDrawing(0), DirectionY(0) {}

CKvSaveRasterData::~CKvSaveRasterData() = default;

HRESULT CKvSaveRasterData::SetExport(CExport* exportEngine) {
    Export = exportEngine;
    return exportEngine != nullptr ? S_OK : S_FALSE;
}

HRESULT CKvSaveRasterData::SetDescriptor(IKvDescriptorNative* descriptor) {
    Descriptor = descriptor;
    return descriptor != nullptr ? S_OK : S_FALSE;
}

HRESULT CKvSaveRasterData::SetFlipY(BOOL flipY, double mediaMaxY) {
    FlipY = flipY;
    MediaMaxY = mediaMaxY;
    return S_OK;
}

// The raster methods accept every call and draw nothing.

STDMETHODIMP CKvSaveRasterData::PutAttribute(BSTR, VARIANT) {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::EndObject() {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::CreateRasterStorage(LONG, LONG, LONG, LONG, LONG, BSTR, LONG, LONG*) {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::AddScanline1(KV_RASTER_TYPE, LONG, LONG, LONG, unsigned char*) {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::AddScanline2(KV_RASTER_TYPE, LONG, LONG, LONG*, LONG, unsigned char*) {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::StartPolyClipRegion(LONG, LONG*, LONG, LONG*, LONG) {
    return S_OK;
}

STDMETHODIMP CKvSaveRasterData::AppendPolyClipRegion(LONG, LONG*, LONG, LONG*, LONG) {
    return S_OK;
}
