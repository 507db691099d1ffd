// The active window: headless windows (window.cpp) are never activated, so there is none.
#include "kv_internal.h"

extern "C" HWND WINAPI GetActiveWindow(void) {
    return nullptr;
}
