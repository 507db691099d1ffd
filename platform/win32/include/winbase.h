// The kernel subset: last error, temporary files, files, global memory, modules, resources and
// the system time.
//
// Module handles. An HINSTANCE/HMODULE is the load address of an ELF object, as on Windows it is
// the image base: the address dladdr() reports as dli_fbase. The executable's handle is the load
// address of the main program (GetModuleHandleW(NULL)). A module finds its own handle with
// KvThisModule() (static inline: it names the module it is compiled into) or, from any address
// inside it, with KvModuleFromAddress().
//
// WinExec splits a Windows command line (the program is the first word or the quoted text at the
// start, with \ as a separator and looked up on $PATH when it names no folder; the arguments are
// split as the C runtime splits them) and starts the program detached: an intermediate child
// spawns it and exits, so no zombie stays and the caller never waits. It answers 33 when the
// program started, else ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
//
// MoveFileExW renames atomically: with MOVEFILE_REPLACE_EXISTING by rename (a folder is never
// replaced by a file: ERROR_ACCESS_DENIED), without it by renameat2(RENAME_NOREPLACE), so that
// an existing target fails with ERROR_ALREADY_EXISTS. It does not copy across file systems
// (ERROR_NOT_SAME_DEVICE, with MOVEFILE_COPY_ALLOWED too); MOVEFILE_DELAY_UNTIL_REBOOT is
// refused.
//
// GetTempPathW gives $TMPDIR (default /tmp) with a trailing "/". GetTempFileNameW(dir, prefix,
// 0, out) creates <dir>/<first 3 units of prefix><hex>.tmp with O_CREAT|O_EXCL and mode 0600,
// the number (1-FFFF, upper-case hex, no leading zeros) starting at a random value and counting
// up past names that exist; it returns the number. With a non-zero number it only forms the
// name. A missing folder fails with ERROR_DIRECTORY, a name longer than MAX_PATH with
// ERROR_BUFFER_OVERFLOW, other failures with the error of the open.
//
// Global memory. Every block is recorded in a table, so that a handle or pointer that is no live
// block fails with ERROR_INVALID_HANDLE instead of touching memory. GMEM_MOVEABLE gives a handle
// distinct from the data address; GlobalLock counts locks and GlobalUnlock returns FALSE with
// NO_ERROR when the count reaches 0 (ERROR_NOT_LOCKED when it was 0). A fixed block's handle is
// its address. GMEM_ZEROINIT clears (also the part that GlobalReAlloc adds); GMEM_DDESHARE is
// accepted. A movable block of size 0 has no memory (GlobalLock gives NULL). A fixed block moves
// in GlobalReAlloc only with GMEM_MOVEABLE, a locked movable block never. Sizes over 2^40 fail
// with ERROR_NOT_ENOUGH_MEMORY.
//
// Modules. The module table (in modules.cpp, one per process since libkvplatform.so is shared)
// keeps per module the resource table it registered at load time and the LoadLibrary reference
// count with its dlopen handle. LoadLibraryA/W dlopens the path (RTLD_NOW | RTLD_LOCAL); on the
// first reference it calls the module's own exported DllMain(hinst, DLL_PROCESS_ATTACH, NULL).
// If DllMain returns FALSE the module is told DLL_PROCESS_DETACH, unloaded, and the call fails
// with ERROR_DLL_INIT_FAILED. FreeLibrary on the last reference calls
// DllMain(DLL_PROCESS_DETACH), then every reference is dlclosed. A module the process holds by
// itself (linked to the program) gets DllMain only when it is loaded with LoadLibrary as well.
// Loading, unloading and the DllMain calls are serialised by one recursive lock (Windows' loader
// lock): DllMain may load other modules. GetProcAddress finds only what the module itself
// exports (a symbol that dlsym finds in one of its dependencies is refused), never by ordinal;
// GetProcAddress(NULL, ...) looks in the program (which must be linked with ENABLE_EXPORTS).
// GetModuleHandleA/W finds a loaded module by full path or by file name (case ignored), without
// a reference; GetModuleHandleEx adds one unless UNCHANGED_REFCOUNT (PIN keeps the module to the
// end). GetModuleFileNameA/W gives the absolute path (/proc/self/exe for the program); a buffer
// too small gets the path cut and terminated, the buffer size as result and
// ERROR_INSUFFICIENT_BUFFER. DisableThreadLibraryCalls only checks its handle: threads are never
// reported to DllMain. LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE (or _EXCLUSIVE,
// AS_IMAGE_RESOURCE) reads only the resource table from the file: no code is loaded, DllMain is
// not called, GetProcAddress fails; such handles are odd (record address + 1), as Windows marks
// data-file handles.
//
// The environment variable KV_LOADER_DEBUG prints dlopen's message when a load fails.
//
// Resources. FindResourceA/W, FindResourceExA/W search the module's blob (NULL: the program's):
// types and names are integer ids or strings compared without regard to case; the language is
// ignored (all resources are neutral). Failures are ERROR_RESOURCE_DATA_NOT_FOUND (the module
// has no resources), ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND,
// ERROR_INVALID_HANDLE (no module). An HRSRC points at the entry; LoadResource checks it against
// the registered blobs and gives the data address, which LockResource returns unchanged;
// FreeResource does nothing (FALSE). LoadStringW copies at most cchBufferMax - 1 units and
// terminates; with cchBufferMax 0 it stores a read-only pointer to the (unterminated) text and
// returns its length; a missing or empty string gives 0. LoadStringA converts to Windows-1252.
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
