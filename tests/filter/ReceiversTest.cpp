// The raster and vector receivers: their COM shape and the results of the setters through which
// the structure receiver hands them their state (what that state draws is in the raster and
// vector tests).
#include "FilterTestSupport.h"

namespace {

using namespace filtertest;

template <class T> CComPtr<IUnknown> MakeReceiver(CComObject<T>** made) {
    // CComObject's CreateInstance hands back an object with a reference count of zero. The CComPtr
    // built on the next line takes the first reference, so the raw pointer left in made is valid
    // only while the returned pointer, or another reference, is held.
    EXPECT_EQ(CComObject<T>::CreateInstance(made), S_OK);
    return CComPtr<IUnknown>((*made)->GetUnknown());
}

// The identity is the receiver's own interface; ISupportErrorInfo answers for it alone.
template <class Interface> void CheckInterfaces(IUnknown* unknown) {
    CComQIPtr<Interface> own(unknown);
    ASSERT_TRUE(own);
    EXPECT_EQ(static_cast<IUnknown*>(own.p), unknown);
    CComQIPtr<ISupportErrorInfo> errorInfo(unknown);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(Interface)), S_OK);
    // S_FALSE is the regular answer for an interface without error information, so the check asks
    // for exactly that value and not merely for a failure.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IKvSaveStructure), S_FALSE);
    CComPtr<IKvSaveStructure> structure;
    EXPECT_EQ(unknown->QueryInterface(IID_IKvSaveStructure, reinterpret_cast<void**>(&structure)),
              E_NOINTERFACE);
}

TEST(Receivers, RasterReceiver) {
    CComObject<CKvSaveRasterData>* r = nullptr;
    CComPtr<IUnknown> ref = MakeReceiver(&r);
    CheckInterfaces<IKvSaveRasterData>(ref);

    RecordingExport e;
    EXPECT_EQ(r->SetExport(nullptr), S_FALSE);
    EXPECT_EQ(r->SetExport(&e), S_OK);
    EXPECT_EQ(r->SetDescriptor(nullptr), S_FALSE);
    EXPECT_EQ(r->SetFlipY(1, 612.5), S_OK);

    // The calls without effect are accepted whatever they carry; a depth the receiver does not
    // store and lines without storage are refused. Nothing is drawn.
    CComQIPtr<IKvSaveRasterData> raster(ref);
    EXPECT_EQ(raster->PutAttribute(nullptr, CComVariant()), S_OK);
    EXPECT_EQ(raster->CreateRasterStorage(-1, -1, 7, 0, 0, nullptr, 5, nullptr), E_FAIL);
    EXPECT_EQ(raster->AddScanline1(KV_RASTER_RGB, 0, 100, 3, nullptr), E_FAIL);
    EXPECT_EQ(raster->AddScanline2(KV_RASTER_RGB, 0, 1, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(raster->StartPolyClipRegion(4, nullptr, 1, nullptr, 0), S_OK);
    EXPECT_EQ(raster->AppendPolyClipRegion(4, nullptr, 1, nullptr, 0), S_OK);
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_TRUE(e.pages.empty());
}

template <class T, class Interface> void CheckVectorReceiver(LONG version) {
    CComObject<T>* v = nullptr;
    CComPtr<IUnknown> ref = MakeReceiver(&v);
    CheckInterfaces<Interface>(ref);

    RecordingExport e;
    EXPECT_EQ(v->SetExport(nullptr), S_FALSE);
    EXPECT_EQ(v->SetExport(&e), S_OK);
    EXPECT_EQ(v->SetDescriptor(nullptr), S_FALSE);
    EXPECT_EQ(v->SetLayers(nullptr), S_FALSE);
    EXPECT_EQ(v->SetPenTable(nullptr), S_FALSE);
    FakeLayers* layers = new FakeLayers();
    EXPECT_EQ(v->SetLayers(layers), S_OK);
    EXPECT_EQ(layers->Refs(), 2u) << "the receiver holds the table";
    EXPECT_EQ(v->SetFlipY(1, 99.5), S_OK);

    CComQIPtr<Interface> vector(ref);
    LONG reported = 0;
    EXPECT_EQ(vector->GetInterfaceVersion(&reported), S_OK);
    EXPECT_EQ(reported, version);
    EXPECT_EQ(vector->GetInterfaceVersion(nullptr), E_POINTER);
    // A block that is not drawn accepts a shape without reading its array; a drawn one refuses it.
    EXPECT_EQ(vector->AppendPolygon(1000, nullptr, VARIANT_TRUE), E_POINTER);
    v->SetSkipDrawing(1);
    EXPECT_EQ(vector->AppendPolygon(1000, nullptr, VARIANT_TRUE), S_OK);
    EXPECT_EQ(vector->AppendLayer(3), S_OK);
    EXPECT_EQ(vector->EndObject(), S_OK);
    vector.Release();
    ref.Release();
    EXPECT_EQ(layers->Refs(), 1u) << "released with the receiver";
    layers->Release();
}

TEST(Receivers, VectorReceiver) {
    CheckVectorReceiver<CKvSaveVectorData, IKvSaveVectorData>(188);
}

// The double receiver differs in these checks only by its class, its interface and the version
// number it reports.
TEST(Receivers, DoubleVectorReceiver) {
    CheckVectorReceiver<CKvSaveVectorDataD, IKvSaveVectorDataD>(301);
}

} // namespace
