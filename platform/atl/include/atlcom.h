// COM objects on ATL's templates: the object roots (reference count, FinalConstruct/FinalRelease,
// aggregation), interface maps, the CComObject family, creators, the class factory, CComCoClass
// and the object-map and registration macros.
//
// A class derives from CComObjectRootEx<ThreadModel>, from CComCoClass<T, &CLSID_T> when it is
// creatable, and from its interfaces; it lists them in BEGIN_COM_MAP ... END_COM_MAP, whose first
// entry is the object's identity (its IUnknown). Objects are made as CComObject<T> (which locks
// the module for its life), or as CComAggObject<T> inside an outer object.
//
// - An interface-map entry holds the interface identifier and a function that casts the object
//   to that interface part (static_cast through the class), instead of ATL's byte offsets
//   computed on a fake pointer: the cast is exact under multiple inheritance and clean under
//   UBSan. The first entry is the object's identity; QueryInterface(IID_IUnknown) answers it.
// - CComCreator constructs with new (std::nothrow) (a constructor that throws also gives
//   E_OUTOFMEMORY), calls SetVoid, FinalConstruct between InternalFinalConstructAddRef and
//   ...Release, then QueryInterface; a failure of either destroys the object. CComClassFactory
//   refuses an outer object asking for anything but IUnknown with CLASS_E_NOAGGREGATION;
//   CComCreator2 makes a CComObject without an outer object and a CComAggObject (whose own
//   IUnknown is the non-delegating one and whose contained object delegates to the outer
//   object) with one.
// - The destructors of CComObject and its kin set the count to −(2³¹−1)/2 and call
//   FinalRelease, as ATL does.
#pragma once

#include <new>

#include <atlbase.h>

namespace ATL {

// ---------------------------------------------------------------------------------------------
// Object roots.

class CComObjectRootBase {
public:
    CComObjectRootBase() noexcept : m_dwRef(0) {}

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    // Called by the creators around FinalConstruct; DECLARE_PROTECT_FINAL_CONSTRUCT makes them
    // hold a reference, so that FinalConstruct may hand the object around without destroying it.
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}
    // The creators pass their argument on (the outer unknown, the class factory's creator).
    void SetVoid(void*) {}

    static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                 void** ppvObject) {
        return AtlInternalQueryInterface(pThis, pEntries, iid, ppvObject);
    }

    // The controlling unknown of an aggregated object.
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) {
        return m_pOuterUnknown->QueryInterface(iid, ppvObject);
    }

    // An object counts its references; an aggregated part delegates to its outer object instead
    // and keeps the outer object's IUnknown in the same place.
    union {
        LONG m_dwRef;
        IUnknown* m_pOuterUnknown;
    };
};

template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase {
public:
    typedef ThreadModel _ThreadModel;
    typedef typename ThreadModel::AutoCriticalSection _CritSec;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    _CritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// ---------------------------------------------------------------------------------------------
// Interface maps. The entries cast from the map's class to each interface part; ambiguous bases
// are named with COM_INTERFACE_ENTRY2 (x through x2).

#define BEGIN_COM_MAP(x)                                                                                     \
public:                                                                                                      \
    typedef x _ComMapClass;                                                                                  \
    template <class _AtlKvI> static void* _AtlKvCastTo(void* pThis) {                                        \
        return static_cast<_AtlKvI*>(static_cast<_ComMapClass*>(pThis));                                     \
    }                                                                                                        \
    template <class _AtlKvI, class _AtlKvVia> static void* _AtlKvCastVia(void* pThis) {                      \
        return static_cast<_AtlKvI*>(static_cast<_AtlKvVia*>(static_cast<_ComMapClass*>(pThis)));            \
    }                                                                                                        \
    IUnknown* _GetRawUnknown() {                                                                             \
        return static_cast<IUnknown*>(_GetEntries()->pfnCast(static_cast<_ComMapClass*>(this)));             \
    }                                                                                                        \
    IUnknown* GetUnknown() {                                                                                 \
        return _GetRawUnknown();                                                                             \
    }                                                                                                        \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                          \
        return this->InternalQueryInterface(static_cast<_ComMapClass*>(this), _GetEntries(), iid,            \
                                            ppvObject);                                                      \
    }                                                                                                        \
    static const ::ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                            \
        static const ::ATL::_ATL_INTMAP_ENTRY _entries[] = {

#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), &_AtlKvCastTo<x>},
#define COM_INTERFACE_ENTRY_IID(iid, x) {&iid, &_AtlKvCastTo<x>},
#define COM_INTERFACE_ENTRY2(x, x2) {&__uuidof(x), &_AtlKvCastVia<x, x2>},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) {&iid, &_AtlKvCastVia<x, x2>},

#define END_COM_MAP()                                                                                        \
    { nullptr, nullptr }                                                                                     \
    }                                                                                                        \
    ;                                                                                                        \
    return _entries;                                                                                         \
    }                                                                                                        \
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                                                            \
    virtual ULONG STDMETHODCALLTYPE Release() = 0;                                                           \
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;

// ---------------------------------------------------------------------------------------------
// The objects.

// What every creator does: a new T made from args (a constructor that throws counts as no
// memory), handed pv with SetVoid, and its FinalConstruct run between the calls that may protect
// it. On success *pp is the object with a reference count of 0; on failure *pp is null and the
// object is gone.
template <class T, class... Args> HRESULT AtlKvNewObject(void* pv, T** pp, Args... args) {
    *pp = nullptr;
    T* p = nullptr;
    try {
        p = new (std::nothrow) T(args...);
    } catch (...) {
        p = nullptr;
    }
    if (p == nullptr)
        return E_OUTOFMEMORY;
    p->SetVoid(pv);
    p->InternalFinalConstructAddRef();
    HRESULT hRes = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (FAILED(hRes)) {
        delete p;
        return hRes;
    }
    *pp = p;
    return hRes;
}

// A free-standing object that locks the module for its life.
template <class Base> class CComObject : public Base {
public:
    typedef Base _BaseClass;

    CComObject(void* = nullptr) { _Module.Lock(); }
    // The count is set far below zero first, so that a reference taken and dropped while the
    // object dies cannot delete it a second time.
    virtual ~CComObject() {
        this->m_dwRef = -(LONG(0x7FFFFFFF) / 2);
        this->FinalRelease();
        _Module.Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    template <class Q> HRESULT STDMETHODCALLTYPE QueryInterface(Q** pp) {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    // A new object with a reference count of 0 after its FinalConstruct; on failure *pp is null
    // and the object is gone.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp);
};

template <class Base> HRESULT WINAPI CComObject<Base>::CreateInstance(CComObject<Base>** pp) {
    if (pp == nullptr)
        return E_POINTER;
    return AtlKvNewObject(nullptr, pp);
}

// An object that does not lock the module (for objects whose life the module controls).
template <class Base> class CComObjectNoLock : public Base {
public:
    typedef Base _BaseClass;

    CComObjectNoLock(void* = nullptr) {}
    virtual ~CComObjectNoLock() {
        this->m_dwRef = -(LONG(0x7FFFFFFF) / 2);
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// A class factory kept by the module: the module's own reference does not lock the module, every
// further reference (a client's) does.
template <class Base> class CComObjectCached : public Base {
public:
    typedef Base _BaseClass;

    CComObjectCached(void* = nullptr) {}
    virtual ~CComObjectCached() {
        this->m_dwRef = -(LONG(0x7FFFFFFF) / 2);
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() {
        ULONG l = this->InternalAddRef();
        if (l == 2)
            _Module.Lock();
        return l;
    }
    STDMETHOD_(ULONG, Release)() {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1)
            _Module.Unlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// The inner part of an aggregated object: its IUnknown calls go to the outer object.
template <class Base> class CComContainedObject : public Base {
public:
    typedef Base _BaseClass;

    CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }

    STDMETHOD_(ULONG, AddRef)() { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) {
        return this->OuterQueryInterface(iid, ppvObject);
    }
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An object aggregated into an outer object. Its own IUnknown (the non-delegating one, which only
// the outer object holds) counts its references and answers its interfaces through the contained
// object, whose IUnknown calls go to the outer object.
template <class contained>
class CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
    typedef CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> _Root;

public:
    typedef contained _BaseClass;

    CComAggObject(void* pv) : m_contained(pv) { _Module.Lock(); }
    virtual ~CComAggObject() {
        this->m_dwRef = -(LONG(0x7FFFFFFF) / 2);
        FinalRelease();
        _Module.Unlock();
    }

    HRESULT FinalConstruct() {
        _Root::FinalConstruct();
        return m_contained.FinalConstruct();
    }
    void FinalRelease() {
        _Root::FinalRelease();
        m_contained.FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (InlineIsEqualUnknown(iid)) {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    static HRESULT WINAPI CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained>** pp) {
        if (pp == nullptr)
            return E_POINTER;
        return AtlKvNewObject(nullptr, pp, pUnkOuter);
    }

    CComContainedObject<contained> m_contained;
};

// ---------------------------------------------------------------------------------------------
// Creators: the functions that the object map and the class factory call to make objects.

template <class T1> class CComCreator {
public:
    // A new T1 (given pv, the outer unknown or the factory's creator), FinalConstruct, then a
    // QueryInterface for riid; the object is destroyed when either fails.
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        T1* p = nullptr;
        HRESULT hRes = AtlKvNewObject(pv, &p, pv);
        if (FAILED(hRes))
            return hRes;
        hRes = p->QueryInterface(riid, ppv);
        if (FAILED(hRes))
            delete p;
        return hRes;
    }
};

// T1 without an outer object, T2 with one.
template <class T1, class T2> class CComCreator2 {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

template <HRESULT hr> class CComFailCreator {
public:
    static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
        if (ppv != nullptr)
            *ppv = nullptr;
        return hr;
    }
};

#define DECLARE_AGGREGATABLE(x)                                                                              \
public:                                                                                                      \
    typedef ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>,                                    \
                                ::ATL::CComCreator<::ATL::CComAggObject<x>>>                                 \
        _CreatorClass;

#define DECLARE_NOT_AGGREGATABLE(x)                                                                          \
public:                                                                                                      \
    typedef ::ATL::CComCreator2<::ATL::CComCreator<::ATL::CComObject<x>>,                                    \
                                ::ATL::CComFailCreator<CLASS_E_NOAGGREGATION>>                               \
        _CreatorClass;

#define DECLARE_ONLY_AGGREGATABLE(x)                                                                         \
public:                                                                                                      \
    typedef ::ATL::CComCreator2<::ATL::CComFailCreator<E_FAIL>, ::ATL::CComCreator<::ATL::CComAggObject<x>>> \
        _CreatorClass;

#define DECLARE_PROTECT_FINAL_CONSTRUCT()                                                                    \
    void InternalFinalConstructAddRef() {                                                                    \
        this->InternalAddRef();                                                                              \
    }                                                                                                        \
    void InternalFinalConstructRelease() {                                                                   \
        this->InternalRelease();                                                                             \
    }

#define DECLARE_CLASSFACTORY_EX(cf)                                                                          \
    typedef ::ATL::CComCreator<::ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(::ATL::CComClassFactory)

// The class's registration: runs the registry script of resource "REGISTRY" x.
#define DECLARE_REGISTRY_RESOURCEID(x)                                                                       \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                                   \
        return _Module.UpdateRegistryFromResource(UINT(x), bRegister);                                       \
    }
#define DECLARE_REGISTRY_RESOURCE(x)                                                                         \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                                   \
        return _Module.UpdateRegistryFromResource(x, bRegister);                                             \
    }
#define DECLARE_NO_REGISTRY()                                                                                \
    static HRESULT WINAPI UpdateRegistry(BOOL) {                                                             \
        return S_OK;                                                                                         \
    }

// ---------------------------------------------------------------------------------------------
// The class factory.

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    // An outer object may only ask for IUnknown (COM's aggregation rule).
    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) {
        if (ppvObj == nullptr)
            return E_POINTER;
        *ppvObj = nullptr;
        if (pUnkOuter != nullptr && !InlineIsEqualUnknown(riid))
            return CLASS_E_NOAGGREGATION;
        if (m_pfnCreateInstance == nullptr)
            return E_UNEXPECTED;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    STDMETHOD(LockServer)(BOOL fLock) {
        if (fLock)
            _Module.Lock();
        else
            _Module.Unlock();
        return S_OK;
    }
    // The creator comes from the object map through the factory's creator.
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// ---------------------------------------------------------------------------------------------
// A creatable class: its class identifier, its class factory and its creator (aggregatable
// unless the class says otherwise).

template <class T, const CLSID* pclsid = &CLSID_NULL> class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)

    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
    static LPCTSTR WINAPI GetObjectDescription() { return nullptr; }

    template <class Q> static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
        return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
    template <class Q> static HRESULT CreateInstance(Q** pp) {
        return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
};

// ---------------------------------------------------------------------------------------------
// The object map: BEGIN_OBJECT_MAP(ObjectMap) OBJECT_ENTRY(CLSID_X, CX) ... END_OBJECT_MAP(),
// handed to CComModule::Init.

#define BEGIN_OBJECT_MAP(x) static ::ATL::_ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, classname)                                                                       \
    {&clsid, classname::UpdateRegistry, classname::_ClassFactoryCreatorClass::CreateInstance,                \
     classname::_CreatorClass::CreateInstance, nullptr},
#define END_OBJECT_MAP()                                                                                     \
    { nullptr, nullptr, nullptr, nullptr, nullptr }                                                          \
    }                                                                                                        \
    ;

} // namespace ATL
