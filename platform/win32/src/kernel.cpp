// Kernel basics: last error, system time, pointer checks, temporary files, file deletion, and
// the helpers for folders and the environment.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include "kv_internal.h"

namespace {
// Answers Win32 kernel calls with POSIX ones, on top of one shared piece of state: this error
// code, kept per thread so that a failure in one thread can't overwrite the code another is about
// to read. The file calls turn UTF-16 names into UTF-8 paths with PathFromW, make the system call,
// and on failure store a Win32 code, usually through ErrorFromErrno. Bodies that build strings run
// inside Shielded, which turns an exception into a failure result. The kvwin helpers in the middle
// hold no state and also serve other sources.
thread_local DWORD t_lastError = 0;
}

// The code stays until the thread stores another. DeleteFileW and MoveFileExW leave it alone on
// success, so it tells something only after a call has returned its failure value.
extern "C" DWORD WINAPI GetLastError(void) {
    return t_lastError;
}
extern "C" void WINAPI SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

extern "C" void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime)
        return;
    // The fields are in UTC, because gmtime_r applies no time zone. A null argument has already
    // returned without effect.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm t{};
    gmtime_r(&secs, &t);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The weekday
    // needs no shift, since both structures count from Sunday as 0.
    lpSystemTime->wYear = WORD(t.tm_year + 1900);
    lpSystemTime->wMonth = WORD(t.tm_mon + 1);
    lpSystemTime->wDayOfWeek = WORD(t.tm_wday);
    lpSystemTime->wDay = WORD(t.tm_mday);
    lpSystemTime->wHour = WORD(t.tm_hour);
    lpSystemTime->wMinute = WORD(t.tm_min);
    // tm_sec may be 60 in a leap second, which SYSTEMTIME has no room for, so it is held at 59.
    lpSystemTime->wSecond = WORD(t.tm_sec > 59 ? 59 : t.tm_sec);
    lpSystemTime->wMilliseconds = WORD(ts.tv_nsec / 1000000);
}

// Null is bad only when ucb is nonzero. The memory itself isn't probed, so FALSE says nothing
// about a non-null address.
extern "C" BOOL WINAPI IsBadWritePtr(LPVOID lp, UINT_PTR ucb) {
    return (lp == nullptr && ucb != 0) ? TRUE : FALSE;
}
extern "C" BOOL WINAPI IsBadReadPtr(const void* lp, UINT_PTR ucb) {
    return (lp == nullptr && ucb != 0) ? TRUE : FALSE;
}

namespace kvwin {

// Pass errno straight after the failing call, before another call can change it. A value without a
// case becomes ERROR_INVALID_FUNCTION, so a failure can't turn into ERROR_SUCCESS.
DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EIO:
        return ERROR_WRITE_FAULT;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Both units are upper-cased before the comparison, so the order is that of the capitals:
        // "abc" against "ABD" gives -1 at the third unit.
        WCHAR x = KvUpperW(a[i]), y = KvUpperW(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal beginnings the shorter string sorts first: "ab" comes before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string HomeFolder() {
    const char* h = std::getenv("HOME");
    if (h && *h)
        return h;
    // getpwuid_r puts the strings of the entry in buf, so pw_dir must be copied into the returned
    // string before buf goes away. An entry too large for buf makes the call fail, and the result
    // is "/".
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

bool MakeDirectories(const std::string& path) {
    if (path.empty())
        return false;
    // A path that exists ends the recursion, with false when it is something other than a folder.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    // Parents come first: for "/a/b/c" with only "/a" present, the calls go down to "/a", then
    // create "/a/b" and "/a/b/c". A slash at position 0 stands for the root, which needs no
    // creating.
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        if (!MakeDirectories(parent))
            return false;
    }
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    // The folder may have appeared since the first stat, made by another process, or by the parent
    // step when the path ends in a slash. Both count as success.
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace kvwin

extern "C" DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    return kvwin::Shielded<DWORD>(DWORD(0), [&]() -> DWORD {
        std::string dir = kvwin::EnvOr("TMPDIR", "/tmp");
        // back() needs a non-empty string, which EnvOr ensures here by treating an empty TMPDIR as
        // unset.
        if (dir.back() != '/')
            dir.push_back('/');
        std::u16string w = kvwin::Utf8ToUtf16(dir);
        // A missing or short buffer gets the size needed with the NUL, a filled one the length
        // without it: 6 and 5 for "/tmp/".
        if (w.size() + 1 > nBufferLength || !lpBuffer)
            return DWORD(w.size() + 1);
        std::copy(w.begin(), w.end(), lpBuffer);
        lpBuffer[w.size()] = 0;
        return DWORD(w.size());
    });
}

namespace {

const char16_t kHex[] = u"0123456789ABCDEF";

// "<dir><sep><prefix up to 3 units><hex>.tmp"
std::u16string TempName(std::u16string_view dir, std::u16string_view prefix, UINT number) {
    std::u16string name(dir);
    if (!name.empty() && name.back() != u'/' && name.back() != u'\\')
        name.push_back(u'/');
    name.append(prefix.substr(0, 3));
    // Eight digits hold any 32-bit number. They are produced lowest first and appended in reverse,
    // so 0x1A2 is stored as 2, A, 1 and comes out as "1A2"; the do loop gives 0 one digit.
    char16_t digits[8];
    int n = 0;
    do {
        digits[n++] = kHex[number & 0xF];
        number >>= 4;
    } while (number);
    while (n)
        name.push_back(digits[--n]);
    name.append(u".tmp");
    return name;
}

} // namespace

extern "C" UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                        LPWSTR lpTempFileName) {
    return kvwin::Shielded<UINT>(UINT(0), [&]() -> UINT {
        if (!lpPathName || !lpTempFileName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::u16string_view dir(lpPathName, kvwin::Length16(lpPathName));
        std::u16string_view prefix;
        if (lpPrefixString)
            prefix = std::u16string_view(lpPrefixString, kvwin::Length16(lpPrefixString));
        // Only the low 16 bits of the number are used, as on Windows; "FFFF" is the longest.
        if (TempName(dir, prefix, 0xFFFF).size() + 1 > MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // A number such as 0x10000 becomes 0 here and so selects the search below. A nonzero
        // number only forms the name: no file is created and the folder isn't checked.
        uUnique &= 0xFFFF;
        if (uUnique != 0) {
            std::u16string name = TempName(dir, prefix, uUnique);
            std::copy(name.begin(), name.end(), lpTempFileName);
            lpTempFileName[name.size()] = 0;
            return uUnique;
        }
        std::string folder = kvwin::PathFromW(lpPathName);
        struct stat st {};
        if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return 0;
        }
        uint16_t start = 0;
        if (getrandom(&start, sizeof start, 0) != sizeof start)
            start = uint16_t(time(nullptr) ^ getpid());
        // Each number from 1 to FFFF is tried once, wrapping at the end: a start of FFFE gives
        // FFFF, then 1. Zero is left out because it is the failure result.
        for (UINT k = 0; k < 0xFFFF; ++k) {
            UINT number = ((start + k) % 0xFFFF) + 1; // 1..FFFF
            std::u16string name = TempName(dir, prefix, number);
            std::string path = kvwin::PathFromW(name.c_str());
            // O_EXCL makes the test for an existing file and the creation one step, so two
            // processes can't get the same name. The empty file stays behind to reserve it.
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                close(fd);
                std::copy(name.begin(), name.end(), lpTempFileName);
                lpTempFileName[name.size()] = 0;
                return number;
            }
            // Only a name already taken is worth another try; other errors, such as a folder
            // without write permission, would repeat for each number.
            if (errno != EEXIST) {
                SetLastError(kvwin::ErrorFromErrno(errno));
                return 0;
            }
        }
        SetLastError(ERROR_FILE_EXISTS);
        return 0;
    });
}

extern "C" BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!lpFileName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string path = kvwin::PathFromW(lpFileName);
        struct stat st {};
        // lstat doesn't follow links, so a link to a folder isn't refused and unlink removes the
        // link itself. When lstat fails, unlink runs anyway and supplies the error.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (unlink(path.c_str()) != 0) {
            SetLastError(kvwin::ErrorFromErrno(errno));
            return FALSE;
        }
        return TRUE;
    });
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!lpFileName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::u16string w = kvwin::AnsiToUtf16(lpFileName);
        return DeleteFileW(w.c_str());
    });
}

extern "C" BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    return kvwin::Shielded<BOOL>(FALSE, [&]() -> BOOL {
        DWORD known = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
        if (!lpExistingFileName || !lpNewFileName || (dwFlags & ~known)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::string from = kvwin::PathFromW(lpExistingFileName), to = kvwin::PathFromW(lpNewFileName);
        struct stat st {};
        // lstat lets a link be moved even when its target is missing.
        if (lstat(from.c_str(), &st) != 0) {
            SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : kvwin::ErrorFromErrno(errno));
            return FALSE;
        }
        int r;
        if (dwFlags & MOVEFILE_REPLACE_EXISTING) {
            // Windows does not replace a folder with a file.
            struct stat target {};
            // stat follows links here, so a link to a folder is refused as well; rename alone
            // would replace that link.
            if (!S_ISDIR(st.st_mode) && stat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            r = rename(from.c_str(), to.c_str());
        } else {
            // RENAME_NOREPLACE has the kernel refuse an existing target in the same step as the
            // move, leaving no gap in which one could appear.
            r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        }
        if (r != 0) {
            // EEXIST is picked out first because ErrorFromErrno would give ERROR_FILE_EXISTS for
            // it, and EXDEV because it has no case there.
            DWORD e = errno == EEXIST  ? ERROR_ALREADY_EXISTS
                      : errno == EXDEV ? ERROR_NOT_SAME_DEVICE
                                       : kvwin::ErrorFromErrno(errno);
            SetLastError(e);
            return FALSE;
        }
        return TRUE;
    });
}
