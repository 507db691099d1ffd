// Helpers shared by the sources of the Windows layer (not part of its interface).
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include "windows.h"

namespace kvwin {

// Runs the body of a C function: an exception (std::bad_alloc is the only one that can arise)
// becomes the function's failure result with ERROR_NOT_ENOUGH_MEMORY, so that none crosses into
// the caller.
template <class R, class F> R Shielded(R failure, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}
// The same for the C runtime's functions, which report through errno.
template <class R, class F> R ShieldedErrno(R failure, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        errno = ENOMEM;
        return failure;
    }
}

// UTF-8 <-> UTF-16. Bad sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// Windows-1252 <-> UTF-16 (unmappable characters become "?").
std::u16string AnsiToUtf16(std::string_view s);
std::string Utf16ToAnsi(std::u16string_view s);

// File names for the system calls: UTF-8, with "\" turned into "/".
std::string PathFromW(const WCHAR* path);
std::string PathFromA(const char* path);

// Length of a NUL-terminated UTF-16 string.
size_t Length16(const WCHAR* s);

// The Win32 error that corresponds to an errno value.
DWORD ErrorFromErrno(int err);

// The value of a hexadecimal digit (either case), or -1 for any other character.
inline int HexDigitValue(char32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Case-insensitive comparison of UTF-16 strings (ASCII and Latin-1 letters).
int CompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return CompareNoCase(a, b) == 0;
}

// Value of an environment variable, or the fallback when it is unset or empty.
std::string EnvOr(const char* name, const std::string& fallback);
// The user's home folder ($HOME, else the password database).
std::string HomeFolder();
// Creates a folder and its missing parents (mode 0777 less the umask); true when it exists after.
bool MakeDirectories(const std::string& path);

// Starts a program from a Windows command line (see WinExec) in directory (empty: the current
// one) without waiting for it. Returns 0, or the Win32 error of a program that cannot start.
DWORD StartCommandLine(const std::string& commandLine, const std::string& directory);

// The resource table that a module carries (see resources.cpp): the bytes of one blob.
struct ResourceBlob {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
// Reads the resource blob of the ELF module at a path without loading it. Returns false and sets
// *error when the file cannot be read or carries no blob (ERROR_RESOURCE_DATA_NOT_FOUND).
bool ReadResourceBlobFromFile(const std::string& path, std::string* out, DWORD* error);

// Finds a resource in a blob. type and name are MAKEINTRESOURCE ids or strings (already upper
// case as stored, "#n" already resolved). On success gives the entry's offset in the blob.
struct ResourceKey {
    bool isId = true;
    WORD id = 0;
    std::u16string name;
};
ResourceKey KeyFromW(const WCHAR* s);
ResourceKey KeyFromA(const char* s);
bool FindInBlob(const uint8_t* blob, size_t size, const ResourceKey& type, const ResourceKey& name,
                size_t* entryOffset, DWORD* error);
// Size of the valid blob at blob (from its header), or 0.
size_t BlobSizeOf(const uint8_t* blob);
// Data of the entry at entryOffset (validated against the blob).
bool EntryData(const uint8_t* blob, size_t size, size_t entryOffset, const uint8_t** data, DWORD* length);

} // namespace kvwin
