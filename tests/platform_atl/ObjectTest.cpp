// COM objects on the ATL templates: interface maps, object life, aggregation, class factories.
#include "AtlObjectsSupport.h"

namespace {

class ObjectTest : public KvModuleTest {};

CComObject<CKvTestObject>* NewObject() {
    CComObject<CKvTestObject>* p = nullptr;
    EXPECT_EQ(CComObject<CKvTestObject>::CreateInstance(&p), S_OK);
    return p;
}

IClassFactory* Factory(REFCLSID clsid) {
    IClassFactory* cf = nullptr;
    EXPECT_EQ(_Module.GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
    return cf;
}

} // namespace

TEST_F(ObjectTest, CreateInstanceLocksTheModuleForTheObjectsLife) {
    CComObject<CKvTestObject>* p = NewObject();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_dwRef, 0) << "a new object has no reference yet";
    EXPECT_EQ(g_counters.finalConstructs, 1);
    EXPECT_EQ(_Module.GetLockCount(), 1);

    p->AddRef();
    IKvTestB* b = nullptr;
    ASSERT_EQ(p->QueryInterface(&b), S_OK);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(_Module.GetLockCount(), 1);
    EXPECT_EQ(b->Release(), 0u);

    EXPECT_EQ(g_counters.finalReleases, 1);
    EXPECT_EQ(g_counters.destroyed, 1);
    EXPECT_EQ(_Module.GetLockCount(), 0);
}

TEST_F(ObjectTest, FailedFinalConstructDestroysTheObject) {
    g_counters.finalConstructResult = E_ACCESSDENIED;
    CComObject<CKvTestObject>* p = reinterpret_cast<CComObject<CKvTestObject>*>(&g_counters);
    EXPECT_EQ(CComObject<CKvTestObject>::CreateInstance(&p), E_ACCESSDENIED);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_counters.constructed, 1);
    EXPECT_EQ(g_counters.destroyed, 1);
    EXPECT_EQ(_Module.GetLockCount(), 0);
    EXPECT_EQ(CComObject<CKvTestObject>::CreateInstance(nullptr), E_POINTER);
}

TEST_F(ObjectTest, ProtectedFinalConstructMayHandTheObjectAround) {
    IKvTestB* b = nullptr;
    ASSERT_EQ(CKvTestSolo::CreateInstance(&b), S_OK);
    EXPECT_EQ(g_counters.destroyed, 0);
    EXPECT_EQ(b->B(), S_OK);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(g_counters.destroyed, 1);
}

TEST_F(ObjectTest, InterfaceMapAnswersItsEntriesWithOneIdentity) {
    CComPtr<IKvTestDerived> derived;
    ASSERT_EQ(CKvTestObject::CreateInstance(&derived), S_OK);

    IUnknown* identity = nullptr;
    ASSERT_EQ(derived->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // The identity is the first entry's interface part.
    EXPECT_EQ(static_cast<void*>(identity), static_cast<void*>(derived.p));

    struct Case {
        const IID* iid;
        HRESULT result;
    };
    const Case cases[] = {
        {&__uuidof(IKvTestDerived), S_OK},
        {&IID_IKvTestA, S_OK},
        {&__uuidof(IKvTestB), S_OK},
        {&IID_IKvTestAlias, S_OK},
        {&IID_IUnknown, S_OK},
        {&__uuidof(IKvTestMissing), E_NOINTERFACE},
        {&IID_IClassFactory, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        IUnknown* part = reinterpret_cast<IUnknown*>(&identity);
        EXPECT_EQ(derived->QueryInterface(*c.iid, reinterpret_cast<void**>(&part)), c.result);
        if (c.result != S_OK) {
            EXPECT_EQ(part, nullptr) << "a failed QueryInterface nulls the output";
            continue;
        }
        // Every part leads back to the same identity.
        IUnknown* again = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
        EXPECT_EQ(again, identity);
        again->Release();
        part->Release();
    }
    IKvTestB* b = nullptr;
    ASSERT_EQ(derived->QueryInterface(IID_IKvTestAlias, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(b->B(), S_FALSE) << "the alias is the IKvTestB part";
    b->Release();
    EXPECT_EQ(derived->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    identity->Release();
}

TEST_F(ObjectTest, ClassFactoriesAreMadeOnceAndCached) {
    IClassFactory* first = Factory(CLSID_KvTestObject);
    IClassFactory* second = Factory(CLSID_KvTestObject);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // A client's reference to a cached factory keeps the module loaded; the module's own does not.
    EXPECT_EQ(_Module.GetLockCount(), 1);
    second->Release();
    first->Release();
    EXPECT_EQ(_Module.GetLockCount(), 0);

    IUnknown* unk = nullptr;
    ASSERT_EQ(_Module.GetClassObject(CLSID_KvTestObject, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(static_cast<void*>(unk), static_cast<void*>(first)) << "still the cached factory";
    unk->Release();
    IClassFactory* other = Factory(CLSID_KvTestSolo);
    EXPECT_NE(other, first) << "each class has its own factory";
    other->Release();
}

TEST_F(ObjectTest, GetClassObjectFailures) {
    void* out = &g_counters;
    EXPECT_EQ(_Module.GetClassObject(CLSID_KvTestNotInMap, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = &g_counters;
    EXPECT_EQ(_Module.GetClassObject(CLSID_KvTestObject, __uuidof(IKvTestB), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(_Module.GetClassObject(CLSID_KvTestObject, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(_Module.GetLockCount(), 0);
}

TEST_F(ObjectTest, FactoryCreatesObjectsAndLocksTheServer) {
    IClassFactory* cf = Factory(CLSID_KvTestObject);
    IKvTestB* b = nullptr;
    ASSERT_EQ(cf->CreateInstance(nullptr, __uuidof(IKvTestB), reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(b->B(), S_FALSE);
    EXPECT_EQ(_Module.GetLockCount(), 2); // the factory reference and the object
    b->Release();

    void* out = &g_counters;
    EXPECT_EQ(cf->CreateInstance(nullptr, __uuidof(IKvTestMissing), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_counters.constructed, g_counters.destroyed) << "an object that answers nothing is destroyed";

    EXPECT_EQ(cf->LockServer(TRUE), S_OK);
    cf->Release();
    EXPECT_EQ(_Module.GetLockCount(), 1);
    cf = Factory(CLSID_KvTestObject);
    EXPECT_EQ(cf->LockServer(FALSE), S_OK);
    cf->Release();
    EXPECT_EQ(_Module.GetLockCount(), 0);
}

TEST_F(ObjectTest, AggregatedObjectDelegatesToItsOuterObject) {
    IClassFactory* cf = Factory(CLSID_KvTestObject);
    KvTestOuter outer;

    // COM's aggregation rule: an outer object asks for the inner IUnknown only.
    void* out = &g_counters;
    EXPECT_EQ(cf->CreateInstance(&outer, __uuidof(IKvTestB), &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_counters.constructed, 0);

    ASSERT_EQ(cf->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    EXPECT_EQ(outer.refs, 1) << "making the inner object takes no reference on the outer one";
    EXPECT_EQ(_Module.GetLockCount(), 2);

    // Interfaces of the inner object count on the outer object and lead back to its identity.
    IKvTestB* b = nullptr;
    ASSERT_EQ(outer.QueryInterface(__uuidof(IKvTestB), reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(outer.refs, 2);
    EXPECT_EQ(b->B(), S_FALSE);
    IUnknown* identity = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(outer.refs, 3);
    identity->Release();
    IKvTestA* a = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IKvTestA, reinterpret_cast<void**>(&a)), S_OK);
    a->Release();
    b->Release();
    EXPECT_EQ(outer.refs, 1);

    // The inner IUnknown is the non-delegating one: it answers itself and counts for itself.
    IUnknown* inner = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(inner, outer.inner);
    EXPECT_EQ(outer.refs, 1);
    EXPECT_EQ(inner->Release(), 1u);

    EXPECT_EQ(outer.inner->Release(), 0u);
    outer.inner = nullptr;
    EXPECT_EQ(g_counters.finalReleases, 1);
    EXPECT_EQ(g_counters.destroyed, 1);
    cf->Release();
    EXPECT_EQ(_Module.GetLockCount(), 0);
}

TEST_F(ObjectTest, NotAggregatableClassRefusesAnOuterObject) {
    IClassFactory* cf = Factory(CLSID_KvTestSolo);
    KvTestOuter outer;
    void* out = &g_counters;
    EXPECT_EQ(cf->CreateInstance(&outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_counters.constructed, 0);
    EXPECT_EQ(cf->CreateInstance(nullptr, IID_IUnknown, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(cf->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    cf->Release();
}

TEST_F(ObjectTest, TermReleasesTheCachedFactories) {
    Factory(CLSID_KvTestObject)->Release();
    Factory(CLSID_KvTestSolo)->Release();
    _Module.Term();
    for (_ATL_OBJMAP_ENTRY* e = KvTestObjectMap(); e->pclsid != nullptr; ++e)
        EXPECT_EQ(e->pCF, nullptr);
    // A factory a client still holds lives on until the client lets it go.
    IClassFactory* cf = Factory(CLSID_KvTestObject);
    _Module.Term();
    IKvTestB* b = nullptr;
    EXPECT_EQ(cf->CreateInstance(nullptr, __uuidof(IKvTestB), reinterpret_cast<void**>(&b)), S_OK);
    b->Release();
    cf->Release();
}

namespace {

// A COM map inside a class template, with IUnknown named through one of two interface parts.
template <int N>
class CKvTemplated : public CComObjectRootEx<CComSingleThreadModel>, public IKvTestB, public IKvTestA {
public:
    BEGIN_COM_MAP(CKvTemplated)
    COM_INTERFACE_ENTRY2(IUnknown, IKvTestB)
    COM_INTERFACE_ENTRY(IKvTestB)
    COM_INTERFACE_ENTRY(IKvTestA)
    END_COM_MAP()

    STDMETHOD(A)() { return HRESULT(N); }
    STDMETHOD(B)() { return HRESULT(N + 1); }
};

} // namespace

TEST_F(ObjectTest, ComMapOfAClassTemplate) {
    CComObject<CKvTemplated<7>>* obj = nullptr;
    ASSERT_EQ(CComObject<CKvTemplated<7>>::CreateInstance(&obj), S_OK);
    CComPtr<IUnknown> identity(obj->GetUnknown());
    EXPECT_EQ(static_cast<void*>(identity.p), static_cast<void*>(static_cast<IKvTestB*>(obj)));
    CComQIPtr<IKvTestA> a(identity);
    ASSERT_NE(a.p, nullptr);
    EXPECT_EQ(a->A(), HRESULT(7));
    CComQIPtr<IUnknown> back(a.p);
    EXPECT_EQ(back.p, identity.p);
}
