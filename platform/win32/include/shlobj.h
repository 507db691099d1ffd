// Shell folders. CSIDL_COMMON_APPDATA is $KV_COMMON_APPDATA (default
// ${XDG_DATA_HOME:-~/.local/share}).
//
// SHGetSpecialFolderPathW(hwnd, path, CSIDL_COMMON_APPDATA, create) gives $KV_COMMON_APPDATA,
// else ${XDG_DATA_HOME:-~/.local/share}, creating it and its parents when create is set (or
// CSIDL_FLAG_CREATE is in the code); a missing folder without create fails, as do other folder
// codes.
#pragma once

#include "windef.h"
#include "winerror.h"

#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#ifdef __cplusplus
extern "C" {
#endif

// Writes the folder's path (at most MAX_PATH units with the terminator) and returns TRUE. A
// folder that does not exist is created (with its parents) when fCreate is set; otherwise the
// call fails. Unknown folder codes fail.
BOOL WINAPI SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);

#ifdef __cplusplus
}
#endif
