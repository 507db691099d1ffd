// Registration of the filter class: its registry script with the module's version as %VERSION%,
// the product version of the module's fixed version information ("0.0.0.0" when it cannot be
// read, which does not fail the registration). The version is read through the module's whole
// path in wide characters, so that a module in any folder registers its real version.
#include <atlbase.h>

#include "KvFilterModule.h"

#include "CKvFilterSavePDF.h"
#include "ShellUtil.h"
#include "resource.h"

#include <cstdio>

void FormatModuleVersion(HINSTANCE module, WCHAR (&version)[24]) {
    unsigned parts[4] = {0, 0, 0, 0};
    VS_FIXEDFILEINFO fixed;
    if (SUCCEEDED(GetModuleFixedVersion(module, fixed))) {
        parts[0] = HIWORD(fixed.dwProductVersionMS);
        parts[1] = LOWORD(fixed.dwProductVersionMS);
        parts[2] = HIWORD(fixed.dwProductVersionLS);
        parts[3] = LOWORD(fixed.dwProductVersionLS);
    }
    // Four numbers of at most five digits, three points and the terminator fit in 24.
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    size_t i = 0;
    for (; text[i] != 0; ++i) {
        version[i] = WCHAR(text[i]);
    }
    version[i] = 0;
}

HRESULT WINAPI CKvFilterSavePDF::UpdateRegistry(BOOL bRegister) {
    try {
        WCHAR version[24];
        FormatModuleVersion(g_hInstance, version);
        ::ATL::_ATL_REGMAP_ENTRY replacements[] = {
            {OLESTR("VERSION"), version},
            {nullptr, nullptr},
        };
        return _Module.UpdateRegistryFromResource(IDR_KVFILTERSAVEPDF, bRegister, replacements);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
