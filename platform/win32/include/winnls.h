// Code pages. The ANSI code page (CP_ACP, CP_THREAD_ACP) is Windows-1252; CP_UTF8 is UTF-8.
// Conversions follow Windows' buffer rules: an output size of 0 asks for the size needed; an
// input length of -1 means a NUL-terminated input whose NUL is converted and counted; a buffer
// too small gives 0 and ERROR_INSUFFICIENT_BUFFER. Characters that Windows-1252 cannot hold
// become the default character ("?"), with no best-fit mapping.
//
// The ANSI code page (CP_ACP, CP_THREAD_ACP, 1252) is Windows-1252 with Windows' mapping of
// 0x80-0x9F (the five undefined bytes map to the C1 controls of the same value, so every byte
// converts back). Unmappable characters become the default character ("?", or the caller's) with
// *lpUsedDefaultChar set; there is no best-fit mapping. UTF-8 replaces ill-formed input with
// U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS. Sizes follow Windows: output size 0 asks for the size; input length -1
// is a NUL-terminated input whose NUL is converted and counted; a buffer too small gives 0 and
// ERROR_INSUFFICIENT_BUFFER; bad code pages and arguments ERROR_INVALID_PARAMETER, bad flags
// ERROR_INVALID_FLAGS.
#pragma once

#include "windef.h"
#include "winerror.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifdef __cplusplus
extern "C" {
#endif

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar);
UINT WINAPI GetACP(void);

#ifdef __cplusplus
}
#endif
