// Shell folders, and ShellExecute through the associations in the registry store.
#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include "kv_internal.h"
#include "shellapi.h"
#include "shlobj.h"

// Answers the path of the common application data folder, and starts the command that the registry
// associates with a file or an address. ShellExecuteA derives a class key from the scheme or the
// extension, reads the command template with ReadClassesString, fills it in with CommandFor and
// passes the line to StartCommandLine, whose error ShellResultOf turns into a shell code. The
// folder query shares none of these helpers.
extern "C" BOOL WINAPI SHGetSpecialFolderPathW(HWND, LPWSTR pszPath, int csidl, BOOL fCreate) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!pszPath) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (csidl & CSIDL_FLAG_CREATE)
            fCreate = TRUE;
        // The flag bits are masked off before the comparison, so the folder is recognised with or
        // without them. Every other folder is refused.
        if ((csidl & ~CSIDL_FLAG_MASK) != CSIDL_COMMON_APPDATA) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string folder = kvwin::EnvOr("KV_COMMON_APPDATA", "");
        if (folder.empty())
            folder = kvwin::EnvOr("XDG_DATA_HOME", kvwin::HomeFolder() + "/.local/share");
        // A lone "/" is kept, so the root does not turn into an empty path.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        std::u16string w = kvwin::Utf8ToUtf16(folder);
        // MAX_PATH (260) counts the final zero, so 259 units fit. Testing before MakeDirectories
        // means that a path too long to return creates nothing.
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
        // Reached only on success: a failed call leaves the caller's buffer as it was.
        std::copy(w.begin(), w.end(), pszPath);
        pszPath[w.size()] = 0;
        return TRUE;
    });
}

namespace {

// The default value of HKEY_CLASSES_ROOT\<key> when it is a string.
bool ReadClassesString(const std::string& key, std::string* value) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // The first query asks only for type and size, the second fills a buffer of that size.
    LSTATUS s = RegQueryValueExA(h, nullptr, nullptr, &type, nullptr, &size);
    bool ok = false;
    if (s == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        std::string data(size, '\0');
        s = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size);
        if (s == ERROR_SUCCESS) {
            // The second query may report a smaller size than the first, and registry strings
            // usually count their final zero, so both surpluses are cut.
            data.resize(std::min<size_t>(size, data.size()));
            while (!data.empty() && data.back() == '\0')
                data.pop_back();
            *value = data;
            // An empty string counts as no value, which lets callers use their fallback.
            ok = !value->empty();
        }
    }
    RegCloseKey(h);
    return ok;
}

// "scheme:" at the start of an address: a letter, then letters, digits, "+", "-" or ".", and at
// least two characters, so that a drive letter ("D:") is not taken for a scheme.
bool SchemeOf(const std::string& file, std::string* scheme) {
    size_t colon = file.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(file[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(file[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    *scheme = file.substr(0, colon);
    return true;
}

// The extension of a file name (with its dot), or "".
std::string ExtensionOf(const std::string& file) {
    size_t start = file.find_last_of("\\/:");
    start = start == std::string::npos ? 0 : start + 1;
    // A dot before the last separator belongs to a folder: "a.b/c" has start 4 and dot 1, so no
    // extension. A dot at the very end does not count either.
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot < start || dot + 1 == file.size())
        return std::string();
    return file.substr(dot);
}

// The command line of the association: "%1" and "%L" become the file, "%%" a percent sign;
// without either placeholder the file is appended, as the shell does; then the parameters.
std::string CommandFor(const std::string& command, const std::string& file, const std::string& parameters) {
    std::string line;
    bool placed = false;
    for (size_t i = 0; i < command.size(); ++i) {
        // One pass over the template only, so percent signs inside the inserted file name are not
        // expanded. Other sequences, such as "%2", are copied unchanged.
        if (command[i] == '%' && i + 1 < command.size()) {
            char next = command[i + 1];
            if (next == '1' || next == 'L' || next == 'l') {
                line += file;
                placed = true;
                ++i;
                continue;
            }
            if (next == '%') {
                line += '%';
                ++i;
                continue;
            }
        }
        line += command[i];
    }
    // Quotes are added only here; around a placeholder they come from the template. For a.txt,
    // both view "%1" and plain view give view "a.txt".
    if (!placed)
        line += " \"" + file + "\"";
    if (!parameters.empty())
        line += " " + parameters;
    return line;
}

// Errors that have no case here are reported as SE_ERR_OOM.
INT_PTR ShellResultOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return 42; // above 32: done
    case ERROR_FILE_NOT_FOUND:
        return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
        return SE_ERR_PNF;
    case ERROR_BAD_FORMAT:
        return ERROR_BAD_FORMAT;
    default:
        return SE_ERR_OOM;
    }
}

} // namespace

extern "C" HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                          LPCSTR lpDirectory, INT) {
    INT_PTR result = kvwin::Shielded<INT_PTR>(INT_PTR(SE_ERR_OOM), [&]() -> INT_PTR {
        if (!lpFile || !*lpFile)
            return SE_ERR_FNF;
        const std::string file = lpFile;
        const std::string verb = lpOperation && *lpOperation ? lpOperation : "open";
        std::string classKey;
        // An address with a scheme need not exist on disk, so only other names are checked with
        // stat and need an extension.
        if (!SchemeOf(file, &classKey)) {
            struct stat st {};
            if (stat(kvwin::PathFromA(lpFile).c_str(), &st) != 0)
                return SE_ERR_FNF;
            const std::string extension = ExtensionOf(file);
            if (extension.empty())
                return SE_ERR_NOASSOC;
            // The extension's default value names the class: if ".txt" holds "txtfile", the
            // command is read from txtfile\shell\open\command. Without such a value the command is
            // looked up under ".txt" itself.
            if (!ReadClassesString(extension, &classKey))
                classKey = extension;
        }
        std::string command;
        if (!ReadClassesString(classKey + "\\shell\\" + verb + "\\command", &command))
            return SE_ERR_NOASSOC;
        const std::string line = CommandFor(command, file, lpParameters ? lpParameters : "");
        return ShellResultOf(kvwin::StartCommandLine(line, lpDirectory ? lpDirectory : ""));
    });
    // The result is a number in the shape of a handle, for comparison with 32, not a handle to
    // use.
    return reinterpret_cast<HINSTANCE>(result);
}
