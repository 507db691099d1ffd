#include "CKvSaveStructure.h"

#include "CKvFilterSavePDF.h"
#include "CKvSaveRasterData.h"
#include "CKvSaveVectorData.h"
#include "CKvSaveVectorDataD.h"

#include <climits>
#include <cstring>

namespace {

// The attributes a structure level acts on, in the order they are matched.
enum class Attribute {
    NodeID,
    MediaMinX,
    MediaMinY,
    MediaMaxX,
    MediaMaxY,
    LpiX,
    LpiY,
    OriginalScaling,
    OriginalTranslationX,
    OriginalTranslationY,
    Layers,
    PenTable,
    DirectionY,
    Other,
};

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
        if (x == '\0') {
            return true;
        }
    }
}

// "NodeID" is matched exactly, every other name without regard to ASCII case.
Attribute Classify(const char* name) {
    if (std::strcmp(name, "NodeID") == 0) {
        return Attribute::NodeID;
    }
    static const struct {
        const char* name;
        Attribute attribute;
    } names[] = {
        {"MediaMinX", Attribute::MediaMinX},
        {"MediaMinY", Attribute::MediaMinY},
        {"MediaMaxX", Attribute::MediaMaxX},
        {"MediaMaxY", Attribute::MediaMaxY},
        {"LpiX", Attribute::LpiX},
        {"LpiY", Attribute::LpiY},
        {"OriginalScaling", Attribute::OriginalScaling},
        {"OriginalTranslationX", Attribute::OriginalTranslationX},
        {"OriginalTranslationY", Attribute::OriginalTranslationY},
        {"Layers", Attribute::Layers},
        {"PenTable", Attribute::PenTable},
        {"DirectionY", Attribute::DirectionY},
    };
    for (const auto& entry : names) {
        if (EqualsIgnoringAsciiCase(name, entry.name)) {
            return entry.attribute;
        }
    }
    return Attribute::Other;
}

// Makes a receiver of class T and stores a counted reference to its IUnknown in saveObject;
// made receives the object for its setters.
template <class T> HRESULT CreateReceiver(IUnknown** saveObject, CComObject<T>** made) {
    *made = nullptr;
    CComObject<T>* object = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&object);
    if (FAILED(hr)) {
        return hr;
    }
    hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(saveObject));
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    *made = object;
    return hr;
}

} // namespace

CKvSaveStructure::CKvSaveStructure()
    : MediaMinX(0.0), MediaMinY(0.0), MediaMaxX(0.0), MediaMaxY(0.0), LpiX(0.0), UserDPI(0.0),
      OriginalScaling(1.0), PageBegun(0), SkipDrawing(0), KeepDrawColors(0), DirectionY(0), UseMonoColor(0),
      UsePenTable(0), MonoColor(0), PenMeasurement(0), UseLineWeights(0), PDFLargeFormat(1),
      UserRotation(0.0), UsePlotLayerSettings(1), Filter(nullptr) {}

CKvSaveStructure::~CKvSaveStructure() {
    SetFilter(nullptr);
}

HRESULT CKvSaveStructure::SetExport(CExport* exportEngine) {
    Export = exportEngine;
    return exportEngine != nullptr ? S_OK : S_FALSE;
}

HRESULT CKvSaveStructure::SetDescriptor(IKvDescriptorNative* descriptor) {
    Descriptor = descriptor;
    return descriptor != nullptr ? S_OK : S_FALSE;
}

HRESULT CKvSaveStructure::SetFilter(CKvFilterSavePDF* filter) {
    // The level keeps the filter object alive: its page bookkeeping must outlive the level even
    // when the host releases the filter first.
    if (filter != nullptr) {
        filter->GetUnknown()->AddRef();
    }
    CKvFilterSavePDF* old = Filter;
    Filter = filter;
    documentSerial_ = filter != nullptr ? filter->DocumentSerial : 0;
    if (old != nullptr) {
        old->GetUnknown()->Release();
    }
    return filter != nullptr ? S_OK : E_FAIL;
}

HRESULT CKvSaveStructure::SetLayers(IKvLayers* layers) {
    Layers = layers;
    return layers != nullptr ? S_OK : S_FALSE;
}

HRESULT CKvSaveStructure::SetPenTable(IKvPenTable* penTable) {
    PenTable = penTable;
    return penTable != nullptr ? S_OK : S_FALSE;
}

bool CKvSaveStructure::HasDocument() const {
    return Export != nullptr && Filter != nullptr && Filter->Export == Export &&
           Filter->DocumentSerial == documentSerial_;
}

STDMETHODIMP CKvSaveStructure::PutAttribute(BSTR Name, VARIANT Value) {
    if (Name == nullptr) {
        return S_OK;
    }
    try {
        CW2A name(Name, CP_THREAD_ACP);
        if (static_cast<LPSTR>(name) == nullptr) {
            return S_OK;
        }
        switch (Classify(name)) {
        case Attribute::NodeID:
            // The next block computes a new page box.
            if (HasDocument()) {
                Export->pageBoxKnown = 0;
            }
            break;
        case Attribute::MediaMinX:
            MediaMinX = Value.dblVal;
            break;
        case Attribute::MediaMinY:
            MediaMinY = Value.dblVal;
            break;
        case Attribute::MediaMaxX:
            MediaMaxX = Value.dblVal + 1.0;
            break;
        case Attribute::MediaMaxY:
            MediaMaxY = Value.dblVal + 1.0;
            break;
        case Attribute::LpiX:
            LpiX = Value.dblVal;
            break;
        case Attribute::OriginalScaling:
            OriginalScaling = Value.dblVal;
            break;
        case Attribute::Layers:
            // Only an object is a layer table; a value of another type is no attribute value.
            if (Value.vt == VT_UNKNOWN || Value.vt == VT_DISPATCH) {
                CComQIPtr<IKvLayers> layers(Value.punkVal);
                Layers = layers;
            }
            break;
        case Attribute::PenTable:
            if (Value.vt != VT_UNKNOWN && Value.vt != VT_DISPATCH) {
                break;
            }
            {
                CComQIPtr<IKvPenTable> pens(Value.punkVal);
                PenTable = pens;
            }
            if (PenTable) {
                // Widths are in millimetres unless the table says otherwise.
                CComQIPtr<IKvAttribute> measurement(PenTable);
                if (measurement) {
                    PenMeasurement = 1;
                    CComVariant value;
                    CComBSTR key(u"Measurement");
                    if (key.m_str != nullptr && SUCCEEDED(measurement->GetAttribute(key, nullptr, &value))) {
                        PenMeasurement = value.boolVal == VARIANT_TRUE ? 1 : 0;
                    }
                }
            }
            break;
        case Attribute::DirectionY:
            // Once set, never cleared.
            if (Value.boolVal == VARIANT_TRUE) {
                DirectionY = 1;
            }
            break;
        case Attribute::LpiY:
        case Attribute::OriginalTranslationX:
        case Attribute::OriginalTranslationY:
        case Attribute::Other:
            break;
        }
    } catch (...) {
        // A name that cannot be converted (no memory) is not acted on.
    }
    return S_OK;
}

STDMETHODIMP CKvSaveStructure::CreateObject(KV_OBJECT_TYPE ObjectType, VARIANT,
                                            IKvDescriptorNative* pDescriptor, IUnknown** SaveObject) {
    // The host may pass any 32-bit value here; it is read as the integer it is, never as an
    // enumeration value outside the enumeration's range.
    int32_t type = 0;
    static_assert(sizeof(type) == sizeof(ObjectType));
    std::memcpy(&type, &ObjectType, sizeof(type));
    switch (type) {
    case KV_DOCUMENT:
    case KV_CONTENTS:
    case KV_CONTAINER:
    case KV_RASTER_BLOCK:
    case KV_VECTOR_BLOCK:
    case KV_VECTOR_BLOCKD:
        break;
    default:
        return E_INVALIDARG;
    }
    // Checked before anything happens, so that a call without a place for the new receiver
    // neither changes pages nor begins one.
    if (SaveObject == nullptr) {
        return E_POINTER;
    }
    // A level without a document (the root after a failed CreateDocument, or any level after
    // its document was closed) reaches neither the back end nor the page bookkeeping.
    if (!HasDocument()) {
        return E_FAIL;
    }
    try {
        switch (type) {
        case KV_DOCUMENT:
        case KV_CONTENTS: {
            const HRESULT hr = MakeStructure(pDescriptor, SaveObject);
            if (SUCCEEDED(hr)) {
                Export->pageBoxKnown = 0;
            }
            return hr;
        }
        case KV_CONTAINER: {
            CKvFilterSavePDF& filter = *Filter;
            if (filter.Pages == 1 && !filter.FirstPagePending) {
                SkipDrawing = 1;
            }
            if (filter.FirstPagePending) {
                // The first page is begun by the first block below this container.
                filter.FirstPagePending = 0;
            } else {
                if (static_cast<int64_t>(filter.PageCounter) + 1 >= filter.Pages) {
                    SkipDrawing = 1;
                }
                if (!SkipDrawing) {
                    Export->EndPage();
                }
                if (filter.PageCounter < INT_MAX) {
                    ++filter.PageCounter;
                }
            }
            return MakeStructure(pDescriptor, SaveObject);
        }
        case KV_RASTER_BLOCK:
        case KV_VECTOR_BLOCK:
        case KV_VECTOR_BLOCKD:
            if (!SkipDrawing && !PageBegun) {
                BeginPage();
            }
            if (type == KV_RASTER_BLOCK) {
                return MakeRaster(pDescriptor, SaveObject);
            }
            if (type == KV_VECTOR_BLOCK) {
                return MakeVector<CKvSaveVectorData>(pDescriptor, SaveObject);
            }
            return MakeVector<CKvSaveVectorDataD>(pDescriptor, SaveObject);
        default:
            return E_INVALIDARG;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CKvSaveStructure::EndObject() {
    // A page ends with the next container or with the document, not here.
    return S_OK;
}

HRESULT CKvSaveStructure::MakeStructure(IKvDescriptorNative* descriptor, IUnknown** saveObject) {
    CComObject<CKvSaveStructure>* child = nullptr;
    const HRESULT hr = CreateReceiver(saveObject, &child);
    if (FAILED(hr)) {
        return hr;
    }
    // The child inherits the options, the tables and the skip state, but not the media box,
    // the resolution or the direction of the Y axis: those belong to the level that receives
    // the attributes.
    child->SetExport(Export);
    child->SetFilter(Filter);
    child->SetUserDPI(UserDPI);
    child->SetUserRotation(UserRotation);
    child->SetOriginalScaling(OriginalScaling);
    child->SetDescriptor(descriptor);
    child->SetSkipDrawing(SkipDrawing);
    child->SetKeepDrawColors(KeepDrawColors);
    child->SetMonoColor(MonoColor);
    child->SetUseMonoColor(UseMonoColor);
    child->SetLayers(Layers);
    child->SetPenTable(PenTable);
    child->SetPenMeasurement(PenMeasurement);
    child->SetUsePenTable(UsePenTable);
    child->SetUseLineWeights(UseLineWeights);
    child->SetPDFLargeFormat(PDFLargeFormat);
    child->SetUsePlotLayerSettings(UsePlotLayerSettings);
    return hr;
}

double CKvSaveStructure::MirrorLine() const {
    return Export != nullptr && Export->pageBoxKnown ? Export->pageMaxY : MediaMaxY;
}

HRESULT CKvSaveStructure::MakeRaster(IKvDescriptorNative* descriptor, IUnknown** saveObject) {
    CComObject<CKvSaveRasterData>* raster = nullptr;
    const HRESULT hr = CreateReceiver(saveObject, &raster);
    if (FAILED(hr)) {
        return hr;
    }
    raster->SetExport(Export);
    raster->SetDescriptor(descriptor);
    raster->SetSkipDrawing(SkipDrawing);
    raster->SetDirectionY(DirectionY);
    raster->SetFlipY(DirectionY ? 0 : 1, MirrorLine());
    return hr;
}

template <class Receiver>
HRESULT CKvSaveStructure::MakeVector(IKvDescriptorNative* descriptor, IUnknown** saveObject) {
    CComObject<Receiver>* vector = nullptr;
    const HRESULT hr = CreateReceiver(saveObject, &vector);
    if (FAILED(hr)) {
        return hr;
    }
    vector->SetExport(Export);
    vector->SetDescriptor(descriptor);
    vector->SetSkipDrawing(SkipDrawing);
    vector->SetKeepDrawColors(KeepDrawColors);
    vector->SetLayers(Layers);
    vector->SetPenTable(PenTable);
    vector->SetMonoColor(MonoColor);
    vector->SetUseMonoColor(UseMonoColor);
    vector->SetUsePenTable(UsePenTable);
    vector->SetPenMeasurement(PenMeasurement);
    vector->SetUseLineWeights(UseLineWeights);
    vector->SetFlipY(DirectionY ? 0 : 1, MirrorLine());
    vector->SetUsePlotLayerSettings(UsePlotLayerSettings);
    return hr;
}
