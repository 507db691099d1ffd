// A test module: resources come from kv_add_resources; DllMain reports each call to the test
// program, and refuses to attach when the program asks it to.
#include <cstdlib>
#include <windows.h>

extern "C" void KvTestModuleEvent(HINSTANCE module, DWORD reason) __attribute__((weak));
extern "C" BOOL KvTestModuleRefuseAttach() __attribute__((weak));

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
    if (KvTestModuleEvent)
        KvTestModuleEvent(hinstDLL, fdwReason);
    if (fdwReason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(hinstDLL);
        if (KvTestModuleRefuseAttach && KvTestModuleRefuseAttach())
            return FALSE;
    }
    return TRUE;
}

// The module's own handle, as the module sees it.
extern "C" HINSTANCE TestModSelf() {
    return KvThisModule();
}
extern "C" int TestModAnswer() {
    return 42;
}
