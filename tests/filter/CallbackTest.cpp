// Hosts that call back into the filter from inside a call of the filter: a descriptor, pen
// table or layer table that closes the document, makes or ends a raster storage, or begins a
// nested document while the filter waits for its answer. The waiting call must neither touch
// what the nested call freed nor report a document that was not made.
#include "FilterTestSupport.h"

#include <functional>

namespace filtertest {
namespace {

// A descriptor that answers IKvDescriptorNative and IKvDescriptor with an identity transform
// and the attribute values it was given, and runs a test's callback from inside GetAttribute
// (for one attribute name) or TransformPoint2D, once.
class ReenteringDescriptor : public TestObject<IKvDescriptorNative>, public NoDispatch<IKvDescriptor> {
public:
    std::u16string callbackAttribute; // the attribute whose read runs the callback
    std::function<void()> onAttribute;
    std::function<void()> onTransform;
    std::vector<std::pair<std::u16string, CComVariant>> values;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKvDescriptorNative)) {
            *ppv = static_cast<IKvDescriptorNative*>(this);
        } else if (IsEqualIID(riid, IID_IKvDescriptor) || IsEqualIID(riid, IID_IDispatch)) {
            *ppv = static_cast<IKvDescriptor*>(this);
        } else {
            return E_NOINTERFACE;
        }
        TestObject<IKvDescriptorNative>::AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return TestObject<IKvDescriptorNative>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return TestObject<IKvDescriptorNative>::Release(); }

    HRESULT STDMETHODCALLTYPE GetAttribute(BSTR name, VARIANT*, VARIANT* value) override {
        const std::u16string key = name != nullptr ? std::u16string(name) : std::u16string();
        if (key == callbackAttribute) {
            Once(onAttribute);
        }
        for (const auto& [n, v] : values) {
            if (n == key) {
                VariantInit(value);
                return VariantCopy(value, &v);
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE TransformPoint2D(KV_MATRIX_TYPE, LONG*, LONG*) override {
        Once(onTransform);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsRotated(VARIANT_BOOL* status) override {
        *status = VARIANT_FALSE;
        return S_OK;
    }

    // What the filter does not call.
    HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutAttribute(BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Init(IDispatch*, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Merge(IDispatch*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Pop(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Push(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadIdentity() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsIdentity(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScaling(double*, double*, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTranslation(double*, double*, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMatrix(KV_MATRIX_TYPE, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMatrix(KV_MATRIX_TYPE, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MultMatrix(KV_MATRIX_OPERATION, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Rotate(KV_MATRIX_OPERATION, double, double, double, double) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Scale(KV_MATRIX_OPERATION, double, double, double) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Translate(KV_MATRIX_OPERATION, double, double, double) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TransformPoints2D(KV_MATRIX_TYPE, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TransformPoint3D(KV_MATRIX_TYPE, double*, double*, double*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TransformPoints3D(KV_MATRIX_TYPE, LONG, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TransformRect(KV_MATRIX_TYPE, RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TransformRectD(KV_MATRIX_TYPE, RECTD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TransformCube(KV_MATRIX_TYPE, CUBE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTransformedLength(KV_MATRIX_TYPE, double, double, double, double*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetClipRect(KV_RECT_TYPE, RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetClipRect(KV_RECT_TYPE, RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipRectD(KV_RECT_TYPE, RECTD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetClipRectD(KV_RECT_TYPE, RECTD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipCube(KV_CUBE_TYPE, CUBE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetClipCube(KV_CUBE_TYPE, CUBE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReconcileClipRects(IDispatch*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReconcileClipCubes(IDispatch*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsProjected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Project(KV_MATRIX_OPERATION, double, double, double) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TransformPoints3F(KV_MATRIX_TYPE, LONG, float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TransformPoint2D_D(KV_MATRIX_TYPE, double*, double*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TransformPoints2D_D(KV_MATRIX_TYPE, LONG, double*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TransformPoints3FByGivenMarix(KV_MATRIX_TYPE, LONG, float*, double*) override {
        return E_NOTIMPL;
    }

private:
    static void Once(std::function<void()>& callback) {
        if (callback) {
            std::function<void()> run = std::move(callback);
            callback = nullptr;
            run();
        }
    }
};

// A pen table whose GetPen runs a test's callback, once, and then answers a pen of 0.5 inch.
class ReenteringPenTable : public FakePenTable {
public:
    ReenteringPenTable() : FakePenTable(false) {}
    std::function<void()> onPen;
    HRESULT STDMETHODCALLTYPE GetPen(LONG, LONG*, double* width, LONG* color) override {
        if (onPen) {
            std::function<void()> run = std::move(onPen);
            onPen = nullptr;
            run();
        }
        *width = 0.5;
        *color = 0x0000FF;
        return S_OK;
    }
};

// A layer table whose GetLayer runs a test's callback, once.
class ReenteringLayers : public FakeLayers {
public:
    std::function<void()> onLayer;
    HRESULT STDMETHODCALLTYPE GetLayer(LONG number, BSTR* name, LONG* state, VARIANT_BOOL* flag,
                                       VARIANT_BOOL* visible) override {
        if (onLayer) {
            std::function<void()> run = std::move(onLayer);
            onLayer = nullptr;
            run();
        }
        return FakeLayers::GetLayer(number, name, state, flag, visible);
    }
};

class CallbackTest : public FilterTest {
protected:
    CComPtr<IUnknown> root, document, page;

    // A document with one page, whose blocks the test makes.
    void Open() {
        ASSERT_EQ(Create(root), S_OK);
        CComQIPtr<IKvSaveStructure> r(root);
        ASSERT_EQ(r->CreateObject(KV_DOCUMENT, CComVariant(), nullptr, &document), S_OK);
        CComQIPtr<IKvSaveStructure> d(document);
        ASSERT_EQ(d->CreateObject(KV_CONTAINER, CComVariant(0), nullptr, &page), S_OK);
    }
    HRESULT Block(KV_OBJECT_TYPE type, IKvDescriptorNative* descriptor, CComPtr<IUnknown>& block) {
        CComQIPtr<IKvSaveStructure> p(page);
        return p->CreateObject(type, CComVariant(), descriptor, &block);
    }
};

TEST_F(CallbackTest, ARasterBlockWhoseTransformClosesTheDocumentEndsWithoutDrawing) {
    Open();
    CComPtr<ReenteringDescriptor> placement;
    placement.Attach(new ReenteringDescriptor());
    HRESULT nestedClose = E_FAIL;
    placement->onTransform = [&] { nestedClose = filterSave->CloseDocument(); };
    CComPtr<IUnknown> block;
    ASSERT_EQ(Block(KV_RASTER_BLOCK, placement, block), S_OK);
    CComQIPtr<IKvSaveRasterData> raster(block);
    ASSERT_EQ(raster->CreateRasterStorage(4, 4, 24, 300, 300, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_EQ(nestedClose, S_OK);
    EXPECT_FALSE(Written().empty()) << "the nested close wrote the document";
    EXPECT_EQ(CountCalls("pdfInsertRawImage"), 0) << "nothing drawn into the ended document";
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(CallbackTest, CallsBackIntoARasterStorageAreRefusedWhileItWaits) {
    Open();
    CComPtr<ReenteringDescriptor> placement;
    placement.Attach(new ReenteringDescriptor());
    CComPtr<IUnknown> block;
    ASSERT_EQ(Block(KV_RASTER_BLOCK, placement, block), S_OK);
    CComQIPtr<IKvSaveRasterData> raster(block);
    // From the storage's attribute read: a second storage of another size and its lines.
    HRESULT nestedStorage = S_OK, nestedLines = S_OK, nestedEnd = S_OK;
    LONG table[2] = {0x00FFFFFF, 0};
    BYTE line[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    placement->callbackAttribute = u"TransparentColor";
    placement->onAttribute = [&] {
        nestedStorage = raster->CreateRasterStorage(4000, 4000, 8, 300, 300, nullptr, 256, table);
        nestedLines = raster->AddScanline1(KV_RASTER_INDEX_8, 0, 1, 4, line);
    };
    // From the placing: the block's end, and a new storage.
    placement->onTransform = [&] {
        nestedEnd = raster->EndObject();
        nestedStorage = FAILED(nestedStorage)
                            ? raster->CreateRasterStorage(2, 2, 1, 300, 300, nullptr, 0, nullptr)
                            : nestedStorage;
    };
    ASSERT_EQ(raster->CreateRasterStorage(8, 2, 1, 300, 300, nullptr, 2, table), S_OK);
    EXPECT_EQ(nestedStorage, E_UNEXPECTED);
    EXPECT_EQ(nestedLines, E_UNEXPECTED);
    EXPECT_EQ(AsRaster(block)->Width, 8) << "the storage is the waiting call's";
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_EQ(nestedEnd, E_UNEXPECTED);
    EXPECT_EQ(nestedStorage, E_UNEXPECTED);
    EXPECT_EQ(CountCalls("pdfInsertRawImage"), 1) << "the block is drawn once";
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
}

TEST_F(CallbackTest, AVectorBlockWhoseHostClosesTheDocumentGoesOnWithoutDrawing) {
    struct Case {
        const char* what;
        std::function<HRESULT(IKvFilterSave*, ReenteringDescriptor*, CComPtr<IUnknown>&)> call;
    };
    const Case cases[] = {
        {"the pen table",
         [](IKvFilterSave* filter, ReenteringDescriptor*, CComPtr<IUnknown>& block) {
             CComPtr<ReenteringPenTable> pens;
             pens.Attach(new ReenteringPenTable());
             pens->onPen = [filter] { filter->CloseDocument(); };
             CKvSaveVectorData* v = AsVector(block);
             v->SetPenTable(pens);
             v->SetUsePenTable(TRUE);
             return v->AppendPen(1);
         }},
        {"the layer table",
         [](IKvFilterSave* filter, ReenteringDescriptor*, CComPtr<IUnknown>& block) {
             CComPtr<ReenteringLayers> layers;
             layers.Attach(new ReenteringLayers());
             layers->onLayer = [filter] { filter->CloseDocument(); };
             CKvSaveVectorData* v = AsVector(block);
             v->SetLayers(layers);
             return v->AppendLayer(3);
         }},
        {"the descriptor of an image",
         [](IKvFilterSave* filter, ReenteringDescriptor* descriptor, CComPtr<IUnknown>& block) {
             descriptor->callbackAttribute = u"TransparentColor";
             descriptor->onAttribute = [filter] { filter->CloseDocument(); };
             BITMAPINFOHEADER dib[2] = {};
             dib[0].biSize = sizeof(BITMAPINFOHEADER);
             dib[0].biWidth = 1;
             dib[0].biHeight = 1;
             dib[0].biPlanes = 1;
             dib[0].biBitCount = 24;
             CComQIPtr<IKvSaveVectorData> v(block);
             return v->AppendDib(0, 0, 10, 10, sizeof dib, reinterpret_cast<unsigned char*>(dib), 0xCC0020);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec::Reset();
        rec::SetOutputSize(64);
        Open();
        CComPtr<ReenteringDescriptor> descriptor;
        descriptor.Attach(new ReenteringDescriptor());
        CComPtr<IUnknown> block;
        ASSERT_EQ(Block(KV_VECTOR_BLOCK, descriptor, block), S_OK);
        EXPECT_EQ(c.call(filterSave, descriptor, block), S_OK);
        EXPECT_EQ(filter->Export, nullptr) << "the document was closed";
        EXPECT_FALSE(Written().empty());
        CComQIPtr<IKvSaveVectorData> v(block);
        EXPECT_EQ(v->AppendLine(0, 0, 10, 10), S_OK) << "the block goes on, drawing nothing";
        block.Release();
        page.Release();
        document.Release();
        root.Release();
        EXPECT_TRUE(TempFiles().empty());
    }
}

TEST_F(CallbackTest, ACreateDocumentNestedInAnOptionReadIsRefused) {
    CComPtr<ReenteringDescriptor> host;
    host.Attach(new ReenteringDescriptor());
    host->values = {{u"Pages", Int(3)}};
    CComPtr<IKvDataObject> otherOutput;
    kvhost::DataObjectControl* other = nullptr;
    ASSERT_EQ(kvhost::CreateDataObject(&otherOutput, &other), S_OK);
    ASSERT_EQ(other->BindMemory(), S_OK);
    CComPtr<IUnknown> nested;
    HRESULT nestedResult = S_OK;
    host->callbackAttribute = u"Pages";
    host->onAttribute = [&] { nestedResult = filterSave->CreateDocument(otherOutput, nullptr, &nested); };
    ASSERT_EQ(Create(root, host), S_OK);
    EXPECT_EQ(nestedResult, E_UNEXPECTED);
    EXPECT_EQ(nested, nullptr);
    EXPECT_EQ(filter->Pages, 3) << "the outer document took its options";
    ASSERT_NE(filter->Export, nullptr);
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_FALSE(Written().empty()) << "the outer document went to the outer output";
    std::string otherBytes;
    EXPECT_EQ(other->ReadMemory(&otherBytes), S_OK);
    EXPECT_TRUE(otherBytes.empty()) << "nothing went to the nested call's output";
    EXPECT_TRUE(TempFiles().empty());
}

} // namespace
} // namespace filtertest
