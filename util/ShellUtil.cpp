#include "ShellUtil.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The longest path a module can have (the Windows limit of a path with the \\?\ prefix).
constexpr size_t kLongestModulePath = 32768;

// The longest command line OpenUrl assembles from the registry's command and the address.
constexpr size_t kCommandLineSize = 2048;

// An address OpenUrl hands on: not empty, and without a double quote or a control character,
// which could end its quoting or break the command line it goes into.
bool IsOpenableAddress(const char* url) {
    if (url == nullptr || *url == 0) {
        return false;
    }
    for (const char* p = url; *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// A text without double quotes as one argument of a command line: in double quotes, with the
// backslashes at its end doubled so that the closing quote is not taken as a literal one.
std::string QuotedArgument(const std::string& text) {
    size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    return "\"" + text + std::string(trailing, '\\') + "\"";
}

} // namespace

HRESULT GetModuleFixedVersion(HMODULE module, VS_FIXEDFILEINFO& info) {
    // The whole path in wide characters: an ANSI path would turn characters outside the code
    // page into "?", and a fixed buffer would cut a long path, either naming another file.
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        if (length == 0) {
            return E_FAIL;
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= kLongestModulePath) {
            return E_FAIL;
        }
        path.resize(path.size() * 2);
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) {
        return E_FAIL;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        return E_OUTOFMEMORY;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    const bool read = GetFileVersionInfoW(path.c_str(), handle, size, block) &&
                      VerQueryValueW(block, u"\\", reinterpret_cast<LPVOID*>(&fixed), &fixedLength) &&
                      fixed != nullptr && fixedLength >= sizeof(VS_FIXEDFILEINFO);
    if (read) {
        info = *fixed;
    }
    std::free(block);
    return read ? S_OK : E_FAIL;
}

HRESULT GetModuleVersion(HMODULE module, WORD* major, WORD* minor, WORD* build, WORD* revision) {
    if (major == nullptr || minor == nullptr || build == nullptr || revision == nullptr) {
        return E_POINTER;
    }
    VS_FIXEDFILEINFO fixed;
    const HRESULT hr = GetModuleFixedVersion(module, fixed);
    if (FAILED(hr)) {
        return hr;
    }
    *major = HIWORD(fixed.dwFileVersionMS);
    *minor = LOWORD(fixed.dwFileVersionMS);
    *build = HIWORD(fixed.dwFileVersionLS);
    *revision = LOWORD(fixed.dwFileVersionLS);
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
    // One byte more than a value may have, so that a value stored without its terminator can be
    // ended behind its last byte.
    char buffer[MAX_PATH + 1];
    DWORD size = MAX_PATH;
    DWORD type = REG_NONE;
    result = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return ERROR_UNSUPPORTED_TYPE; // a number or binary data is no text to use
    }
    buffer[size < MAX_PATH ? size : MAX_PATH] = 0;
    const size_t length = std::strlen(buffer);
    if (length >= MAX_PATH) {
        return ERROR_MORE_DATA; // no room left for the terminator in value
    }
    std::memcpy(value, buffer, length + 1);
    return ERROR_SUCCESS;
}

int OpenUrl(const char* url, int show) {
    if (!IsOpenableAddress(url)) {
        return SE_ERR_FNF;
    }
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
    // The address goes in as one quoted argument, so that blanks in it cannot split it into
    // several; WinExec starts the program directly with the arguments of the line, no command
    // interpreter reads it.
    const std::string line = std::string(command) + " " + QuotedArgument(url);
    if (line.size() >= kCommandLineSize) {
        // A cut command line would open another address: report the shell's failure instead.
        return int(shell);
    }
    return int(WinExec(line.c_str(), UINT(show)));
}
