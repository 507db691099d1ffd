#include "ShellUtil.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// GetShellVersion and GetCommonControlsVersion differ only in the library and in how they treat
// the out values and a failing DllGetVersion.
struct LibraryVersionRules {
    const char* library;
    bool zeroFirst;              // out values set to 0 before loading
    bool passDllGetVersionError; // DllGetVersion's failure returned as it is (else E_FAIL)
};

HRESULT GetLibraryVersion(const LibraryVersionRules& rules, DWORD* major, DWORD* minor) {
    if (IsBadWritePtr(major, sizeof(DWORD)) || IsBadWritePtr(minor, sizeof(DWORD))) {
        return E_INVALIDARG;
    }
    if (rules.zeroFirst) {
        *major = 0;
        *minor = 0;
    }
    HMODULE library = LoadLibraryA(rules.library);
    if (library == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    auto dllGetVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(library, "DllGetVersion"));
    if (dllGetVersion != nullptr) {
        DLLVERSIONINFO info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        hr = dllGetVersion(&info);
        if (SUCCEEDED(hr)) {
            *major = info.dwMajorVersion;
            *minor = info.dwMinorVersion;
        } else if (!rules.passDllGetVersionError) {
            hr = E_FAIL;
        }
    } else {
        // Libraries older than the DllGetVersion convention are version 4.0.
        *major = 4;
        *minor = 0;
    }
    FreeLibrary(library);
    return hr;
}

// The longest command line OpenUrl assembles from the registry's command and the address.
constexpr size_t kCommandLineSize = 2048;

} // namespace

HRESULT GetModuleVersion(HMODULE module, WORD* major, WORD* minor, WORD* build, WORD* revision) {
    if (major == nullptr || minor == nullptr || build == nullptr || revision == nullptr) {
        return E_POINTER;
    }
    char path[256];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        // A cut path would name another file.
        return E_FAIL;
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) {
        return E_FAIL;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    (void)GetFileVersionInfoA(path, handle, size, block);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!VerQueryValueA(block, "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedLength) || fixed == nullptr ||
        fixedLength < sizeof(VS_FIXEDFILEINFO)) {
        std::free(block);
        return E_FAIL;
    }
    *major = HIWORD(fixed->dwFileVersionMS);
    *minor = LOWORD(fixed->dwFileVersionMS);
    *build = HIWORD(fixed->dwFileVersionLS);
    *revision = LOWORD(fixed->dwFileVersionLS);
    std::free(block);
    return S_OK;
}

HRESULT GetShellVersion(DWORD* major, DWORD* minor) {
    return GetLibraryVersion({"shell32.dll", true, true}, major, minor);
}

HRESULT GetCommonControlsVersion(DWORD* major, DWORD* minor) {
    return GetLibraryVersion({"comctl32.dll", false, false}, major, minor);
}

LONG ReadRegistryDefault(HKEY root, const char* subkey, char* value) {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    char buffer[MAX_PATH + 1];
    DWORD size = MAX_PATH;
    result = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // A value stored without its terminator still ends within the buffer.
    buffer[size < MAX_PATH ? size : MAX_PATH - 1] = 0;
    std::memcpy(value, buffer, std::strlen(buffer) + 1);
    return ERROR_SUCCESS;
}

int OpenUrl(const char* url, int show) {
    const INT_PTR shell =
        reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", url, nullptr, nullptr, show));
    if (shell > 32) {
        return int(shell);
    }
    // The shell knows no way to open it: take the browser that opens ".htm" files.
    char htmlClass[MAX_PATH];
    if (ReadRegistryDefault(HKEY_CLASSES_ROOT, ".htm", htmlClass) != ERROR_SUCCESS) {
        return int(shell);
    }
    static const char kOpenCommand[] = "\\shell\\open\\command";
    char commandKey[MAX_PATH + sizeof kOpenCommand];
    std::snprintf(commandKey, sizeof commandKey, "%s%s", htmlClass, kOpenCommand);
    char command[MAX_PATH];
    if (ReadRegistryDefault(HKEY_CLASSES_ROOT, commandKey, command) != ERROR_SUCCESS) {
        return int(shell);
    }
    // The command's own place for the address goes: the address is appended instead.
    if (char* quoted = std::strstr(command, "\"%1\"")) {
        *quoted = 0;
    } else if (char* plain = std::strstr(command, "%1")) {
        *plain = 0;
    }
    const char* address = url != nullptr ? url : "";
    char line[kCommandLineSize];
    const int needed = std::snprintf(line, sizeof line, "%s %s", command, address);
    if (needed < 0 || size_t(needed) >= sizeof line) {
        // A cut command line would open another address: report the shell's failure instead.
        return int(shell);
    }
    return int(WinExec(line, UINT(show)));
}
