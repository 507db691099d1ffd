// What the filter tests share: host objects that a test can steer (layer tables, pen tables,
// attribute collections, streams), a scratch folder per test, and a document driven through
// the filter's interfaces against the recording stand-in of the PDF library.
#pragma once

#include "CKvFilterSavePDF.h"
#include "CKvSaveRasterData.h"
#include "CKvSaveStructure.h"
#include "CKvSaveVectorData.h"
#include "CKvSaveVectorDataD.h"
#include "CPDFDynaExport.h"
#include "ComObjects.h"
#include "RecorderScratchTest.h"
#include "TestObjects.h"
#include "TestStream.h"
#include "recorder.h"

#include <kvhost/KvHost.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace filtertest {

namespace rec = dynapdf_recorder;
namespace fs = std::filesystem;

using testsupport::PlainObject;
using testsupport::TestObject;

// An enumerator over a list of values; an endless one delivers its one item without end and
// counts its Next calls in *nextCalls.
class FakeEnum : public TestObject<IEnumVARIANT> {
public:
    explicit FakeEnum(std::vector<CComVariant> items) : items_(std::move(items)) {}
    static FakeEnum* Endless(CComVariant item, int64_t* nextCalls) {
        FakeEnum* e = new FakeEnum({std::move(item)});
        e->nextCalls_ = nextCalls;
        return e;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumVARIANT)) {
            *ppv = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
        if (nextCalls_ != nullptr) {
            ++*nextCalls_;
            at_ = 0;
        }
        ULONG n = 0;
        for (; n < celt && at_ < items_.size(); ++n, ++at_) {
            VariantInit(&rgVar[n]);
            VariantCopy(&rgVar[n], &items_[at_]);
        }
        if (fetched != nullptr) {
            *fetched = n;
        }
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
        at_ = std::min(items_.size(), at_ + celt);
        return at_ < items_.size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

private:
    std::vector<CComVariant> items_;
    size_t at_ = 0;
    int64_t* nextCalls_ = nullptr;
};

// --- layer tables ----------------------------------------------------------------------------

struct FakeLayer {
    const char16_t* name = u"";
    LONG state = 0;
};

// A layer table whose enumerators a test chooses: the k-th GetEnumerator call enumerates
// passes[k] (the last list again after the last), or fails, or hands out an object without
// IEnumVARIANT.
class FakeLayers : public TestObject<IKvLayers> {
public:
    std::vector<std::vector<LONG>> passes;
    std::map<LONG, FakeLayer> layers;
    bool failEnumerator = false;
    bool plainEnumerator = false;
    bool endless = false;  // every enumerator delivers layer 1 without end
    int64_t nextCalls = 0; // Next calls on the endless enumerators
    int enumeratorCalls = 0;
    std::vector<LONG> asked; // the numbers GetLayer was asked for

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKvLayers)) {
            *ppv = static_cast<IKvLayers*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetEnumerator(IUnknown** enumerator) override {
        const size_t k = static_cast<size_t>(enumeratorCalls++);
        *enumerator = nullptr;
        if (failEnumerator) {
            return E_FAIL;
        }
        if (plainEnumerator) {
            *enumerator = new PlainObject();
            return S_OK;
        }
        if (endless) {
            *enumerator = FakeEnum::Endless(CComVariant(1), &nextCalls);
            return S_OK;
        }
        std::vector<CComVariant> items;
        if (!passes.empty()) {
            for (LONG n : passes[std::min(k, passes.size() - 1)]) {
                items.emplace_back(static_cast<int>(n));
            }
        }
        *enumerator = new FakeEnum(std::move(items));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLayer(LONG number, BSTR* name, LONG* state, VARIANT_BOOL* flag,
                                       VARIANT_BOOL* visible) override {
        asked.push_back(number);
        auto it = layers.find(number);
        if (it == layers.end()) {
            *name = SysAllocString(u"");
            return S_OK;
        }
        *name = it->second.name != nullptr ? SysAllocString(it->second.name) : nullptr;
        *state = it->second.state;
        *flag = VARIANT_FALSE;
        *visible = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLayerEx(LONG, BSTR*, LONG*, VARIANT_BOOL*, VARIANT_BOOL*, VARIANT_BOOL*,
                                         VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
};

// --- attribute collections and pen tables --------------------------------------------------

// The IDispatch part of a host interface that the filter calls only through its own slots.
template <class Interface> class NoDispatch : public Interface {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

// An attribute collection whose enumerator delivers the given items (names as strings, or
// anything else a host might hand out) and whose reads answer from the given values.
class FakeAttributes : public TestObject<NoDispatch<IKvAttribute>> {
public:
    std::vector<CComVariant> items;
    std::vector<std::pair<std::u16string, CComVariant>> values; // missing: the read fails

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID_IKvAttribute)) {
            *ppv = static_cast<IKvAttribute*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetEnumerator(IUnknown** enumerator) override {
        *enumerator = new FakeEnum(items);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttribute(BSTR name, VARIANT*, VARIANT* value) override {
        const std::u16string key = name != nullptr ? std::u16string(name) : std::u16string();
        for (const auto& [n, v] : values) {
            if (n == key) {
                VariantInit(value);
                return VariantCopy(value, &v);
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE PutAttribute(BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttributeCount(LONG* count) override {
        *count = static_cast<LONG>(values.size());
        return S_OK;
    }
};

// A pen table; with withAttributes it also answers IKvAttribute, whose "Measurement" is
// measurement when that is set.
class FakePenTable : public TestObject<IKvPenTable> {
public:
    explicit FakePenTable(bool withAttributes) : withAttributes_(withAttributes) {}
    ~FakePenTable() override {
        if (attributes_ != nullptr) {
            attributes_->Release();
        }
    }
    void SetMeasurement(const CComVariant& value) { Attributes()->values.push_back({u"Measurement", value}); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKvPenTable)) {
            *ppv = static_cast<IKvPenTable*>(this);
            AddRef();
            return S_OK;
        }
        if (withAttributes_ && IsEqualIID(riid, IID_IKvAttribute)) {
            // The attribute part shares this object's life, as a tear-off would.
            *ppv = static_cast<IKvAttribute*>(Attributes());
            Attributes()->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetPen(LONG, LONG*, double*, LONG*) override { return E_FAIL; }

private:
    FakeAttributes* Attributes() {
        if (attributes_ == nullptr) {
            attributes_ = new FakeAttributes();
        }
        return attributes_;
    }
    bool withAttributes_;
    FakeAttributes* attributes_ = nullptr;
};

// --- streams ---------------------------------------------------------------------------------

// An output stream that keeps what is written and can be told to fail, made with new and
// deleted at its last Release.
class TestStream : public TestObject<testsupport::RecordingStream> {};

// --- a back end that records what the structure receivers ask of it -------------------------

class RecordingExport : public CExport {
public:
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> pages; // BeginPage calls, in order
    int endPages = 0;

    RecordingExport() { pointsPerInch = 72; }
    HRESULT BeginPage(double x0, double y0, double x1, double y1) override {
        pages.push_back({x0, y0, x1, y1});
        return S_OK;
    }
    HRESULT EndPage() override {
        ++endPages;
        return S_OK;
    }
    HRESULT SetStrokeColor(BYTE, BYTE, BYTE) override { return S_OK; }
    HRESULT SetFillColor(BYTE, BYTE, BYTE) override { return S_OK; }
    HRESULT SetLineWidth(double) override { return S_OK; }
    HRESULT SetDrawMode(int32_t) override { return S_OK; }
    HRESULT SetLineStyle(int32_t) override { return S_OK; }
    HRESULT Circle(double, double, double, bool) override { return S_OK; }
};

// The PDF-library back end with its BeginPage recorded, so that the page set-up's choice of
// user unit can be seen next to the boxes it asks for.
class RecordingDynaExport : public CPDFDynaExport {
public:
    std::vector<RecordingExport::Box> pages;
    std::vector<RecordingExport::Box> lines; // Line calls, in points
    HRESULT BeginPage(double x0, double y0, double x1, double y1) override {
        pages.push_back({x0, y0, x1, y1});
        return S_OK;
    }
    HRESULT Line(double x0, double y0, double x1, double y1) override {
        lines.push_back({x0, y0, x1, y1});
        return S_OK;
    }
};

// --- helpers ---------------------------------------------------------------------------------

inline CComVariant Number(double v) {
    return CComVariant(v);
}
inline CComVariant Int(int v) {
    return CComVariant(v);
}
inline CComVariant Bool(VARIANT_BOOL v) {
    CComVariant r;
    r.vt = VT_BOOL;
    r.boolVal = v;
    return r;
}
inline CComVariant Object(IUnknown* p) {
    return CComVariant(p);
}

inline CKvSaveStructure* AsStructure(IUnknown* unknown) {
    CComQIPtr<IKvSaveStructure> s(unknown);
    return static_cast<CKvSaveStructure*>(s.p);
}
inline CKvSaveRasterData* AsRaster(IUnknown* unknown) {
    CComQIPtr<IKvSaveRasterData> s(unknown);
    return static_cast<CKvSaveRasterData*>(s.p);
}
inline CKvSaveVectorData* AsVector(IUnknown* unknown) {
    CComQIPtr<IKvSaveVectorData> s(unknown);
    return static_cast<CKvSaveVectorData*>(s.p);
}
inline CKvSaveVectorDataD* AsVectorD(IUnknown* unknown) {
    CComQIPtr<IKvSaveVectorDataD> s(unknown);
    return static_cast<CKvSaveVectorDataD*>(s.p);
}

inline int CountCalls(const std::string& prefix) {
    const auto& calls = rec::Calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.compare(0, prefix.size(), prefix) == 0;
    }));
}

inline std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : rec::Calls()) {
        if (c.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(c);
        }
    }
    return out;
}

// A scratch temporary folder and application-data folder per test, and a clean recorder.
class ScratchTest : public testsupport::RecorderScratchTest {
protected:
    ScratchTest() : testsupport::RecorderScratchTest("kvfilter-") {}

    // The files left in the temporary folder.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// A filter object, a data object on memory and a descriptor with options: what a host has in
// hand when it saves.
class FilterTest : public ScratchTest {
protected:
    CComPtr<IKvFilterSave> filterSave;
    CKvFilterSavePDF* filter = nullptr;
    CComPtr<IKvDataObject> dataObject;
    kvhost::DataObjectControl* output = nullptr;
    CComPtr<IKvDescriptorNative> options;

    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_EQ(testsupport::CreateObject(filterSave, filter), S_OK);
        ASSERT_EQ(kvhost::CreateDataObject(&dataObject, &output), S_OK);
        ASSERT_EQ(output->BindMemory(), S_OK);
        ASSERT_EQ(kvhost::CreateDescriptor(true, &options), S_OK);
        // Every document writes some bytes, so that what reaches the stream can be seen.
        rec::SetOutputSize(64);
    }

    void TearDown() override {
        filterSave.Release();
        options.Release();
        dataObject.Release();
        ScratchTest::TearDown();
    }

    void Option(const char16_t* name, const CComVariant& value) {
        ASSERT_EQ(options->PutAttribute(CComBSTR(name), value, 0), S_OK);
    }

    // Begins a document; root receives the root structure receiver.
    HRESULT Create(CComPtr<IUnknown>& root, IKvDescriptorNative* descriptor = nullptr) {
        root.Release();
        return filterSave->CreateDocument(dataObject, descriptor != nullptr ? descriptor : options.p, &root);
    }

    std::string Written() {
        std::string bytes;
        EXPECT_EQ(output->ReadMemory(&bytes), S_OK);
        return bytes;
    }

    CPDFDynaExport* Dyna() const { return static_cast<CPDFDynaExport*>(filter->Export); }
};

// A level of the document, for driving it through IKvSaveStructure.
inline HRESULT Make(IUnknown* level, KV_OBJECT_TYPE type, CComPtr<IUnknown>& made,
                    IKvDescriptorNative* descriptor = nullptr) {
    made.Release();
    CComQIPtr<IKvSaveStructure> s(level);
    CComVariant index;
    return s->CreateObject(type, index, descriptor, &made);
}

inline HRESULT Put(IUnknown* level, const char16_t* name, const CComVariant& value) {
    CComQIPtr<IKvSaveStructure> s(level);
    return s->PutAttribute(CComBSTR(name), value);
}

// Puts a media box (as the host gives it: the maxima are the last unit inside the box).
inline void PutMediaBox(IUnknown* level, double minX, double minY, double maxX, double maxY) {
    Put(level, u"MediaMinX", Number(minX));
    Put(level, u"MediaMinY", Number(minY));
    Put(level, u"MediaMaxX", Number(maxX));
    Put(level, u"MediaMaxY", Number(maxY));
}

} // namespace filtertest
