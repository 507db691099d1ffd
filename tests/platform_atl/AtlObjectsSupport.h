// Test classes built on the ATL templates, with counters of what happened to them.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct IKvTestA : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE A() = 0;

protected:
    ~IKvTestA() = default;
};
KV_DECLARE_UUID(IKvTestA, 0x3c6e0a01, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DEFINE_GUID(IID_IKvTestA, 0x3c6e0a01, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);

struct IKvTestDerived : public IKvTestA {
    virtual HRESULT STDMETHODCALLTYPE Derived() = 0;

protected:
    ~IKvTestDerived() = default;
};
KV_DECLARE_UUID(IKvTestDerived, 0x3c6e0a02, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);

struct IKvTestB : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE B() = 0;

protected:
    ~IKvTestB() = default;
};
KV_DECLARE_UUID(IKvTestB, 0x3c6e0a03, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);
// Another identifier answered by the IKvTestB part.
DEFINE_GUID(IID_IKvTestAlias, 0x3c6e0a04, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04);
// An interface that no test object has.
struct IKvTestMissing : public IUnknown {
protected:
    ~IKvTestMissing() = default;
};
KV_DECLARE_UUID(IKvTestMissing, 0x3c6e0a05, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05);

DEFINE_GUID(CLSID_KvTestObject, 0x3c6e0b01, 0x2222, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DEFINE_GUID(CLSID_KvTestSolo, 0x3c6e0b02, 0x2222, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
DEFINE_GUID(CLSID_KvTestNotInMap, 0x3c6e0b03, 0x2222, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);

// What happened to the test objects.
struct KvTestCounters {
    int constructed = 0;
    int finalConstructs = 0;
    int finalReleases = 0;
    int destroyed = 0;
    HRESULT finalConstructResult = S_OK;
    // What the registration functions were asked, in order ("Object+", "Solo-", ...), and which
    // of them fails with what.
    std::vector<std::string> registrations;
    std::string failingRegistration;
    HRESULT registrationFailure = E_FAIL;
};
extern KvTestCounters g_counters;

// Aggregatable (the default), with a derived interface, a second interface and an alias.
class CKvTestObject : public CComObjectRootEx<CComSingleThreadModel>,
                      public CComCoClass<CKvTestObject, &CLSID_KvTestObject>,
                      public IKvTestDerived,
                      public IKvTestB {
public:
    CKvTestObject() { ++g_counters.constructed; }
    ~CKvTestObject() { ++g_counters.destroyed; }

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        std::string name = std::string("Object") + (bRegister ? "+" : "-");
        g_counters.registrations.push_back(name);
        return name == g_counters.failingRegistration ? g_counters.registrationFailure : S_OK;
    }

    BEGIN_COM_MAP(CKvTestObject)
    COM_INTERFACE_ENTRY(IKvTestDerived)
    COM_INTERFACE_ENTRY2(IKvTestA, IKvTestDerived)
    COM_INTERFACE_ENTRY(IKvTestB)
    COM_INTERFACE_ENTRY_IID(IID_IKvTestAlias, IKvTestB)
    END_COM_MAP()

    HRESULT FinalConstruct() {
        ++g_counters.finalConstructs;
        return g_counters.finalConstructResult;
    }
    void FinalRelease() { ++g_counters.finalReleases; }

    STDMETHOD(A)() { return S_OK; }
    STDMETHOD(Derived)() { return S_OK; }
    STDMETHOD(B)() { return S_FALSE; }
};

// Not aggregatable; its FinalConstruct hands the object around, which needs the protection.
class CKvTestSolo : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CKvTestSolo, &CLSID_KvTestSolo>,
                    public IKvTestB {
public:
    CKvTestSolo() { ++g_counters.constructed; }
    ~CKvTestSolo() { ++g_counters.destroyed; }

    DECLARE_NOT_AGGREGATABLE(CKvTestSolo)
    DECLARE_PROTECT_FINAL_CONSTRUCT()

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        std::string name = std::string("Solo") + (bRegister ? "+" : "-");
        g_counters.registrations.push_back(name);
        return name == g_counters.failingRegistration ? g_counters.registrationFailure : S_OK;
    }

    BEGIN_COM_MAP(CKvTestSolo)
    COM_INTERFACE_ENTRY(IKvTestB)
    END_COM_MAP()

    HRESULT FinalConstruct() {
        ++g_counters.finalConstructs;
        // Taking and dropping a reference here would destroy an unprotected object.
        IKvTestB* self = nullptr;
        HRESULT hr = GetUnknown()->QueryInterface(__uuidof(IKvTestB), reinterpret_cast<void**>(&self));
        if (SUCCEEDED(hr))
            self->Release();
        return hr;
    }

    STDMETHOD(B)() { return S_OK; }
};

// An outer object for aggregation: a plain IUnknown on the stack that owns an inner unknown.
class KvTestOuter : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner != nullptr ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() { return ULONG(++refs); }
    STDMETHOD_(ULONG, Release)() { return ULONG(--refs); }

    LONG refs = 1;
    IUnknown* inner = nullptr;
};

// The test program's object map: CKvTestObject, then CKvTestSolo.
ATL::_ATL_OBJMAP_ENTRY* KvTestObjectMap();

// Each test starts with fresh counters and an initialised module, and terminates it at the end.
class KvModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
