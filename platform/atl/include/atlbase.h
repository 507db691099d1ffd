// The core of ATL: thread models, interface-map entries, the object map and the module object
// CComModule; through the headers it brings, the smart pointers, BSTR and VARIANT wrappers,
// the conversion helpers, the simple collections and the registrar.
//
// A module declares its module object itself, as classic ATL code does:
//     CComModule _Module;                 (in one source file of the module)
// and may repeat "extern CComModule _Module;" where it likes. The declaration below gives _Module
// hidden visibility, so that every shared library has its own module object even when several of
// them are loaded into one process (ELF would otherwise bind them all to the first one loaded).
//
// Everything lives in namespace ATL, brought into the global namespace by atlbase.h unless
// _ATL_NO_AUTOMATIC_NAMESPACE is defined.
//
// A module defines CComModule _Module; itself, as classic ATL code does, and may declare extern
// CComModule _Module; before including atlcom.h. atlbase.h declares _Module with hidden
// visibility: on ELF a global of default visibility defined in several shared libraries binds to
// the first one loaded, so the filter module, the host module and a test program would share one
// module object (one lock count, one object map). With hidden visibility each library has its
// own. CComModule is constant-initialised (no constructor runs at load time), so DllMain may use
// it whatever the order of static initialisation.
//
// - Init(objectMap, hInstance, plibid) keeps the map, the instance (also as resource and
//   type-library instance) and the library identifier, and sets the lock count to 0; Term
//   releases the cached class factories.
// - GetClassObject makes a class's factory on first demand
//   (CComCreator<CComObjectCached<CComClassFactory>>, under a mutex), keeps it in the map
//   entry and answers QueryInterface on it; a class outside the map gives
//   CLASS_E_CLASSNOTAVAILABLE. The module's own reference to a cached factory does not lock
//   the module; each client reference does (ATL's CComObjectCached), so DllCanUnloadNow stays
//   S_FALSE while a client holds a factory.
// - Lock/Unlock/GetLockCount on an atomic count. CComObject and CComAggObject lock the module
//   from construction to destruction; IClassFactory::LockServer locks and unlocks it.
// - RegisterServer(bRegTypeLib, pCLSID) and UnregisterServer(bUnRegTypeLib, pCLSID) call each
//   entry's UpdateRegistry in map order (only pCLSID when given), stop at the first failure
//   and return it; only when all succeeded the type library is registered or unregistered with
//   the COM layer's KvRegisterTypeLibFromModule / KvUnRegisterTypeLibFromModule on the
//   module's path.
// - UpdateRegistryFromResource(UINT id | LPCTSTR name, bRegister, map) runs resource
//   "REGISTRY" id of the resource instance with the map and MODULE, the path that
//   GetModuleFileNameW gives for the module instance (quotes doubled, since the script quotes
//   it).
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include <atldef.h>
#include <windows.h>
#include <unknwn.h>
#include <objbase.h>
#include <oleauto.h>
#include <statreg.h>

#ifndef OLESTR
#define OLESTR(str) u##str
#endif

namespace ATL {

inline bool InlineIsEqualGUID(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}
inline bool InlineIsEqualUnknown(REFGUID riid) {
    return IsEqualGUID(riid, IID_IUnknown);
}

// ---------------------------------------------------------------------------------------------
// Critical sections and thread models.

class CComCriticalSection {
public:
    HRESULT Lock() {
        m_sec.lock();
        return S_OK;
    }
    HRESULT Unlock() {
        m_sec.unlock();
        return S_OK;
    }
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }

private:
    std::recursive_mutex m_sec;
};

class CComAutoCriticalSection : public CComCriticalSection {};

class CComFakeCriticalSection {
public:
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
};

// Objects of an apartment are only ever called on its thread: a plain counter is enough.
class CComSingleThreadModel {
public:
    static ULONG WINAPI Increment(LONG* p) { return ULONG(++(*p)); }
    static ULONG WINAPI Decrement(LONG* p) { return ULONG(--(*p)); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModelNoCS {
public:
    static ULONG WINAPI Increment(LONG* p) { return ULONG(__atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST)); }
    static ULONG WINAPI Decrement(LONG* p) { return ULONG(__atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST)); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComMultiThreadModel {
public:
    static ULONG WINAPI Increment(LONG* p) { return ULONG(__atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST)); }
    static ULONG WINAPI Decrement(LONG* p) { return ULONG(__atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST)); }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

// Objects are apartment-threaded; what the module shares between threads (class factories, the
// lock count) uses the thread-safe model.
typedef CComSingleThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// ---------------------------------------------------------------------------------------------
// Interface maps. An entry names an interface and how to get from the object to that interface
// part; the first entry of a map is the object's identity (its IUnknown).

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);

struct _ATL_INTMAP_ENTRY {
    const IID* piid;
    void* (*pfnCast)(void* pThis); // from the object (the map's class) to the interface part
};

inline HRESULT WINAPI AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                void** ppvObject) {
    if (ppvObject == nullptr)
        return E_POINTER;
    *ppvObject = nullptr;
    if (pThis == nullptr || pEntries == nullptr || pEntries->pfnCast == nullptr)
        return E_UNEXPECTED;
    if (InlineIsEqualUnknown(iid)) {
        IUnknown* pUnk = static_cast<IUnknown*>(pEntries->pfnCast(pThis));
        pUnk->AddRef();
        *ppvObject = pUnk;
        return S_OK;
    }
    for (; pEntries->pfnCast != nullptr; ++pEntries) {
        if (pEntries->piid != nullptr && InlineIsEqualGUID(*pEntries->piid, iid)) {
            IUnknown* pUnk = static_cast<IUnknown*>(pEntries->pfnCast(pThis));
            pUnk->AddRef();
            *ppvObject = pUnk;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------------
// The object map: one entry per creatable class, in registration order.

struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject; // makes the class factory
    _ATL_CREATORFUNC* pfnCreateInstance; // makes an object; handed to the class factory
    IUnknown* pCF;                       // the class factory, made on first demand and kept
};

// ---------------------------------------------------------------------------------------------
// The module object.

class CComModule {
public:
    constexpr CComModule() = default;
    CComModule(const CComModule&) = delete;
    CComModule& operator=(const CComModule&) = delete;

    HRESULT Init(_ATL_OBJMAP_ENTRY* p, HINSTANCE h, const GUID* plibid = nullptr) {
        m_pObjMap = p;
        m_hInst = m_hInstResource = m_hInstTypeLib = h;
        m_plibid = plibid;
        m_nLockCnt = 0;
        return S_OK;
    }

    // Releases the module's references to the class factories.
    void Term() {
        std::lock_guard<std::mutex> lock(m_csObjMap);
        if (m_pObjMap == nullptr)
            return;
        for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
            if (pEntry->pCF != nullptr) {
                IUnknown* pCF = pEntry->pCF;
                pEntry->pCF = nullptr;
                pCF->Release();
            }
        }
    }

    LONG Lock() { return ++m_nLockCnt; }
    LONG Unlock() { return --m_nLockCnt; }
    LONG GetLockCount() const { return m_nLockCnt.load(); }

    HINSTANCE GetModuleInstance() const { return m_hInst; }
    HINSTANCE GetResourceInstance() const { return m_hInstResource; }
    HINSTANCE GetTypeLibInstance() const { return m_hInstTypeLib; }

    // The class factory of a class of the object map, made once and kept until Term.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (m_pObjMap == nullptr)
            return CLASS_E_CLASSNOTAVAILABLE;
        for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
            if (pEntry->pfnGetClassObject == nullptr || !InlineIsEqualGUID(rclsid, *pEntry->pclsid))
                continue;
            IUnknown* pCF = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_csObjMap);
                if (pEntry->pCF == nullptr) {
                    HRESULT hr =
                        pEntry->pfnGetClassObject(reinterpret_cast<void*>(pEntry->pfnCreateInstance),
                                                  IID_IUnknown, reinterpret_cast<void**>(&pEntry->pCF));
                    if (FAILED(hr))
                        return hr;
                }
                pCF = pEntry->pCF;
                pCF->AddRef();
            }
            HRESULT hr = pCF->QueryInterface(riid, ppv);
            pCF->Release();
            return hr;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    // Registers the classes of the object map (or only pCLSID) in map order, stopping at the
    // first failure and returning it; then the type library.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
        HRESULT hr = UpdateClasses(TRUE, pCLSID);
        if (SUCCEEDED(hr) && bRegTypeLib)
            hr = RegisterTypeLib();
        return hr;
    }

    // The reverse: unregisters the classes in map order, stopping at the first failure, then the
    // type library.
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
        HRESULT hr = UpdateClasses(FALSE, pCLSID);
        if (SUCCEEDED(hr) && bUnRegTypeLib)
            hr = UnRegisterTypeLib();
        return hr;
    }

    // The type library: resource "TYPELIB" 1 of the type-library module.
    HRESULT RegisterTypeLib() {
        std::u16string path;
        HRESULT hr = GetModulePath(m_hInstTypeLib, path);
        return FAILED(hr) ? hr : KvRegisterTypeLibFromModule(path.c_str());
    }
    HRESULT UnRegisterTypeLib() {
        std::u16string path;
        HRESULT hr = GetModulePath(m_hInstTypeLib, path);
        return FAILED(hr) ? hr : KvUnRegisterTypeLibFromModule(path.c_str());
    }

    // Runs the registry script of resource "REGISTRY" nResID (or lpszRes) with the replacement
    // map and MODULE, the module's path.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister,
                                       _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
        return KvUpdateRegistryFromResource(m_hInst, m_hInstResource, MAKEINTRESOURCEW(nResID),
                                            bRegister != FALSE, pMapEntries);
    }
    HRESULT UpdateRegistryFromResource(LPCTSTR lpszRes, BOOL bRegister,
                                       _ATL_REGMAP_ENTRY* pMapEntries = nullptr) {
        if (IS_INTRESOURCE(lpszRes))
            return UpdateRegistryFromResource(UINT(LOWORD(reinterpret_cast<ULONG_PTR>(lpszRes))), bRegister,
                                              pMapEntries);
        std::u16string name;
        if constexpr (sizeof(TCHAR) == sizeof(WCHAR)) {
            name = reinterpret_cast<LPCWSTR>(lpszRes);
        } else {
            const char* a = reinterpret_cast<const char*>(lpszRes);
            int n = MultiByteToWideChar(CP_ACP, 0, a, -1, nullptr, 0);
            if (n <= 0)
                return E_INVALIDARG;
            name.resize(size_t(n));
            MultiByteToWideChar(CP_ACP, 0, a, -1, name.data(), n);
            name.resize(size_t(n - 1));
        }
        return KvUpdateRegistryFromResource(m_hInst, m_hInstResource, name.c_str(), bRegister != FALSE,
                                            pMapEntries);
    }

    _ATL_OBJMAP_ENTRY* m_pObjMap = nullptr;
    HINSTANCE m_hInst = nullptr;
    HINSTANCE m_hInstResource = nullptr;
    HINSTANCE m_hInstTypeLib = nullptr;
    const GUID* m_plibid = nullptr;

private:
    HRESULT UpdateClasses(BOOL bRegister, const CLSID* pCLSID) {
        HRESULT hr = S_OK;
        if (m_pObjMap == nullptr)
            return hr;
        for (_ATL_OBJMAP_ENTRY* pEntry = m_pObjMap; pEntry->pclsid != nullptr; ++pEntry) {
            if (pCLSID != nullptr && !InlineIsEqualGUID(*pCLSID, *pEntry->pclsid))
                continue;
            if (pEntry->pfnUpdateRegistry == nullptr)
                continue;
            hr = pEntry->pfnUpdateRegistry(bRegister);
            if (FAILED(hr))
                break;
        }
        return hr;
    }

    static HRESULT GetModulePath(HINSTANCE hInst, std::u16string& path) {
        path.assign(MAX_PATH, u'\0');
        for (;;) {
            DWORD n = GetModuleFileNameW(hInst, path.data(), DWORD(path.size()));
            if (n == 0) {
                DWORD error = GetLastError();
                return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
            }
            if (n < path.size()) {
                path.resize(n);
                return S_OK;
            }
            if (path.size() >= 32768)
                return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
            path.resize(path.size() * 2);
        }
    }

    std::atomic<LONG> m_nLockCnt{0};
    std::mutex m_csObjMap;
};

} // namespace ATL

// The module object of the module being compiled (see the top of this file).
extern ATL::CComModule _Module __attribute__((visibility("hidden")));

#include <atlcomcli.h>
#include <atlconv.h>
#include <atlsimpcoll.h>

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
