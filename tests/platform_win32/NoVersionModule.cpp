// A test module with a string table and no version information.
#include <windows.h>

extern "C" HINSTANCE TestModNoVerSelf() {
    return KvThisModule();
}
