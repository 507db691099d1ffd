// Registration of the filter class: its registry script with the module's version as %VERSION%,
// the product version of the module's fixed version information ("0.0.0.0" when it cannot be
// read, which does not fail the registration).
#include <atlbase.h>

#include "KvFilterModule.h"

#include "CKvFilterSavePDF.h"
#include "resource.h"

#include <cstdio>
#include <cstdlib>

void FormatModuleVersion(HINSTANCE module, WCHAR (&version)[24]) {
    static const WCHAR kUnknown[] = u"0.0.0.0";
    for (size_t i = 0; i < sizeof kUnknown / sizeof kUnknown[0]; ++i) {
        version[i] = kUnknown[i];
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return; // no path, or a cut one that would name another file
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) {
        return;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (GetFileVersionInfoA(path, handle, size, block) &&
        VerQueryValueA(block, "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedLength) && fixed != nullptr &&
        fixedLength >= sizeof(VS_FIXEDFILEINFO)) {
        // Four numbers of at most five digits, three points and the terminator fit in 24.
        char text[24];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(HIWORD(fixed->dwProductVersionMS)),
                      unsigned(LOWORD(fixed->dwProductVersionMS)),
                      unsigned(HIWORD(fixed->dwProductVersionLS)),
                      unsigned(LOWORD(fixed->dwProductVersionLS)));
        size_t i = 0;
        for (; text[i] != 0; ++i) {
            version[i] = WCHAR(text[i]);
        }
        version[i] = 0;
    }
    std::free(block);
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
