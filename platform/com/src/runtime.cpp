// The COM runtime: apartments, the class registry and the table of loaded in-process servers.
#include "comutil.h"

#include <objbase.h>

#include <mutex>
#include <vector>

namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFn)();

// Each thread is its own single-threaded apartment once it has called CoInitialize(Ex).
struct Apartment {
    ULONG count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local Apartment t_apartment;

// The servers that the runtime loaded, each held by one reference of the module table.
struct Server {
    HMODULE module;
    GetClassObjectFn getClassObject;
    CanUnloadNowFn canUnloadNow; // null: the server stays until the process ends
};

std::mutex g_serversLock;
std::vector<Server>& Servers() {
    static std::vector<Server>* servers = new std::vector<Server>; // outlives static destructors
    return *servers;
}

// Frees the servers whose DllCanUnloadNow answers S_OK. Their modules are released outside the
// lock, since unloading runs the modules' DllMain, which may call back into the runtime.
void FreeUnusedServers() {
    std::vector<HMODULE> unload;
    {
        std::lock_guard<std::mutex> guard(g_serversLock);
        auto& servers = Servers();
        for (auto it = servers.begin(); it != servers.end();) {
            if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
                unload.push_back(it->module);
                it = servers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HMODULE module : unload)
        FreeLibrary(module);
}

// The entry point of the in-process server of a class, loading the server when needed. The
// caller gets a module reference of its own (released with FreeLibrary once the call is made), so
// that the server cannot be unloaded by another thread in between.
HRESULT FindServer(REFCLSID rclsid, HMODULE* held, GetClassObjectFn* entry) {
    std::u16string path;
    if (!kvcom::ReadRegString(HKEY_CLASSES_ROOT, u"CLSID\\" + kvcom::GuidText(rclsid) + u"\\InprocServer32",
                              nullptr, &path) ||
        path.empty())
        return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        const DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : CO_E_DLLNOTFOUND;
    }
    std::lock_guard<std::mutex> guard(g_serversLock);
    auto& servers = Servers();
    for (const Server& s : servers) {
        if (s.module == module) {
            *held = module;
            *entry = s.getClassObject;
            return S_OK;
        }
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    // The table keeps a reference of its own until the server may unload.
    HMODULE again = LoadLibraryW(path.c_str());
    if (again != module) {
        if (again)
            FreeLibrary(again);
        FreeLibrary(module);
        return CO_E_DLLNOTFOUND;
    }
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
    servers.push_back({module, getClassObject, canUnloadNow});
    *held = module;
    *entry = getClassObject;
    return S_OK;
}

} // namespace

STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved ||
        (dwCoInit & ~DWORD(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY)))
        return E_INVALIDARG;
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    Apartment& a = t_apartment;
    if (a.count > 0 && a.model != model)
        return RPC_E_CHANGED_MODE;
    a.model = model;
    return ++a.count == 1 ? S_OK : S_FALSE;
}

STDAPI CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

STDAPI_(void) CoUninitialize(void) {
    Apartment& a = t_apartment;
    if (a.count == 0)
        return;
    // The last call closes the apartment: the servers that nothing uses any more are unloaded.
    // A server that still has objects stays loaded rather than being pulled from under them.
    if (--a.count == 0)
        FreeUnusedServers();
}

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                        LPVOID* ppv) {
    (void)pServerInfo; // only names a remote machine, and there are no remote servers
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (t_apartment.count == 0)
        return CO_E_NOTINITIALIZED;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    HMODULE module = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    HRESULT hr = FindServer(rclsid, &module, &getClassObject);
    if (FAILED(hr))
        return hr;
    hr = getClassObject(rclsid, riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    FreeLibrary(module);
    return hr;
}

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    if (!factory)
        return E_UNEXPECTED;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

STDAPI_(void) CoFreeUnusedLibraries(void) {
    FreeUnusedServers();
}

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    *lpclsid = CLSID_NULL;
    std::u16string progId(lpszProgID);
    // A ProgID names one key directly under HKEY_CLASSES_ROOT; a path is not a ProgID.
    if (progId.empty() || progId.find(u'\\') != std::u16string::npos)
        return CO_E_CLASSSTRING;
    std::u16string text;
    if (!kvcom::ReadRegString(HKEY_CLASSES_ROOT, progId + u"\\CLSID", nullptr, &text) || text.empty() ||
        text[0] != u'{')
        return CO_E_CLASSSTRING;
    CLSID clsid;
    if (FAILED(CLSIDFromString(text.c_str(), &clsid)))
        return CO_E_CLASSSTRING;
    *lpclsid = clsid;
    return S_OK;
}
