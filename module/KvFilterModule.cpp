// libkvfilter_rede.so as an in-process COM server: the module object, the object map and the
// entry points. DllMain initialises the module object with the object map, the module's
// instance and the type library's identifier; DllGetClassObject hands out the class factories
// of the map, and DllCanUnloadNow answers from the module's lock count. DllRegisterServer runs
// the registry script of every class of the map, in map order, and registers the type library
// (resource "TYPELIB" 1); DllUnregisterServer undoes both.
#include <atlbase.h>
#include <atlcom.h>

#include "KvFilterModule.h"

#include "CKvFilterSavePDF.h"
#include "CKvSetupSavePDF.h"
#include "ResourceInstance.h"

CComModule _Module;

HINSTANCE g_hInstance = nullptr;

// The classes of the module, in registration order: the filter (its script with the module's
// version) and its setup page.
static ::ATL::_ATL_OBJMAP_ENTRY ObjectMap[] = {
    {&CLSID_KvFilterSavePDF, CKvFilterSavePDF::UpdateRegistry,
     CKvFilterSavePDF::_ClassFactoryCreatorClass::CreateInstance,
     CKvFilterSavePDF::_CreatorClass::CreateInstance, nullptr},
    {&CLSID_KvSetupSavePDF, CKvSetupSavePDF::UpdateRegistry,
     CKvSetupSavePDF::_ClassFactoryCreatorClass::CreateInstance,
     CKvSetupSavePDF::_CreatorClass::CreateInstance, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#define KV_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" KV_MODULE_EXPORT BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    g_hInstance = hInstance;
    if (dwReason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, hInstance, &LIBID_KVFILTER_REDELib);
        // The export engine reads the colour profile from this module's resources.
        KvSetResourceInstance(hInstance);
        DisableThreadLibraryCalls(hInstance);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

extern "C" KV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                     LPVOID* ppv) {
    try {
        return _Module.GetClassObject(rclsid, riid, ppv);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" KV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
    return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" KV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer(void) {
    try {
        return _Module.RegisterServer(TRUE);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

extern "C" KV_MODULE_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer(void) {
    try {
        return _Module.UnregisterServer(TRUE);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
