// The COM runtime: apartment initialisation, object creation through the class registry,
// class identifiers as text, task memory and streams on memory and files.
//
// Only in-process servers exist: a class is found under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32
// in the registry store, its module is loaded with LoadLibraryW and asked through its exported
// DllGetClassObject. Loaded servers stay in a per-process table until CoFreeUnusedLibraries finds
// that their DllCanUnloadNow answers S_OK. Every apartment is single-threaded; nothing is marshalled.
//
// - Apartments: CoInitialize(Ex) counts per thread (S_OK, then S_FALSE; RPC_E_CHANGED_MODE for
//   the other model). Creation needs an initialised thread (CO_E_NOTINITIALIZED). Every
//   apartment is single-threaded; nothing is marshalled.
// - CoGetClassObject reads HKCR\CLSID\{clsid}\InprocServer32, loads that module with
//   LoadLibraryW (its DllMain runs with process attach) and calls its DllGetClassObject. A
//   class without an in-process server, or a context without CLSCTX_INPROC_SERVER, gives
//   REGDB_E_CLASSNOTREG; a module that cannot be loaded gives the loader's error as an
//   HRESULT; a module without the export gives CO_E_ERRORINDLL; the module's and the factory's
//   own results (CLASS_E_CLASSNOTAVAILABLE, E_NOINTERFACE, CLASS_E_NOAGGREGATION) pass
//   through. CoCreateInstance asks the factory for the object and releases the factory.
// - Loaded servers stay in a per-process table (one module reference each).
//   CoFreeUnusedLibraries and the last CoUninitialize of a thread ask each server's
//   DllCanUnloadNow and free those that answer S_OK (the module's DllMain then runs with
//   process detach). A server with live objects is never unloaded, also not by CoUninitialize
//   (Windows would unload it from under its objects).
// - CLSIDFromProgID reads HKCR\<ProgID>\CLSID; an unknown ProgID, a ProgID containing "\" or a
//   malformed value gives CO_E_CLASSSTRING. CLSIDFromString takes the braced form exactly, or
//   a ProgID when the text does not begin with "{".
//
// Streams. CreateStreamOnHGlobal keeps the global memory block exactly as large as the stream,
// so that GetHGlobalFromStream plus GlobalSize give the data; clones share the block and the
// size, each with its own position. KvCreateStreamOnFile(path, grfMode, &stream) opens a file
// (STGM_READ, STGM_WRITE, STGM_READWRITE, plus STGM_CREATE to create or empty it; without it the
// file must exist). For both: reads at the end give 0 bytes and S_OK; a write past the end fills
// the gap with zeros; seeking before the start gives STG_E_INVALIDFUNCTION and leaves the
// position; a write that the medium cannot take reports what it did write in its count and
// returns STG_E_MEDIUMFULL; Commit of a file stream is fsync.
#pragma once

#include <unknwn.h>
#include <wtypes.h>
#include <objidl.h>

typedef enum tagCOINIT {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

struct COAUTHINFO; // remote activation does not exist here: a server info is ignored
typedef struct _COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName;
    COAUTHINFO* pAuthInfo;
    DWORD dwReserved2;
} COSERVERINFO;

// Length of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its null character.
#define CHARS_IN_GUID 39

// Apartments. The count is per thread: the first call of a thread returns S_OK, later ones S_FALSE;
// each successful call is balanced by one CoUninitialize. Asking for another concurrency model
// than the thread already has gives RPC_E_CHANGED_MODE.
STDAPI CoInitialize(LPVOID pvReserved);
STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
STDAPI_(void) CoUninitialize(void);

// Object creation. The calling thread must have initialised COM (else CO_E_NOTINITIALIZED).
// REGDB_E_CLASSNOTREG when the class has no in-process server or the context excludes one;
// the module's own result (e.g. CLASS_E_CLASSNOTAVAILABLE) when DllGetClassObject fails;
// the factory's result (e.g. E_NOINTERFACE, CLASS_E_NOAGGREGATION) when CreateInstance fails.
STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                        LPVOID* ppv);
// Asks every loaded server's DllCanUnloadNow and frees those that answer S_OK.
STDAPI_(void) CoFreeUnusedLibraries(void);

// Class identifiers and their text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// CLSIDFromProgID reads HKEY_CLASSES_ROOT\<ProgID>\CLSID; CO_E_CLASSSTRING when there is none.
STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// A text that does not begin with "{" is taken as a ProgID, as on Windows.
STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// Writes the braced upper-case form and returns its length with the null (39), or 0 when cchMax
// is too small.
STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The same text in task memory (free it with CoTaskMemFree).
STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
STDAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);

// Task memory: memory that passes between modules and is freed by whoever receives it.
STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb);
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
STDAPI_(void) CoTaskMemFree(LPVOID pv);

// A stream on global memory (GlobalAlloc). A null hGlobal makes a new, empty block. The stream's
// size starts as the block's size and the block grows as the stream is written (the block must be
// movable). With fDeleteOnRelease the block is freed when the last stream on it is released.
STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The memory block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for other streams.
STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);

// A stream on a file (a path of this system: "\" also separates). grfMode: STGM_READ, STGM_WRITE
// or STGM_READWRITE, plus STGM_CREATE to create the file or empty an existing one; without
// STGM_CREATE the file must exist (STG_E_FILENOTFOUND). A write that the disk cannot take reports
// the bytes it did write in pcbWritten and returns STG_E_MEDIUMFULL.
STDAPI KvCreateStreamOnFile(LPCWSTR pszFile, DWORD grfMode, LPSTREAM* ppstm);

// The entry points an in-process server exports; declared here with C linkage so that a module
// defines them under these names.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow(void);
