// The filter module's own state: its instance handle, saved by DllMain whatever the reason
// (the module's path and version are taken from it), beside the module object _Module.
#pragma once

#include <windows.h>

extern HINSTANCE g_hInstance;
