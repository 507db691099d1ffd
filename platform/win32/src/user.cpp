// The USER32 subset that exists before the headless windows: no window is active.
#include "kv_internal.h"

extern "C" HWND WINAPI GetActiveWindow(void) {
    return nullptr;
}
