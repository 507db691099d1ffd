// An in-process server written as an ATL module is: a module object, an object map of two
// classes with registry scripts, the interfaces from the widl-generated header, and the four
// exports built on CComModule.
#include <atlbase.h>
extern CComModule _Module;
#include <atlcom.h>

#include "atltest.h"

CComModule _Module;

// The greeter registers with script 101 and a replacement of its own, as a filter that puts its
// version into the registry does.
class ATL_NO_VTABLE CKvAtlGreeter : public CComObjectRootEx<CComSingleThreadModel>,
                                    public CComCoClass<CKvAtlGreeter, &CLSID_KvAtlGreeter>,
                                    public IKvAtlGreeter {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        _ATL_REGMAP_ENTRY map[] = {{OLESTR("VERSION"), OLESTR("2.5.0.7")}, {nullptr, nullptr}};
        return _Module.UpdateRegistryFromResource(101, bRegister, map);
    }

    BEGIN_COM_MAP(CKvAtlGreeter)
    COM_INTERFACE_ENTRY(IKvAtlGreeter)
    END_COM_MAP()

    STDMETHOD(Greet)(BSTR* text) {
        if (text == nullptr)
            return E_POINTER;
        *text = SysAllocString(u"hello from ATL");
        return *text != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};

class ATL_NO_VTABLE CKvAtlPlain : public CComObjectRootEx<CComSingleThreadModel>,
                                  public CComCoClass<CKvAtlPlain, &CLSID_KvAtlPlain>,
                                  public IKvAtlGreeter {
public:
    DECLARE_REGISTRY_RESOURCEID(102)
    DECLARE_NOT_AGGREGATABLE(CKvAtlPlain)

    BEGIN_COM_MAP(CKvAtlPlain)
    COM_INTERFACE_ENTRY(IKvAtlGreeter)
    END_COM_MAP()

    STDMETHOD(Greet)(BSTR* text) {
        if (text == nullptr)
            return E_POINTER;
        *text = SysAllocString(u"plain");
        return *text != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_KvAtlGreeter, CKvAtlGreeter)
OBJECT_ENTRY(CLSID_KvAtlPlain, CKvAtlPlain)
END_OBJECT_MAP()

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, hInstance, &LIBID_KVATLTESTLib);
        DisableThreadLibraryCalls(hInstance);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow(void) {
    return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer(void) {
    return _Module.RegisterServer(TRUE);
}

STDAPI DllUnregisterServer(void) {
    return _Module.UnregisterServer(TRUE);
}
