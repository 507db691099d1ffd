// libkvhost.so as an in-process COM server: the module object with the attribute class in its
// object map, DllMain and the four exports. The registry script (REGISTRY 101) writes the
// ProgID "VelEngine.KvAttribute" and the class's InprocServer32 key (apartment-threaded).
//
// The module is also linked directly into the programs that play the host, which make the
// other objects without COM; those never see DllMain, so every entry point makes sure the
// module object is initialised.
#include <mutex>

#include "KvAttribute.h"

CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_KvAttribute, kvhost::CKvAttribute)
END_OBJECT_MAP()

namespace {

std::once_flag g_init;

void EnsureModule() {
    std::call_once(g_init, [] { _Module.Init(ObjectMap, KvThisModule()); });
}

// Initialised when the library is loaded, however it is loaded.
struct ModuleInit {
    ModuleInit() { EnsureModule(); }
    ~ModuleInit() { _Module.Term(); }
} g_moduleInit;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        EnsureModule();
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    EnsureModule();
    return _Module.GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow(void) {
    return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer(void) {
    EnsureModule();
    return _Module.RegisterServer(FALSE);
}

STDAPI DllUnregisterServer(void) {
    EnsureModule();
    return _Module.UnregisterServer(FALSE);
}
