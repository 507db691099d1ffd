// The kernel subset: last error, temporary files, files, global memory, modules, resources and
// the system time.
//
// Module handles. An HINSTANCE/HMODULE is the load address of an ELF object, as on Windows it is
// the image base: the address dladdr() reports as dli_fbase. The executable's handle is the load
// address of the main program (GetModuleHandleW(NULL)). A module finds its own handle with
// KvThisModule() (static inline: it names the module it is compiled into) or, from any address
// inside it, with KvModuleFromAddress().
#pragma once

#include "windef.h"
#include "winerror.h"

// A procedure address, to be cast to the procedure's own type. Windows declares it to return
// INT_PTR; here it is void (*)(), the one function pointer type that g++ lets code cast to any
// other without -Wcast-function-type (an error with -Werror), as Windows code does.
typedef void(WINAPI* FARPROC)();
typedef void(WINAPI* NEARPROC)();
typedef void(WINAPI* PROC)();

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// LoadLibraryEx flags. The data-file forms map only the resource table of the module at a path;
// the other flags are accepted and load the module as LoadLibrary does.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// Global memory.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_DISCARDED 0x4000
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define MAKEINTATOM(i) ((LPTSTR)((ULONG_PTR)((WORD)(i))))

#ifdef __cplusplus
extern "C" {
#endif

// Last error (per thread).
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);

// Temporary files. GetTempPathW gives $TMPDIR (default /tmp) with a trailing "/".
// GetTempFileNameW with uUnique 0 creates "<dir>/<prefix up to 3 chars><hex>.tmp" exclusively
// (mode 0600) and returns the number used; with uUnique not 0 it only forms the name.
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);

// Files. Paths may use "\" as a separator; narrow paths are in the ANSI code page (Windows-1252).
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
// Renames a file, atomically. Without MOVEFILE_REPLACE_EXISTING an existing target fails with
// ERROR_ALREADY_EXISTS. Moving to another file system fails with ERROR_NOT_SAME_DEVICE (no
// copying, MOVEFILE_COPY_ALLOWED or not); MOVEFILE_DELAY_UNTIL_REBOOT is not supported.
BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);

// Global memory. GMEM_MOVEABLE gives a handle that GlobalLock turns into a pointer; otherwise the
// handle is the pointer. GMEM_DDESHARE and the discard flags are accepted and have no effect.
HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID WINAPI GlobalLock(HGLOBAL hMem);
BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
UINT WINAPI GlobalFlags(HGLOBAL hMem);
HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);

// Modules.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

// Starts a program from a command line and returns without waiting: the program is the first
// word (or the quoted text at the start), with "\" as a separator and found on $PATH when it
// names no folder; the rest is split into arguments as the C runtime splits a command line.
// The show command has no effect (there are no windows to show). Above 31 on success; else
// 0 (out of resources), ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow);

// The module (load address) that contains an address, or NULL.
HMODULE KvModuleFromAddress(const void* address);

// Resources. A resource name or type is a string or MAKEINTRESOURCE(id); "#123" means id 123.
HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID WINAPI LockResource(HGLOBAL hResData);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL WINAPI FreeResource(HGLOBAL hResData);

// Called by the code that kv_add_resources generates, when the module loads and unloads.
void KvRegisterModuleResources(const void* table);
void KvUnregisterModuleResources(const void* table);

// System time (UTC).
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);

// Pointer checks: a null pointer over a non-zero size is bad; other addresses are taken as good.
BOOL WINAPI IsBadWritePtr(LPVOID lp, UINT_PTR ucb);
BOOL WINAPI IsBadReadPtr(const void* lp, UINT_PTR ucb);

#ifdef __cplusplus
}
#endif

// The handle of the module this code is compiled into: the linker's symbol at its ELF header.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));
static inline HINSTANCE KvThisModule() {
    return (HINSTANCE)(const void*)__ehdr_start;
}

#ifdef UNICODE
#define GetModuleFileName GetModuleFileNameW
#define GetModuleHandle GetModuleHandleW
#define GetModuleHandleEx GetModuleHandleExW
#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define DeleteFile DeleteFileW
#define MoveFileEx MoveFileExW
#else
#define GetModuleFileName GetModuleFileNameA
#define GetModuleHandle GetModuleHandleA
#define GetModuleHandleEx GetModuleHandleExA
#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define FindResource FindResourceA
#define FindResourceEx FindResourceExA
#define DeleteFile DeleteFileA
#endif
