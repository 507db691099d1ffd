// Shell folders.
#include <sys/stat.h>
#include "kv_internal.h"
#include "shlobj.h"

extern "C" BOOL WINAPI SHGetSpecialFolderPathW(HWND, LPWSTR pszPath, int csidl, BOOL fCreate) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!pszPath) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (csidl & CSIDL_FLAG_CREATE)
            fCreate = TRUE;
        if ((csidl & ~CSIDL_FLAG_MASK) != CSIDL_COMMON_APPDATA) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string folder = kvwin::EnvOr("KV_COMMON_APPDATA", "");
        if (folder.empty())
            folder = kvwin::EnvOr("XDG_DATA_HOME", kvwin::HomeFolder() + "/.local/share");
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        std::u16string w = kvwin::Utf8ToUtf16(folder);
        if (w.size() + 1 > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return FALSE;
        }
        struct stat st {};
        bool exists = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!exists && !(fCreate && kvwin::MakeDirectories(folder))) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        std::copy(w.begin(), w.end(), pszPath);
        pszPath[w.size()] = 0;
        return TRUE;
    });
}
