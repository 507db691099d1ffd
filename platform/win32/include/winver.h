// Version information: the VERSIONINFO resource of a module at a path, and the queries into it.
//
// GetFileVersionInfoSizeA/W and GetFileVersionInfoA/W read the RT_VERSION 1 resource from the
// ELF file at the path (section headers, then the .kvrsrc section; the module is not loaded and
// no code runs). The block is the resource padded to 4 bytes, a tag, and a scratch area of the
// same size in which VerQueryValueA places the Windows-1252 forms of the texts it returns. A
// module without a version block gives 0 and ERROR_RESOURCE_TYPE_NOT_FOUND; a missing file
// ERROR_FILE_NOT_FOUND; a file that is no ELF module ERROR_BAD_EXE_FORMAT. VerQueryValueA/W
// walks the block by "\" separated keys (case ignored): "\" gives the VS_FIXEDFILEINFO (length
// 52), "\VarFileInfo\Translation" the language and code page, "\StringFileInfo\040904B0\<name>"
// a text (length in units, terminator included).
#pragma once

#include "windef.h"
#include "winerror.h"

#define VS_FILE_INFO ((LPTSTR)((ULONG_PTR)16))
#define VS_VERSION_INFO 1
#define VS_USER_DEFINED 100
#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL

#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L

#define VOS_UNKNOWN 0x00000000L
#define VOS_NT 0x00040000L
#define VOS__WINDOWS32 0x00000004L
#define VOS_NT_WINDOWS32 0x00040004L

#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT2_UNKNOWN 0x00000000L

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO has the Windows layout");

#ifdef __cplusplus
extern "C" {
#endif

// The size of the block GetFileVersionInfo fills (0 when the module has no version resource).
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Reads the version resource of the module at the path (which need not be loaded). A buffer
// smaller than the size reported above fails with ERROR_INSUFFICIENT_BUFFER.
BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\" gives the VS_FIXEDFILEINFO; "\VarFileInfo\Translation" and "\StringFileInfo\<lang>\<name>"
// the other parts of the block.
BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);
BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW
#else
#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA
#endif
