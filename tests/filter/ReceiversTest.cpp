// The raster and vector receivers: their COM shape, their defaults and the setters through
// which the structure receiver hands them their state.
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
    EXPECT_EQ(r->Export, nullptr);
    EXPECT_FALSE(r->Descriptor);
    EXPECT_EQ(r->SkipDrawing, 0);
    EXPECT_EQ(r->DirectionY, 0);
    EXPECT_EQ(r->FlipY, 0);
    EXPECT_EQ(r->MediaMaxY, 0.0);

    RecordingExport e;
    // A null export is answered with S_FALSE, which is still a success code, so a caller testing
    // with FAILED would not notice it.
    EXPECT_EQ(r->SetExport(nullptr), S_FALSE);
    EXPECT_EQ(r->SetExport(&e), S_OK);
    EXPECT_EQ(r->Export, &e);
    EXPECT_EQ(r->SetDescriptor(nullptr), S_FALSE);
    r->SetSkipDrawing(1);
    r->SetDirectionY(1);
    EXPECT_EQ(r->SetFlipY(1, 612.5), S_OK);
    EXPECT_EQ(r->SkipDrawing, 1);
    EXPECT_EQ(r->DirectionY, 1);
    EXPECT_EQ(r->FlipY, 1);
    EXPECT_EQ(r->MediaMaxY, 612.5);

    // The calls without effect are accepted whatever they carry; a depth the receiver does not
    // store and lines without storage are refused. Nothing is drawn.
    CComQIPtr<IKvSaveRasterData> raster(ref);
    EXPECT_EQ(raster->PutAttribute(nullptr, CComVariant()), S_OK);
    EXPECT_EQ(raster->CreateRasterStorage(-1, -1, 7, 0, 0, nullptr, 5, nullptr), E_FAIL);
    EXPECT_EQ(raster->AddScanline1(KV_RASTER_RGB, 0, 100, 3, nullptr), E_FAIL);
    // Unlike AddScanline1 just above, this call succeeds without storage and with null data,
    // because it has no effect.
    EXPECT_EQ(raster->AddScanline2(KV_RASTER_RGB, 0, 1, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(raster->StartPolyClipRegion(4, nullptr, 1, nullptr, 0), S_OK);
    EXPECT_EQ(raster->AppendPolyClipRegion(4, nullptr, 1, nullptr, 0), S_OK);
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_TRUE(e.pages.empty());
}

// Runs the same checks on both vector receivers. T is the class whose fields are read directly,
// Interface is the COM interface it answers for, and version is what GetInterfaceVersion must
// report.
template <class T, class Interface> void CheckVectorReceiver(LONG version) {
    CComObject<T>* v = nullptr;
    CComPtr<IUnknown> ref = MakeReceiver(&v);
    CheckInterfaces<Interface>(ref);
    EXPECT_EQ(v->Export, nullptr);
    EXPECT_FALSE(v->Descriptor);
    EXPECT_FALSE(v->Layers);
    EXPECT_FALSE(v->PenTable);
    EXPECT_EQ(v->SkipDrawing, 0);
    EXPECT_EQ(v->KeepDrawColors, 0);
    EXPECT_EQ(v->UseMonoColor, 0);
    EXPECT_EQ(v->MonoColor, 0u);
    EXPECT_EQ(v->UsePenTable, 0);
    EXPECT_EQ(v->PenMeasurement, 0);
    EXPECT_EQ(v->FlipY, 0);
    EXPECT_EQ(v->MediaMaxY, 0.0);
    EXPECT_EQ(v->UseLineWeights, 0);
    // This is the one switch checked here that starts at 1, so the setter is later called with 0
    // to make a change visible.
    EXPECT_EQ(v->UsePlotLayerSettings, 1);

    RecordingExport e;
    EXPECT_EQ(v->SetExport(nullptr), S_FALSE);
    EXPECT_EQ(v->SetExport(&e), S_OK);
    EXPECT_EQ(v->SetDescriptor(nullptr), S_FALSE);
    EXPECT_EQ(v->SetLayers(nullptr), S_FALSE);
    EXPECT_EQ(v->SetPenTable(nullptr), S_FALSE);
    FakeLayers* layers = new FakeLayers();
    EXPECT_EQ(v->SetLayers(layers), S_OK);
    // The test's own reference is the first, and SetLayers adds the second. The refused null call
    // before it changed nothing.
    EXPECT_EQ(layers->Refs(), 2u) << "the receiver holds the table";
    v->SetSkipDrawing(1);
    v->SetKeepDrawColors(1);
    v->SetMonoColor(0x00445566);
    v->SetUseMonoColor(1);
    v->SetUsePenTable(1);
    v->SetPenMeasurement(1);
    v->SetUseLineWeights(1);
    EXPECT_EQ(v->SetFlipY(1, 99.5), S_OK);
    v->SetUsePlotLayerSettings(0);
    EXPECT_EQ(v->Export, &e);
    EXPECT_EQ(v->SkipDrawing, 1);
    EXPECT_EQ(v->KeepDrawColors, 1);
    EXPECT_EQ(v->MonoColor, 0x00445566u);
    EXPECT_EQ(v->UseMonoColor, 1);
    EXPECT_EQ(v->UsePenTable, 1);
    EXPECT_EQ(v->PenMeasurement, 1);
    EXPECT_EQ(v->UseLineWeights, 1);
    EXPECT_EQ(v->FlipY, 1);
    EXPECT_EQ(v->MediaMaxY, 99.5);
    EXPECT_EQ(v->UsePlotLayerSettings, 0);

    CComQIPtr<Interface> vector(ref);
    LONG reported = 0;
    EXPECT_EQ(vector->GetInterfaceVersion(&reported), S_OK);
    EXPECT_EQ(reported, version);
    EXPECT_EQ(vector->GetInterfaceVersion(nullptr), E_POINTER);
    // A count of 1000 with a null point array must succeed, which it can only do if the points are
    // not read.
    EXPECT_EQ(vector->AppendPolygon(1000, nullptr, VARIANT_TRUE), S_OK);
    EXPECT_EQ(vector->AppendLayer(3), S_OK);
    EXPECT_EQ(vector->EndObject(), S_OK);
    // Both smart pointers refer to the receiver, so both must let go before it is destroyed and
    // gives back its reference to the table. The count then falls from 2 to 1, and the test drops
    // the last one itself.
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
