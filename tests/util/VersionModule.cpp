// A library that stands where the shell's libraries would be, for the version routines: built
// without DllGetVersion, with one that reports 6.1 and with one that fails.
#include <shlwapi.h>
#include <windows.h>

#if defined(KV_VERSION_REPORTS) || defined(KV_VERSION_FAILS)
extern "C" __attribute__((visibility("default"))) HRESULT CALLBACK DllGetVersion(DLLVERSIONINFO* info) {
#if defined(KV_VERSION_FAILS)
    (void)info;
    return E_NOTIMPL;
#else
    // The caller hands over a zeroed record of the shell's size.
    if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO) || info->dwMajorVersion != 0 ||
        info->dwMinorVersion != 0 || info->dwBuildNumber != 0 || info->dwPlatformID != 0)
        return E_INVALIDARG;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformID = DLLVER_PLATFORM_NT;
    return S_OK;
#endif
}
#else
extern "C" __attribute__((visibility("default"))) int KvVersionLibraryWithoutExport() {
    return 0;
}
#endif
