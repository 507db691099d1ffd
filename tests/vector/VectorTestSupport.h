// Test support for the vector receivers: a host's layer and pen tables that record what they
// are asked, receivers made and configured as the structure receiver makes them, and the twins'
// differently named methods under one name each, so that a test can run against both twins.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "CKvSaveVectorData.h"
#include "CKvSaveVectorDataD.h"
#include "RecordingExport.h"

namespace kvtest {

// A host object with a reference count of its own; it starts with one reference.
template <class Interface> class FakeObject : public Interface {
public:
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(Interface))) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG Refs() const { return refs_; }

protected:
    virtual ~FakeObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// The host's layer table. Layers it does not hold answer E_INVALIDARG with the outputs untouched.
class FakeLayers : public FakeObject<IKvLayers> {
public:
    struct Layer {
        VARIANT_BOOL visible = VARIANT_TRUE;
        VARIANT_BOOL plot = VARIANT_TRUE;
        HRESULT result = S_OK;        // what GetLayer answers
        bool writesOnFailure = false; // a failing GetLayer still writes its outputs
    };
    // The outputs' values as the receiver handed them in.
    struct Presets {
        std::string query;
        LONG state;
        VARIANT_BOOL flag, visible, plot, lastFlag;
        bool nameNull;
    };

    std::map<LONG, Layer> layers;
    std::vector<Presets> queries;

    // "GetLayer(3) GetLayerEx(3)"
    std::string Queries() const;

    STDMETHOD(GetEnumerator)(IUnknown** Enumerator) override;
    STDMETHOD(GetLayer)
    (LONG LayerNumber, BSTR* Name, LONG* State, VARIANT_BOOL* Flag, VARIANT_BOOL* Visible) override;
    STDMETHOD(GetLayerEx)
    (LONG LayerNumber, BSTR* Name, LONG* State, VARIANT_BOOL* Flag, VARIANT_BOOL* Visible, VARIANT_BOOL* Plot,
     VARIANT_BOOL* LastFlag) override;
};

// The host's pen table. Pens it does not hold answer E_INVALIDARG with the outputs untouched.
class FakePenTable : public FakeObject<IKvPenTable> {
public:
    struct Pen {
        double width;
        LONG color;
    };
    struct Presets {
        LONG number, reserved;
        double width;
        LONG color;
    };
    std::map<LONG, Pen> pens;
    std::vector<Presets> queries;

    STDMETHOD(GetPen)(LONG PenNumber, LONG* Reserved, double* Width, LONG* Color) override;
};

// What the structure receiver hands a new vector receiver (defaults as a plain page gives them).
struct BlockOptions {
    BOOL skipDrawing = 0;
    BOOL keepDrawColors = 0;
    COLORREF monoColor = 0;
    BOOL useMonoColor = 0;
    BOOL usePenTable = 0;
    BOOL penMeasurement = 0;
    BOOL useLineWeights = 0;
    BOOL flipY = 0;
    double mediaMaxY = 0.0;
    BOOL usePlotLayerSettings = 1;
    IKvLayers* layers = nullptr;
    IKvPenTable* penTable = nullptr;
    IKvDescriptorNative* descriptor = nullptr;
};

template <class R> struct TwinOf;
template <> struct TwinOf<CKvSaveVectorData> {
    using Interface = IKvSaveVectorData;
    using Coord = LONG;
    static constexpr bool kInteger = true;
};
template <> struct TwinOf<CKvSaveVectorDataD> {
    using Interface = IKvSaveVectorDataD;
    using Coord = double;
    static constexpr bool kInteger = false;
};

// A receiver made as CKvSaveStructure::CreateObject makes it: the object, then its setters in
// the structure receiver's order.
template <class R>
CComPtr<typename TwinOf<R>::Interface> MakeReceiver(CExport* backEnd, const BlockOptions& o = {}) {
    CComObject<R>* object = nullptr;
    if (FAILED(CComObject<R>::CreateInstance(&object)))
        return nullptr;
    CComPtr<typename TwinOf<R>::Interface> receiver(object);
    object->SetExport(backEnd);
    object->SetDescriptor(o.descriptor);
    object->SetSkipDrawing(o.skipDrawing);
    object->SetKeepDrawColors(o.keepDrawColors);
    object->SetLayers(o.layers);
    object->SetPenTable(o.penTable);
    object->SetMonoColor(o.monoColor);
    object->SetUseMonoColor(o.useMonoColor);
    object->SetUsePenTable(o.usePenTable);
    object->SetPenMeasurement(o.penMeasurement);
    object->SetUseLineWeights(o.useLineWeights);
    object->SetFlipY(o.flipY, o.mediaMaxY);
    object->SetUsePlotLayerSettings(o.usePlotLayerSettings);
    return receiver;
}

// The receiver object behind its interface.
inline CKvSaveVectorData* Object(IKvSaveVectorData* v) {
    return static_cast<CKvSaveVectorData*>(v);
}
inline CKvSaveVectorDataD* Object(IKvSaveVectorDataD* v) {
    return static_cast<CKvSaveVectorDataD*>(v);
}

// The methods that the twins name differently.
inline HRESULT DrawColor(IKvSaveVectorData* v, LONG r, LONG g, LONG b) {
    return v->AppendDrawColor1(r, g, b);
}
inline HRESULT DrawColor(IKvSaveVectorDataD* v, LONG r, LONG g, LONG b) {
    return v->AppendDrawColor(r, g, b);
}
inline HRESULT FillColor(IKvSaveVectorData* v, LONG r, LONG g, LONG b) {
    return v->AppendFillColor1(r, g, b);
}
inline HRESULT FillColor(IKvSaveVectorDataD* v, LONG r, LONG g, LONG b) {
    return v->AppendFillColor(r, g, b);
}
inline HRESULT WhiteDrawColor(IKvSaveVectorData* v) {
    return v->AppendDrawColor3();
}
inline HRESULT WhiteDrawColor(IKvSaveVectorDataD* v) {
    return v->AppendDrawColorBack();
}
inline HRESULT WhiteFillColor(IKvSaveVectorData* v) {
    return v->AppendFillColor3();
}
inline HRESULT WhiteFillColor(IKvSaveVectorDataD* v) {
    return v->AppendFillColorBack();
}
inline HRESULT ArcOf(IKvSaveVectorData* v, LONG cx, LONG cy, LONG rx, LONG ry, double start, double span,
                     double rotation) {
    return v->AppendArc3(cx, cy, rx, ry, float(start), float(span), float(rotation));
}
inline HRESULT ArcOf(IKvSaveVectorDataD* v, double cx, double cy, double rx, double ry, double start,
                     double span, double rotation) {
    return v->AppendArc(cx, cy, rx, ry, start, span, rotation);
}

// A string attribute value.
CComVariant Text(const char16_t* text);
CComVariant Bool(VARIANT_BOOL value);

// The receivers' attribute store is the host's attribute class: the test program registers
// libkvhost for it in a registry store of its own. These take the registration away and put it
// back, for the receivers that must work without the store.
void UnregisterAttributeClass();
void RegisterAttributeClass();

// The test-support fixture for rules of both twins.
template <class R> class TwinTest : public ::testing::Test {
public:
    using Interface = typename TwinOf<R>::Interface;
    using Coord = typename TwinOf<R>::Coord;
    static constexpr bool kInteger = TwinOf<R>::kInteger;

    // A new receiver on the back end; what the back end recorded so far is dropped.
    Interface* Make(const BlockOptions& o = {}) {
        receiver = MakeReceiver<R>(&backEnd, o);
        backEnd.Clear();
        return receiver;
    }
    R* Receiver() { return Object(receiver.p); }

    RecordingExport backEnd;
    CComPtr<Interface> receiver;
};

using Twins = ::testing::Types<CKvSaveVectorData, CKvSaveVectorDataD>;

} // namespace kvtest
