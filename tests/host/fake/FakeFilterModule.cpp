// A fake PDF save filter module: serves the filter class KvFilterSavePDF through
// DllGetClassObject, and every call on the filter or its receivers is recorded (FakeRecorder.h).
// The receivers are those of the save interfaces, made by CreateObject for the object types a
// structure level makes; other types answer E_INVALIDARG, as the real filter does.
//
// Test controls:
//   PutAttribute "FakeFail" i4:HR on any receiver: its next call answers HR.
//   The descriptor of CreateDocument with "FakeCloseResult" i4:HR: CloseDocument answers HR
//   (after writing the log into the output stream).
// Built twice: with IKvSetup (the settings interface, whose PutSettings records the attributes)
// and, with KV_FAKE_NO_SETUP, without it.
#include <atomic>
#include <cstring>
#include <new>

#include "FakeInterfaces.h"

namespace kvfake {

long& LiveObjects() {
    static long live = 0;
    return live;
}

std::string Number(double d) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, d);
    return std::string(text, r.ptr);
}

std::string Quoted(BSTR s) {
    if (s == nullptr)
        return "null";
    std::string out = "\"";
    for (UINT i = 0; i < SysStringLen(s); ++i) {
        const char16_t c = s[i];
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", unsigned(c));
            out += esc;
        }
    }
    return out + "\"";
}

void Call::Bytes(const char* n, const unsigned char* p, long long count) {
    if (p == nullptr) {
        Add(n, "null");
        return;
    }
    if (count <= 32) {
        std::string s = "hex:";
        for (long long i = 0; i < count; ++i) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", p[i]);
            s += h;
        }
        Add(n, s);
        return;
    }
    uint32_t hash = 2166136261u; // FNV-1a
    for (long long i = 0; i < count; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    char text[64];
    std::snprintf(text, sizeof text, "<%lld bytes fnv1a:%08x>", count, hash);
    Add(n, text);
}

namespace {

// "name=value ..." of an attribute object, in its order.
std::string Attributes(IKvAttribute* a) {
    IUnknown* e = nullptr;
    if (FAILED(a->GetEnumerator(&e)) || e == nullptr)
        return "?";
    IEnumVARIANT* names = nullptr;
    e->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&names));
    e->Release();
    if (names == nullptr)
        return "?";
    std::string out;
    VARIANT name;
    VariantInit(&name);
    while (names->Next(1, &name, nullptr) == S_OK) {
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = a->GetAttribute(name.bstrVal, nullptr, &value);
        std::string n = Quoted(name.vt == VT_BSTR ? name.bstrVal : nullptr);
        n = n.size() >= 2 ? n.substr(1, n.size() - 2) : n;
        out += (out.empty() ? "" : " ") + n + "=" + (SUCCEEDED(hr) ? VariantText(value) : "?");
        VariantClear(&value);
        VariantClear(&name);
    }
    names->Release();
    return out;
}

template <class T> T* Query(IUnknown* o) {
    void* p = nullptr;
    if (FAILED(o->QueryInterface(__uuidof(T), &p)))
        return nullptr;
    return static_cast<T*>(p);
}

} // namespace

std::string Describe(IUnknown* object) {
    if (object == nullptr)
        return "null";
    if (IKvDescriptorNative* d = Query<IKvDescriptorNative>(object)) {
        std::string s = "desc";
        if (IKvDescriptor* twin = Query<IKvDescriptor>(object))
            twin->Release();
        else
            s += "(native)";
        IDispatch* attrs = nullptr;
        std::string inner;
        if (SUCCEEDED(d->get_Attributes(&attrs)) && attrs) {
            if (IKvAttribute* a = Query<IKvAttribute>(attrs)) {
                inner = Attributes(a);
                a->Release();
            }
            attrs->Release();
        }
        s += "{" + inner + "}";
        VARIANT_BOOL identity = VARIANT_TRUE;
        double m[16];
        if (SUCCEEDED(d->IsIdentity(&identity)) && identity == VARIANT_FALSE &&
            SUCCEEDED(d->GetMatrix(KV_MATRIX_NORMAL, m)))
            s += "[" + Number(m[0]) + " " + Number(m[1]) + " " + Number(m[4]) + " " + Number(m[5]) + " " +
                 Number(m[12]) + " " + Number(m[13]) + "]";
        d->Release();
        return s;
    }
    if (IKvLayers* l = Query<IKvLayers>(object)) {
        std::string s;
        IUnknown* e = nullptr;
        IEnumVARIANT* numbers = nullptr;
        if (SUCCEEDED(l->GetEnumerator(&e)) && e) {
            e->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&numbers));
            e->Release();
        }
        VARIANT n;
        VariantInit(&n);
        while (numbers && numbers->Next(1, &n, nullptr) == S_OK) {
            BSTR name = nullptr;
            LONG state = 0;
            VARIANT_BOOL flag = 0, visible = 0, plot = 0, last = 0;
            const HRESULT hr = l->GetLayerEx(n.lVal, &name, &state, &flag, &visible, &plot, &last);
            s += (s.empty() ? "" : " ") + std::to_string(n.lVal) + ":" +
                 (SUCCEEDED(hr) ? Quoted(name) + ":" + std::to_string(state) + ":" + std::to_string(visible) +
                                      ":" + std::to_string(plot)
                                : "?");
            SysFreeString(name);
            VariantClear(&n);
        }
        if (numbers)
            numbers->Release();
        l->Release();
        return "layers[" + s + "]";
    }
    if (IKvPenTable* p = Query<IKvPenTable>(object)) {
        std::string s = "pentable{";
        if (IKvAttribute* a = Query<IKvAttribute>(object)) {
            s += Attributes(a);
            a->Release();
        }
        p->Release();
        return s + "}";
    }
    if (IKvAttribute* a = Query<IKvAttribute>(object)) {
        std::string s = "attrs{" + Attributes(a) + "}";
        a->Release();
        return s;
    }
    if (IKvDataObject* d = Query<IKvDataObject>(object)) {
        d->Release();
        return "dataobject";
    }
    return "object";
}

std::string VariantText(const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_NULL:
        return "null";
    case VT_I4:
        return "i4:" + std::to_string(v.lVal);
    case VT_I2:
        return "i2:" + std::to_string(v.iVal);
    case VT_UI1:
        return "ui1:" + std::to_string(v.bVal);
    case VT_R8:
        return "r8:" + Number(v.dblVal);
    case VT_R4:
        return "r4:" + Number(double(v.fltVal));
    case VT_BOOL:
        return "bool:" + std::to_string(v.boolVal);
    case VT_DATE:
        return "date:" + Number(v.date);
    case VT_BSTR:
        return Quoted(v.bstrVal);
    case VT_UNKNOWN:
        return "unk:" + Describe(v.punkVal);
    case VT_DISPATCH:
        return "disp:" + Describe(v.pdispVal);
    default:
        return "vt" + std::to_string(v.vt);
    }
}

namespace {

// PutAttribute "FakeFail" i4:HR makes the next call of the object answer HR.
HRESULT Control(FakeObject& o, BSTR name, const VARIANT& value) {
    if (name != nullptr && std::u16string(name, SysStringLen(name)) == u"FakeFail")
        o.FailNext(value.lVal);
    return S_OK;
}

#define KV_FAKE_UNKNOWN(Interface)                                                                           \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {                                          \
        if (ppv == nullptr)                                                                                  \
            return E_POINTER;                                                                                \
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {                       \
            *ppv = static_cast<Interface*>(this);                                                            \
            AddRefImpl();                                                                                    \
            return S_OK;                                                                                     \
        }                                                                                                    \
        *ppv = nullptr;                                                                                      \
        return E_NOINTERFACE;                                                                                \
    }                                                                                                        \
    STDMETHODIMP_(ULONG) AddRef() override {                                                                 \
        return AddRefImpl();                                                                                 \
    }                                                                                                        \
    STDMETHODIMP_(ULONG) Release() override {                                                                \
        return ReleaseImpl();                                                                                \
    }                                                                                                        \
    FakeObject& Fake() override {                                                                            \
        return *this;                                                                                        \
    }

class FakeRaster final : public FakeObject, public Fake_IKvSaveRasterData {
public:
    using FakeObject::FakeObject;
    KV_FAKE_UNKNOWN(IKvSaveRasterData)
    HRESULT OnPutAttribute(BSTR Name, VARIANT Value) override { return Control(*this, Name, Value); }
};

class FakeVector final : public FakeObject, public Fake_IKvSaveVectorData {
public:
    using FakeObject::FakeObject;
    KV_FAKE_UNKNOWN(IKvSaveVectorData)
    HRESULT OnPutAttribute(BSTR Name, VARIANT Value) override { return Control(*this, Name, Value); }
    HRESULT OnGetInterfaceVersion(LONG* Version) override {
        if (Version == nullptr)
            return E_POINTER;
        *Version = 1;
        return S_OK;
    }
};

class FakeVectorD final : public FakeObject, public Fake_IKvSaveVectorDataD {
public:
    using FakeObject::FakeObject;
    KV_FAKE_UNKNOWN(IKvSaveVectorDataD)
    HRESULT OnPutAttribute(BSTR Name, VARIANT Value) override { return Control(*this, Name, Value); }
    HRESULT OnGetInterfaceVersion(LONG* Version) override {
        if (Version == nullptr)
            return E_POINTER;
        *Version = 2;
        return S_OK;
    }
};

class FakeStructure final : public FakeObject, public Fake_IKvSaveStructure {
public:
    using FakeObject::FakeObject;
    KV_FAKE_UNKNOWN(IKvSaveStructure)
    HRESULT OnPutAttribute(BSTR Name, VARIANT Value) override { return Control(*this, Name, Value); }
    HRESULT OnCreateObject(KV_OBJECT_TYPE type, VARIANT, IKvDescriptorNative*,
                           IUnknown** SaveObject) override {
        if (SaveObject == nullptr)
            return E_POINTER;
        IUnknown* made = nullptr;
        switch (type) {
        case KV_DOCUMENT:
        case KV_CONTENTS:
        case KV_CONTAINER:
            made = static_cast<IKvSaveStructure*>(new FakeStructure(SharedLog()));
            break;
        case KV_RASTER_BLOCK:
            made = static_cast<IKvSaveRasterData*>(new FakeRaster(SharedLog()));
            break;
        case KV_VECTOR_BLOCK:
            made = static_cast<IKvSaveVectorData*>(new FakeVector(SharedLog()));
            break;
        case KV_VECTOR_BLOCKD:
            made = static_cast<IKvSaveVectorDataD*>(new FakeVectorD(SharedLog()));
            break;
        default:
            return E_INVALIDARG;
        }
        *SaveObject = made;
        return S_OK;
    }
};

class FakeFilter final : public FakeObject,
                         public Fake_IKvFilterSave
#ifndef KV_FAKE_NO_SETUP
    ,
                         public Fake_IKvSetup
#endif
{
public:
    FakeFilter() : FakeObject(std::make_shared<Log>()) {}
    ~FakeFilter() {
        if (stream_)
            stream_->Release();
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IKvFilterSave)))
            *ppv = static_cast<IKvFilterSave*>(this);
#ifndef KV_FAKE_NO_SETUP
        else if (IsEqualIID(riid, __uuidof(IKvSetup)))
            *ppv = static_cast<IKvSetup*>(this);
#endif
        if (*ppv == nullptr)
            return E_NOINTERFACE;
        AddRefImpl();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return AddRefImpl();
    }
    STDMETHODIMP_(ULONG) Release() override {
        return ReleaseImpl();
    }
    FakeObject& Fake() override {
        return *this;
    }

    HRESULT OnCreateDocument(IKvDataObject* DataObject, IKvDescriptorNative* Descriptor,
                             IUnknown** SaveObject) override {
        if (SaveObject == nullptr)
            return E_POINTER;
        *SaveObject = static_cast<IKvSaveStructure*>(new FakeStructure(SharedLog()));
        if (stream_) {
            stream_->Release();
            stream_ = nullptr;
        }
        IUnknown* storage = nullptr;
        if (DataObject != nullptr)
            DataObject->get_Storage(&storage);
        if (storage != nullptr) {
            storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream_));
            storage->Release();
        }
        if (stream_ == nullptr)
            return E_FAIL;
        closeResult_ = S_OK;
        IKvDescriptor* options = nullptr;
        if (Descriptor != nullptr && SUCCEEDED(Descriptor->QueryInterface(
                                         __uuidof(IKvDescriptor), reinterpret_cast<void**>(&options)))) {
            VARIANT v;
            VariantInit(&v);
            BSTR name = SysAllocString(u"FakeCloseResult");
            if (SUCCEEDED(options->GetAttribute(name, nullptr, &v)) && v.vt == VT_I4)
                closeResult_ = v.lVal;
            SysFreeString(name);
            VariantClear(&v);
            options->Release();
        }
        return S_OK;
    }

    HRESULT OnCloseDocument() override {
        if (stream_ == nullptr)
            return S_OK;
        // The call itself is logged after this hook: write it here, so that the record ends with it.
        std::string line = "#" + std::to_string(Id()) + " IKvFilterSave.CloseDocument";
        if (FAILED(closeResult_)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", unsigned(closeResult_));
            line += std::string(" -> ") + code;
        }
        std::string text = TheLog().Take() + line + "\n";
        TheLog().DropNext();
        ULONG written = 0;
        const HRESULT hr = stream_->Write(text.data(), ULONG(text.size()), &written);
        if (FAILED(hr))
            return hr;
        return closeResult_;
    }

#ifndef KV_FAKE_NO_SETUP
    HRESULT OnGetSettings(IUnknown** Settings) override {
        if (Settings != nullptr)
            *Settings = nullptr;
        return E_NOTIMPL;
    }
    HRESULT OnGetFilterClsid(BSTR* Clsid) override {
        if (Clsid == nullptr)
            return S_OK;
        *Clsid = SysAllocString(u"49fd890d-4ef2-433b-8d7f-65db2a2440db");
        return S_OK;
    }
#endif

private:
    IStream* stream_ = nullptr;
    HRESULT closeResult_ = S_OK;
};

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; } // a static object
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        FakeFilter* filter = new (std::nothrow) FakeFilter();
        if (filter == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = filter->QueryInterface(riid, ppv);
        filter->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

} // namespace kvfake

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_KvFilterSavePDF))
        return CLASS_E_CLASSNOTAVAILABLE;
    return kvfake::g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow(void) {
    return kvfake::LiveObjects() == 0 ? S_OK : S_FALSE;
}

// The fake is never registered by kvregsvr (the tests write its registry keys themselves): its
// registration fails, which shows how kvregsvr reports a failing entry point.
STDAPI DllRegisterServer(void) {
    return SELFREG_E_CLASS;
}
