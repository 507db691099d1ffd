// The filter module's own state: its instance handle, saved by DllMain whatever the reason
// (the module's path and version are taken from it), beside the module object _Module.
#pragma once

#include <windows.h>

extern HINSTANCE g_hInstance;

// The module's product version from its fixed version information as "%u.%u.%u.%u", or
// "0.0.0.0" when it cannot be read.
void FormatModuleVersion(HINSTANCE module, WCHAR (&version)[24]);
