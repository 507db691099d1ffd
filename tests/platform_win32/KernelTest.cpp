// Kernel, runtime, RPC and shell: temporary files, files and text mode, paths, global memory,
// system time, UUIDs, the common application-data folder.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <share.h>
#include <shlobj.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <windows.h>
#include "ScratchSupport.h"

namespace {

std::u16string W(const std::string& s) {
    std::u16string r;
    for (char c : s)
        r.push_back(char16_t((unsigned char)c));
    return r;
}

std::string N(const WCHAR* s) {
    std::string r;
    for (; *s; ++s)
        r.push_back(char(*s));
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// "<prefix><1 to 4 upper-case hex digits>.tmp"
bool IsTempName(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 5 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    return digits.size() >= 1 && digits.size() <= 4 &&
           digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" in lower-case hex
bool IsVersion4Text(const std::string& s) {
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : std::string("0123456789abcdef").find(s[i]) == std::string::npos)
            return false;
    }
    return s[14] == '4' && std::string("89ab").find(s[19]) != std::string::npos;
}

// ---- temporary files ----

TEST(TempFiles, TempPathIsTmpdirWithSeparator) {
    ScratchDir dir;
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    WCHAR buf[MAX_PATH];
    std::memset(buf, 0, sizeof buf);
    DWORD n = GetTempPathW(MAX_PATH, buf);
    EXPECT_EQ(dir.path() + "/", N(buf));
    EXPECT_EQ(dir.path().size() + 1, n);
    // Too small: the size needed, terminator included.
    EXPECT_EQ(n + 1, GetTempPathW(3, buf));
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
}

TEST(TempFiles, CreatesUniqueFilesWithPrefixAndMode0600) {
    ScratchDir dir;
    mode_t old = umask(0); // the file must be private whatever the umask
    std::set<std::string> names;
    for (int i = 0; i < 300; ++i) {
        WCHAR out[MAX_PATH];
        UINT number = GetTempFileNameW(W(dir.path()).c_str(), u"kvp", 0, out);
        ASSERT_NE(0u, number);
        ASSERT_LE(number, 0xFFFFu);
        std::string path = N(out);
        ASSERT_EQ(0u, path.find(dir.path() + "/"));
        std::string name = path.substr(dir.path().size() + 1);
        EXPECT_TRUE(IsTempName(name, "kvp")) << name;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number);
        EXPECT_EQ("kvp" + std::string(hex) + ".tmp", name);
        EXPECT_TRUE(names.insert(path).second) << "name given twice: " << path;
        struct stat st {};
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);
        EXPECT_EQ(0, st.st_size);
    }
    umask(old);
}

TEST(TempFiles, PrefixIsCutToThreeAndMayBeEmpty) {
    ScratchDir dir;
    struct Case {
        const WCHAR* prefix;
        std::string start;
    } cases[] = {{u"abcdef", "abc"}, {u"", ""}, {nullptr, ""}, {u"x", "x"}};
    for (const Case& c : cases) {
        WCHAR out[MAX_PATH];
        ASSERT_NE(0u, GetTempFileNameW(W(dir.path()).c_str(), c.prefix, 0, out));
        std::string name = N(out).substr(dir.path().size() + 1);
        EXPECT_TRUE(IsTempName(name, c.start)) << name;
    }
}

TEST(TempFiles, GivenNumberFormsTheNameWithoutCreating) {
    ScratchDir dir;
    WCHAR out[MAX_PATH];
    EXPECT_EQ(0x1A2Bu, GetTempFileNameW(W(dir.path() + "/").c_str(), u"kvp", 0x1A2B, out));
    EXPECT_EQ(dir.path() + "/kvp1A2B.tmp", N(out));
    struct stat st {};
    EXPECT_NE(0, stat(N(out).c_str(), &st));
}

TEST(TempFiles, FailsCleanly) {
    WCHAR out[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(0u, GetTempFileNameW(u"/nonexistent/kvw32/dir", u"kvp", 0, out));
    EXPECT_EQ(DWORD(ERROR_DIRECTORY), GetLastError());
    std::u16string longDir(MAX_PATH, u'a');
    SetLastError(0);
    EXPECT_EQ(0u, GetTempFileNameW(longDir.c_str(), u"kvp", 0, out));
    EXPECT_EQ(DWORD(ERROR_BUFFER_OVERFLOW), GetLastError());
    SetLastError(0);
    EXPECT_EQ(0u, GetTempFileNameW(nullptr, u"kvp", 0, out));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    // A folder this process may not write to.
    ScratchDir dir;
    std::string locked = dir / "locked";
    ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
    if (geteuid() != 0) {
        SetLastError(0);
        EXPECT_EQ(0u, GetTempFileNameW(W(locked).c_str(), u"kvp", 0, out));
        EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    }
}

TEST(TempFiles, BackslashesSeparate) {
    ScratchDir dir;
    std::string winStyle = dir.path();
    for (char& c : winStyle)
        if (c == '/')
            c = '\\';
    WCHAR out[MAX_PATH];
    ASSERT_NE(0u, GetTempFileNameW(W(winStyle).c_str(), u"kvp", 0, out));
    FILE* f = _wfopen(out, u"rb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    EXPECT_TRUE(DeleteFileW(out));
}

// ---- files ----

TEST(Files, TextModeDropsCrBeforeLf) {
    ScratchDir dir;
    std::string path = dir / "t.txt";
    WriteFile(path, "a\r\nb\r\n\rc\r\r\nlast\r");
    FILE* f = _fsopen(path.c_str(), "rt", _SH_DENYNO);
    ASSERT_NE(nullptr, f);
    char line[256];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, f))
        lines.push_back(line);
    std::fclose(f);
    std::vector<std::string> want = {"a\n", "b\n", "\rc\r\n", "last\r"};
    EXPECT_EQ(want, lines);
}

TEST(Files, TextModeAcrossBufferBoundaries) {
    // CR LF pairs at every offset around the stream's buffer sizes.
    ScratchDir dir;
    std::string path = dir / "big.txt";
    std::string raw, expect;
    for (int i = 0; i < 5000; ++i) {
        std::string text(size_t(i % 7), char('a' + i % 26));
        raw += text + "\r\n";
        expect += text + "\n";
    }
    WriteFile(path, raw);
    FILE* f = _fsopen(path.c_str(), "r", _SH_DENYNO); // neither t nor b: text, as the runtime's default
    ASSERT_NE(nullptr, f);
    std::string got;
    char buf[1000];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        got.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(expect, got);
}

TEST(Files, BinaryModeKeepsBytesAndTextWriteAddsCr) {
    ScratchDir dir;
    std::u16string path = W(dir / "b.bin");
    FILE* f = _wfopen(path.c_str(), u"wb");
    ASSERT_NE(nullptr, f);
    std::fwrite("x\r\ny\n", 1, 5, f);
    std::fclose(f);
    EXPECT_EQ("x\r\ny\n", ReadFile(dir / "b.bin"));
    f = _wfopen(path.c_str(), u"rb");
    ASSERT_NE(nullptr, f);
    char buf[16] = {};
    EXPECT_EQ(5u, std::fread(buf, 1, sizeof buf, f));
    EXPECT_STREQ("x\r\ny\n", buf);
    std::fclose(f);
    f = _wfsopen(path.c_str(), u"wt", _SH_DENYWR);
    ASSERT_NE(nullptr, f);
    std::fputs("1\n2\n", f);
    std::fclose(f);
    EXPECT_EQ("1\r\n2\r\n", ReadFile(dir / "b.bin"));
}

TEST(Files, OpenFailures) {
    ScratchDir dir;
    errno = 0;
    EXPECT_EQ(nullptr, _fsopen((dir / "missing").c_str(), "rt", _SH_DENYNO));
    EXPECT_EQ(ENOENT, errno);
    errno = 0;
    EXPECT_EQ(nullptr, _fsopen((dir / "x").c_str(), "wt", 0x99));
    EXPECT_EQ(EINVAL, errno);
    for (const WCHAR* mode : {u"", u"q", u"rw", u"rbt", u"r++"}) {
        errno = 0;
        EXPECT_EQ(nullptr, _wfopen(W(dir / "x").c_str(), mode)) << N(mode);
        EXPECT_EQ(EINVAL, errno);
    }
}

TEST(Files, DeleteRemoveMkdir) {
    ScratchDir dir;
    WriteFile(dir / "a", "1");
    WriteFile(dir / "b", "1");
    WriteFile(dir / "c", "1");
    EXPECT_TRUE(DeleteFileW(W(dir / "a").c_str()));
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(W(dir / "a").c_str()));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(DeleteFileA((dir / "b").c_str()));
    EXPECT_EQ(0, _wremove(W(dir / "c").c_str()));
    EXPECT_EQ(-1, _wremove(W(dir / "c").c_str()));
    EXPECT_EQ(0, _mkdir((dir / "d").c_str()));
    errno = 0;
    EXPECT_EQ(-1, _mkdir((dir / "d").c_str()));
    EXPECT_EQ(EEXIST, errno);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(W(dir / "d").c_str())); // a folder is no file
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    // Narrow paths are Windows-1252: "\xE9" is "é", stored as UTF-8.
    EXPECT_EQ(0, _mkdir((dir.path() + "\\caf\xE9").c_str()));
    struct stat st {};
    EXPECT_EQ(0, stat((dir / "caf\xC3\xA9").c_str(), &st));
}

TEST(Files, MoveFileEx) {
    ScratchDir dir;
    WriteFile(dir / "a", "new");
    WriteFile(dir / "b", "old");
    ASSERT_EQ(0, mkdir((dir / "folder").c_str(), 0700));
    // Without MOVEFILE_REPLACE_EXISTING an existing target stays, and so does the source.
    SetLastError(0);
    EXPECT_FALSE(MoveFileExW(W(dir / "a").c_str(), W(dir / "b").c_str(), 0));
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ("old", ReadFile(dir / "b"));
    EXPECT_EQ("new", ReadFile(dir / "a"));
    EXPECT_TRUE(MoveFileExW(W(dir / "a").c_str(), W(dir.path() + "\\b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ("new", ReadFile(dir / "b"));
    struct stat st {};
    EXPECT_NE(0, stat((dir / "a").c_str(), &st));
    EXPECT_TRUE(MoveFileExW(W(dir / "b").c_str(), W(dir / "c").c_str(), 0));
    struct Case {
        std::string from, to;
        DWORD flags, error;
    } cases[] = {
        {dir / "missing", dir / "x", 0, ERROR_FILE_NOT_FOUND},
        {dir / "c", dir / "folder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {dir / "c", dir / "x", MOVEFILE_DELAY_UNTIL_REBOOT, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(MoveFileExW(W(c.from).c_str(), W(c.to).c_str(), c.flags)) << c.to;
        EXPECT_EQ(c.error, GetLastError()) << c.to;
    }
    EXPECT_EQ("new", ReadFile(dir / "c"));
}

TEST(Files, SplitPath) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"C:\\dir\\sub\\file.pdf", "C:", "\\dir\\sub\\", "file", ".pdf"},
        {"D:file.tar.gz", "D:", "", "file.tar", ".gz"},
        {"/usr/lib/libx.so", "", "/usr/lib/", "libx", ".so"},
        {"name", "", "", "name", ""},
        {"dir\\", "", "dir\\", "", ""},
        {"a.b\\c", "", "a.b\\", "c", ""},
        {".profile", "", "", "", ".profile"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(c.drive, drive) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.fname, fname) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }
    // Parts that are not wanted may be NULL.
    char fname[_MAX_FNAME];
    _splitpath("C:\\x\\y.z", nullptr, nullptr, fname, nullptr);
    EXPECT_STREQ("y", fname);
    // A part longer than its buffer: all parts empty and ERANGE, nothing written past them.
    std::string longName = "C:\\" + std::string(300, 'n') + ".ext";
    char drive[_MAX_DRIVE] = "x", dir[_MAX_DIR] = "x", ext[_MAX_EXT] = "x";
    errno = 0;
    _splitpath(longName.c_str(), drive, dir, fname, ext);
    EXPECT_EQ(ERANGE, errno);
    EXPECT_STREQ("", drive);
    EXPECT_STREQ("", fname);
    EXPECT_STREQ("", ext);
}

TEST(Kernel, IsBadWritePtrChecksNull) {
    int x;
    EXPECT_TRUE(IsBadWritePtr(nullptr, 4));
    EXPECT_FALSE(IsBadWritePtr(&x, 4));
    EXPECT_FALSE(IsBadWritePtr(nullptr, 0));
}

TEST(Kernel, SystemTimeIsUtcNow) {
    time_t before = time(nullptr);
    SYSTEMTIME st;
    GetSystemTime(&st);
    time_t after = time(nullptr);
    tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    time_t got = timegm(&t);
    EXPECT_LE(before, got);
    EXPECT_GE(after, got);
    EXPECT_EQ(t.tm_wday, st.wDayOfWeek); // timegm filled in the day of the week
    EXPECT_LT(st.wMilliseconds, 1000);
}

TEST(Kernel, LastErrorIsPerThread) {
    SetLastError(1234);
    DWORD other = 0;
    std::thread([&] {
        SetLastError(5);
        other = GetLastError();
    }).join();
    EXPECT_EQ(5u, other);
    EXPECT_EQ(1234u, GetLastError());
}

// ---- global memory ----

TEST(GlobalMemory, MovableZeroInitialisedBlock) {
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(100u, GlobalSize(h));
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(nullptr, p);
    EXPECT_NE(static_cast<void*>(p), h); // a movable block's handle is not its address
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(0, p[i]);
    EXPECT_EQ(p, GlobalLock(h)); // locked twice
    EXPECT_EQ(2u, GlobalFlags(h) & GMEM_LOCKCOUNT);
    EXPECT_EQ(h, GlobalHandle(p));
    EXPECT_TRUE(GlobalUnlock(h)); // still locked once
    SetLastError(1);
    EXPECT_FALSE(GlobalUnlock(h)); // now unlocked: FALSE with NO_ERROR
    EXPECT_EQ(DWORD(NO_ERROR), GetLastError());
    SetLastError(0);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(DWORD(ERROR_NOT_LOCKED), GetLastError());
    std::memset(p, 7, 100);
    HGLOBAL h2 = GlobalReAlloc(h, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_EQ(h, h2); // the handle of a movable block stays
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(5000u, GlobalSize(h));
    EXPECT_EQ(7, p[99]);
    EXPECT_EQ(0, p[100]);
    EXPECT_EQ(0, p[4999]);
    GlobalUnlock(h);
    EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(GlobalMemory, FixedAndSharedBlocks) {
    HGLOBAL fixed = GlobalAlloc(GPTR, 16);
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(fixed, GlobalLock(fixed));
    EXPECT_EQ(fixed, GlobalHandle(fixed));
    EXPECT_TRUE(GlobalUnlock(fixed));
    EXPECT_EQ(16u, GlobalSize(fixed));
    // Without GMEM_MOVEABLE a fixed block may not move, so it cannot grow past its size.
    EXPECT_EQ(nullptr, GlobalReAlloc(fixed, 1 << 20, 0));
    HGLOBAL moved = GlobalReAlloc(fixed, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(size_t(1) << 20, GlobalSize(moved));
    EXPECT_EQ(nullptr, GlobalFree(moved));

    HGLOBAL shared = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 6);
    ASSERT_NE(nullptr, shared);
    char* p = static_cast<char*>(GlobalLock(shared));
    std::memcpy(p, "hello", 6);
    GlobalUnlock(shared);
    EXPECT_STREQ("hello", static_cast<char*>(GlobalLock(shared)));
    GlobalUnlock(shared);
    EXPECT_EQ(nullptr, GlobalFree(shared));
}

TEST(GlobalMemory, BadHandlesAndSizesFailCleanly) {
    int local;
    SetLastError(0);
    EXPECT_EQ(nullptr, GlobalLock(&local));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(0u, GlobalSize(&local));
    EXPECT_EQ(static_cast<HGLOBAL>(&local), GlobalFree(&local)); // failure gives the handle back
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(nullptr, GlobalFree(h));
    EXPECT_EQ(h, GlobalFree(h)); // freed twice
    EXPECT_EQ(nullptr, GlobalLock(h));
    SetLastError(0);
    EXPECT_EQ(nullptr, GlobalAlloc(GHND, SIZE_T(-1) / 2));
    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    // A movable block of size 0 exists but has no memory to lock.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, GlobalLock(empty));
    EXPECT_EQ(0u, GlobalSize(empty));
    EXPECT_EQ(nullptr, GlobalFree(empty));
}

// ---- RPC ----

TEST(Rpc, UuidToStringIsLowerCaseWithoutBraces) {
    const UUID clsid = {0x49FD890D, 0x4EF2, 0x433B, {0x8D, 0x7F, 0x65, 0xDB, 0x2A, 0x24, 0x40, 0xDB}};
    RPC_CSTR text = nullptr;
    ASSERT_EQ(RPC_S_OK, UuidToStringA(&clsid, &text));
    EXPECT_STREQ("49fd890d-4ef2-433b-8d7f-65db2a2440db", reinterpret_cast<char*>(text));
    EXPECT_EQ(RPC_S_OK, RpcStringFreeA(&text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(RPC_S_INVALID_ARG, UuidToStringA(&clsid, nullptr));
}

TEST(Rpc, UuidCreateIsRandomVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        UUID u;
        ASSERT_EQ(RPC_S_OK, UuidCreate(&u));
        RPC_CSTR text = nullptr;
        ASSERT_EQ(RPC_S_OK, UuidToStringA(&u, &text));
        std::string s = reinterpret_cast<char*>(text);
        RpcStringFreeA(&text);
        EXPECT_TRUE(IsVersion4Text(s)) << s;
        EXPECT_TRUE(seen.insert(s).second);
    }
    EXPECT_EQ(RPC_S_INVALID_ARG, UuidCreate(nullptr));
}

// ---- shell ----

TEST(Shell, CommonAppDataFolderAndCreateFlag) {
    ScratchDir dir;
    std::string folder = dir / "common/app data";
    setenv("KV_COMMON_APPDATA", folder.c_str(), 1);
    WCHAR path[MAX_PATH];
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, FALSE)); // missing, not created
    struct stat st {};
    EXPECT_NE(0, stat(folder.c_str(), &st));
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
    EXPECT_EQ(folder, N(path));
    ASSERT_EQ(0, stat(folder.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, FALSE)); // exists now
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x1A /* another folder */, TRUE));
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_COMMON_APPDATA, TRUE));

    // Without KV_COMMON_APPDATA: $XDG_DATA_HOME.
    unsetenv("KV_COMMON_APPDATA");
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, FALSE));
    EXPECT_EQ(dir / "xdg", N(path));
}

} // namespace
