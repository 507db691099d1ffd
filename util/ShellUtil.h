// Shell routines of the utility library: versions of modules and of the shell's libraries,
// opening a web address or file with the shell, and reading a key's default value.
#pragma once

#include <windows.h>

// The fixed version information of a module (NULL: the program of the process), read through
// the module's whole path in wide characters. E_FAIL when the module has none or its path cannot
// be read, E_OUTOFMEMORY when the block cannot be allocated.
HRESULT GetModuleFixedVersion(HMODULE module, VS_FIXEDFILEINFO& info);

// The file version of a module (NULL: the program of the process) from its fixed version
// information. E_FAIL when the module has none or its path cannot be read, E_OUTOFMEMORY when
// the block cannot be allocated, E_POINTER for a null out pointer.
HRESULT GetModuleVersion(HMODULE module, WORD* major, WORD* minor, WORD* build, WORD* revision);

// The version that "shell32.dll" (or "comctl32.dll") reports through its DllGetVersion export;
// 4.0 when the library has no such export. E_INVALIDARG for an out pointer that cannot be
// written, E_FAIL when the library cannot be loaded. GetShellVersion sets both values to 0 first
// and returns the failure of DllGetVersion; GetCommonControlsVersion leaves them as they are
// and gives E_FAIL when DllGetVersion fails. The Windows subset has neither library, so on it
// both answer E_FAIL.
HRESULT GetShellVersion(DWORD* major, DWORD* minor);
HRESULT GetCommonControlsVersion(DWORD* major, DWORD* minor);

// Opens a web address or file with the shell's "open" verb; when the shell cannot, starts the
// program of the command registered for ".htm" files with the address as one argument (the
// command's own "%1" removed, the address in double quotes with its trailing backslashes
// doubled) through WinExec, which starts it without a command interpreter. Returns the shell's
// result (above 32 on success, its failure when the fallback cannot run or its command line
// would be cut) or the result of WinExec. A null or empty address, or one with a double quote or
// a control character, is refused with SE_ERR_FNF before anything runs.
int OpenUrl(const char* url, int show);

// Reads the default value of root\subkey, a string value (REG_SZ, or REG_EXPAND_SZ left as it
// is) of at most MAX_PATH bytes with its terminator, into value, which holds MAX_PATH bytes and
// always ends with a terminator. Returns 0, or an error code with value untouched: the
// registry's, ERROR_UNSUPPORTED_TYPE for a value of another type, ERROR_MORE_DATA for one too
// long.
LONG ReadRegistryDefault(HKEY root, const char* subkey, char* value);
