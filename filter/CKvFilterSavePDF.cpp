#include "CKvFilterSavePDF.h"

#include "CKvSaveStructure.h"
#include "CPDFDynaExport.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// One host option read through the descriptor's option interface, always with a null type.
// The value holds what the host answered when the read succeeded.
bool ReadOption(IKvDescriptor* options, const OLECHAR* name, CComVariant& value) {
    value.Clear();
    CComBSTR text(name);
    if (text.m_str == nullptr) {
        return false; // no memory for the name: the option is not read
    }
    return SUCCEEDED(options->GetAttribute(text, nullptr, &value));
}

// The object of an option or attribute value; null when the value carries none.
IUnknown* ObjectOf(const VARIANT& value) {
    return (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) ? value.punkVal : nullptr;
}

// The next item of an enumerator; false at its end (anything but S_OK).
bool NextItem(IEnumVARIANT* items, CComVariant& item) {
    item.Clear();
    return items != nullptr && items->Next(1, &item, nullptr) == S_OK;
}

// A fresh enumerator of a layer table; null when the call fails or the answer has no
// IEnumVARIANT.
HRESULT LayerEnumerator(IKvLayers* layers, CComPtr<IEnumVARIANT>& items) {
    items.Release();
    CComPtr<IUnknown> enumerator;
    const HRESULT hr = layers->GetEnumerator(&enumerator);
    if (FAILED(hr)) {
        return hr;
    }
    if (enumerator) {
        enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items));
    }
    return hr;
}

// Hands the host's custom properties (name and string value pairs) to the back end in
// enumeration order. Names that are no strings are skipped; a value that is no string is
// turned into one, and skipped when it cannot be.
void HandCustomProperties(IUnknown* object, CExport* exportEngine) {
    CComQIPtr<IKvAttribute> attributes(object);
    if (!attributes) {
        return;
    }
    CComPtr<IUnknown> enumerator;
    if (FAILED(attributes->GetEnumerator(&enumerator)) || !enumerator) {
        return;
    }
    CComQIPtr<IEnumVARIANT> names(enumerator);
    if (!names) {
        return;
    }
    CComVariant name;
    while (NextItem(names, name)) {
        if (name.vt != VT_BSTR) {
            continue;
        }
        CComVariant value;
        if (FAILED(attributes->GetAttribute(name.bstrVal, nullptr, &value))) {
            continue;
        }
        if (value.vt != VT_BSTR && FAILED(value.ChangeType(VT_BSTR))) {
            continue;
        }
        const WCHAR* nameText = name.bstrVal != nullptr ? name.bstrVal : u"";
        const WCHAR* valueText = value.bstrVal != nullptr ? value.bstrVal : u"";
        CW2A ansiName(nameText, CP_THREAD_ACP);
        CW2A ansiValue(valueText, CP_THREAD_ACP);
        if (static_cast<LPSTR>(ansiName) != nullptr && static_cast<LPSTR>(ansiValue) != nullptr) {
            exportEngine->AddCustomProperty(ansiName, ansiValue);
        }
    }
}

} // namespace

CKvFilterSavePDF::CKvFilterSavePDF()
    : Export(nullptr), KeepDrawColors(0), UseMonoColor(0), MonoColor(0), UsePenTable(0), UseLineWeights(0),
      MarkupData(0), PDFLayers(1), PDFDrawMode(1), PDFStandard(0), PDFMarkups(0), PDFMonoCompression(1),
      PDFRasterResolution(300), PDFLargeFormat(1), FirstPagePending(1), UsePlotLayerSettings(1), Pages(1),
      PageCounter(0), PDFTrueColorCompression(1), DocumentSerial(0) {}

CKvFilterSavePDF::~CKvFilterSavePDF() {
    // An object released with its document still open writes it, as CloseDocument would:
    // the host has handed over everything it meant to.
    CloseOpenDocument();
}

HRESULT CKvFilterSavePDF::CloseOpenDocument() {
    if (Export == nullptr) {
        return S_OK;
    }
    Export->EndPage();
    const HRESULT result = Export->EndDocument();
    // A receiver call that is still running (the host closed the document from inside it) keeps
    // the ended back end until it returns.
    Export->Release();
    Export = nullptr;
    ++DocumentSerial;
    return FAILED(result) ? result : S_OK;
}

STDMETHODIMP CKvFilterSavePDF::CloseDocument() {
    try {
        // The host learns when its PDF could not be written into the stream.
        return CloseOpenDocument();
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CKvFilterSavePDF::CreateDocument(IKvDataObject* DataObject, IKvDescriptorNative* Descriptor,
                                              IUnknown** SaveObject) {
    if (SaveObject == nullptr) {
        return E_POINTER;
    }
    if (creatingDocument_) {
        return E_UNEXPECTED;
    }
    struct CreatingScope {
        bool& flag;
        explicit CreatingScope(bool& f) : flag(f) { flag = true; }
        ~CreatingScope() { flag = false; }
    } creating(creatingDocument_);
    try {
        // A document still open is finished first, so that its back end and stream are not
        // lost under the new document.
        CloseOpenDocument();

        // The root structure receiver.
        CComObject<CKvSaveStructure>* root = nullptr;
        HRESULT hr = CComObject<CKvSaveStructure>::CreateInstance(&root);
        if (FAILED(hr)) {
            return hr;
        }
        hr = root->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(SaveObject));
        if (FAILED(hr)) {
            delete root;
            return hr;
        }
        const HRESULT result = hr;

        // The output stream: the data object's storage, which must answer IStream.
        CComPtr<IUnknown> storage;
        if (DataObject != nullptr) {
            DataObject->get_Storage(&storage);
        }
        Stream.Release();
        if (storage) {
            storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&Stream));
        }
        if (!Stream) {
            return E_FAIL;
        }

        // The back end, with its copies of the settings.
        std::unique_ptr<CPDFDynaExport> backEnd(new (std::nothrow) CPDFDynaExport());
        if (!backEnd) {
            return E_OUTOFMEMORY;
        }
        backEnd->pdfStandard = PDFStandard;
        backEnd->monoCompression = PDFMonoCompression;
        backEnd->trueColorCompression = PDFTrueColorCompression;
        backEnd->SetRasterResolution(PDFRasterResolution);

        // The host's options. A member changes only when its option was read.
        double userDPI = 0.0;
        double userRotation = 0.0;
        CComQIPtr<IKvDescriptor> options;
        if (Descriptor != nullptr) {
            options = Descriptor;
        }
        // What the option reads may change, kept for a document that is refused.
        const struct {
            int pages;
            BOOL keepDrawColors, useMonoColor, usePenTable, useLineWeights, markupData, largeFormat,
                plotLayers;
            COLORREF monoColor;
        } before = {Pages,      KeepDrawColors, UseMonoColor,         UsePenTable, UseLineWeights,
                    MarkupData, PDFLargeFormat, UsePlotLayerSettings, MonoColor};
        if (options) {
            CComVariant value;
            if (ReadOption(options, u"UserDPI", value)) {
                userDPI = value.dblVal;
            }
            if (ReadOption(options, u"UserRotation", value)) {
                userRotation = value.dblVal;
            }
            if (ReadOption(options, u"Pages", value)) {
                Pages = value.lVal < 0 ? 1 : value.lVal;
            }
            if (ReadOption(options, u"KeepDrawColors", value)) {
                KeepDrawColors = value.boolVal != 0 ? 1 : 0;
            }
            if (ReadOption(options, u"MonoColor", value)) {
                MonoColor = static_cast<COLORREF>(value.lVal);
                UseMonoColor = 1;
            }
            if (ReadOption(options, u"UsePenTable", value)) {
                UsePenTable = value.boolVal != 0 ? 1 : 0;
            }
            if (ReadOption(options, u"UseLineWeights", value)) {
                UseLineWeights = value.boolVal != 0 ? 1 : 0;
            }
            if (ReadOption(options, u"MarkupData", value)) {
                MarkupData = value.boolVal != 0 ? 1 : 0;
            }
            if (ReadOption(options, u"PDFLargeFormat", value)) {
                PDFLargeFormat = value.boolVal == VARIANT_TRUE ? 1 : 0;
            }
            if (ReadOption(options, u"UsePlotLayerSettings", value)) {
                UsePlotLayerSettings = value.boolVal != 0 ? 1 : 0;
            }
            // Layers are written only when they are wanted and the standard allows them.
            if (PDFLayers && PDFStandard != 1 && ReadOption(options, u"Layers", value)) {
                LayerRecordArray layers;
                if (IUnknown* table = ObjectOf(value); table != nullptr && ReadLayerRecords(table, &layers)) {
                    backEnd->SetLayers(layers.filled, layers.records.get());
                }
                if (layers.tooMany) {
                    // A table that enumerates without end: no document is begun, the host
                    // gets no receiver, and the options are as they were.
                    Pages = before.pages;
                    KeepDrawColors = before.keepDrawColors;
                    UseMonoColor = before.useMonoColor;
                    UsePenTable = before.usePenTable;
                    UseLineWeights = before.useLineWeights;
                    MarkupData = before.markupData;
                    PDFLargeFormat = before.largeFormat;
                    UsePlotLayerSettings = before.plotLayers;
                    MonoColor = before.monoColor;
                    Stream.Release();
                    (*SaveObject)->Release();
                    *SaveObject = nullptr;
                    return E_INVALIDARG;
                }
            }
            if (ReadOption(options, u"CustomProperties", value)) {
                if (IUnknown* properties = ObjectOf(value)) {
                    HandCustomProperties(properties, backEnd.get());
                }
            }
        }

        backEnd->SetMarkupsEnabled(PDFMarkups);
        if (PDFDrawMode) {
            backEnd->EnableDrawModes();
        }
        Export = backEnd.release();

        hr = Export->BeginDocument(Stream, 0.0, 0.0, 0.0, 0.0, Pages);
        if (FAILED(hr)) {
            // Nothing was begun, so no document stays open for CloseDocument to end: the
            // failure is this call's to report.
            Export->Release();
            Export = nullptr;
            return hr;
        }

        FirstPagePending = 1;
        PageCounter = 0;
        root->SetExport(Export);
        root->SetFilter(this);
        root->SetDescriptor(Descriptor);
        root->SetKeepDrawColors(KeepDrawColors);
        root->SetUseMonoColor(UseMonoColor);
        root->SetMonoColor(MonoColor);
        root->SetUsePenTable(UsePenTable);
        root->SetUseLineWeights(UseLineWeights);
        root->SetPDFLargeFormat(PDFLargeFormat);
        root->SetUsePlotLayerSettings(UsePlotLayerSettings);
        if (userDPI != 0.0) {
            root->SetUserDPI(userDPI);
        }
        if (userRotation != 0.0) {
            root->SetUserRotation(userRotation);
        }
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

bool CKvFilterSavePDF::ReadLayerRecords(IUnknown* layerTable, LayerRecordArray* out) {
    CComQIPtr<IKvLayers> layers(layerTable);
    if (!layers || out == nullptr) {
        return false;
    }

    // First pass: how many layers there are.
    CComPtr<IEnumVARIANT> items;
    if (FAILED(LayerEnumerator(layers, items))) {
        return false;
    }
    // An enumerator that never ends is stopped one item after the most a table may hold.
    int64_t count = 0;
    CComVariant item;
    while (count <= LayerRecordArray::kMaxLayers && NextItem(items, item)) {
        ++count;
    }
    if (count > LayerRecordArray::kMaxLayers) {
        out->tooMany = true;
        return false;
    }

    // One record per layer of the first pass. (Sizing by the largest number would let a host's
    // layer number alone ask for gigabytes.)
    const int64_t size = count;
    std::unique_ptr<LayerRecord[]> records(new (std::nothrow) LayerRecord[static_cast<size_t>(size)]);
    if (!records) {
        return false;
    }

    // Second pass: the layers in enumeration order, as many as the records hold.
    int32_t filled = 0;
    if (SUCCEEDED(LayerEnumerator(layers, items))) {
        while (filled < size && NextItem(items, item)) {
            const LONG number = item.lVal;
            CComBSTR name;
            LONG state = 0;
            VARIANT_BOOL flag = VARIANT_TRUE;
            VARIANT_BOOL visible = VARIANT_TRUE;
            layers->GetLayer(number, &name, &state, &flag, &visible);
            LayerRecord& record = records[filled];
            std::memset(&record, 0, sizeof(record));
            record.number = number;
            record.state = state;
            CopyLayerName(record.name, name.m_str);
            ++filled;
        }
    }
    out->records = std::move(records);
    out->size = static_cast<int32_t>(size);
    out->filled = filled;
    return true;
}

void CKvFilterSavePDF::CopyLayerName(char (&field)[80], const WCHAR* name) {
    field[0] = '\0';
    if (name == nullptr) {
        return;
    }
    const int maxBytes = static_cast<int>(sizeof(field)) - 1;
    const int units = static_cast<int>(std::min<size_t>(wcslen(name), INT_MAX / 4));
    auto bytesFor = [name](int n) {
        return n == 0 ? 0 : WideCharToMultiByte(CP_THREAD_ACP, 0, name, n, nullptr, 0, nullptr, nullptr);
    };
    // The longest prefix whose conversion fits: conversions grow with the prefix, so a binary
    // search finds it; a prefix never ends inside a surrogate pair.
    int fit = units;
    if (bytesFor(units) > maxBytes) {
        int low = 0;
        int high = units;
        while (low < high) {
            const int mid = low + (high - low + 1) / 2;
            if (bytesFor(mid) <= maxBytes) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        fit = low;
    }
    if (fit > 0 && fit < units && name[fit - 1] >= 0xD800 && name[fit - 1] <= 0xDBFF && name[fit] >= 0xDC00 &&
        name[fit] <= 0xDFFF) {
        --fit;
    }
    const int written =
        fit == 0 ? 0 : WideCharToMultiByte(CP_THREAD_ACP, 0, name, fit, field, maxBytes, nullptr, nullptr);
    field[written > 0 ? written : 0] = '\0';
}
