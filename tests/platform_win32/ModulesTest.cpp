// Modules, resources and version information, on test modules built in the tree with
// kv_add_resources: one with every kind of resource and a version block, one without a version
// block, and the test program's own resources.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>
#include "ScratchSupport.h"

// DllMain of the test module reports here.
static std::vector<std::pair<HINSTANCE, DWORD>> g_events;
static BOOL g_refuseAttach = FALSE;
extern "C" void KvTestModuleEvent(HINSTANCE module, DWORD reason) {
    g_events.emplace_back(module, reason);
}
extern "C" BOOL KvTestModuleRefuseAttach() {
    return g_refuseAttach;
}

namespace {

const char* const kModule = KV_TESTMOD_PATH;
const char* const kModuleNoVersion = KV_TESTMOD_NOVER_PATH;

std::u16string W(const std::string& s) {
    std::u16string r;
    for (char c : s)
        r.push_back(char16_t((unsigned char)c));
    return r;
}

std::string N(const std::u16string& s) {
    std::string r;
    for (char16_t c : s)
        r.push_back(char(c));
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RealPath(const char* path) {
    char* r = realpath(path, nullptr);
    std::string s = r ? r : "";
    std::free(r);
    return s;
}

bool IsLoaded(const char* path) {
    void* h = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// The test module, loaded for the length of a test.
class Loaded {
public:
    Loaded() : h_(LoadLibraryA(kModule)) {}
    ~Loaded() {
        if (h_)
            FreeLibrary(h_);
    }
    HMODULE get() const { return h_; }

private:
    HMODULE h_;
};

std::string ResourceBytes(HMODULE h, HRSRC r) {
    HGLOBAL g = LoadResource(h, r);
    const char* p = static_cast<const char*>(LockResource(g));
    return p ? std::string(p, SizeofResource(h, r)) : std::string();
}

// ---- modules ----

TEST(Modules, ExecutableHandle) {
    HMODULE exe = GetModuleHandleW(nullptr);
    ASSERT_NE(nullptr, exe);
    EXPECT_EQ(exe, KvThisModule());
    EXPECT_EQ(exe, KvModuleFromAddress(reinterpret_cast<const void*>(&KvTestModuleEvent)));
    EXPECT_EQ(exe, GetModuleHandleA(nullptr));
    HMODULE byAddress = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&g_events), &byAddress));
    EXPECT_EQ(exe, byAddress);
    // The platform library is a module of its own.
    HMODULE platform = KvModuleFromAddress(reinterpret_cast<const void*>(&GetLastError));
    EXPECT_NE(nullptr, platform);
    EXPECT_NE(exe, platform);
    EXPECT_EQ(nullptr, KvModuleFromAddress(nullptr));
}

TEST(Modules, ModuleFileName) {
    WCHAR w[MAX_PATH];
    char a[MAX_PATH];
    std::string exe = RealPath("/proc/self/exe");
    DWORD n = GetModuleFileNameW(nullptr, w, MAX_PATH);
    EXPECT_EQ(exe.size(), n);
    EXPECT_EQ(exe, N(w));
    EXPECT_EQ(n, GetModuleFileNameA(nullptr, a, MAX_PATH));
    EXPECT_EQ(exe, a);
    // Too small: cut, terminated, the buffer size returned, ERROR_INSUFFICIENT_BUFFER.
    SetLastError(0);
    EXPECT_EQ(5u, GetModuleFileNameA(nullptr, a, 5));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(exe.substr(0, 4), a);
    HMODULE platform = KvModuleFromAddress(reinterpret_cast<const void*>(&GetLastError));
    ASSERT_NE(0u, GetModuleFileNameA(platform, a, MAX_PATH));
    EXPECT_EQ(RealPath(KV_PLATFORM_PATH), a);
    int local;
    SetLastError(0);
    EXPECT_EQ(0u, GetModuleFileNameA(reinterpret_cast<HMODULE>(&local), a, MAX_PATH));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(Modules, LoadCallsDllMainOnceAndFreeDetachesOnLast) {
    ASSERT_FALSE(IsLoaded(kModule));
    g_events.clear();
    HMODULE h = LoadLibraryW(W(kModule).c_str());
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(h, g_events[0].first);
    EXPECT_EQ(DWORD(DLL_PROCESS_ATTACH), g_events[0].second);
    // The module's own view of its handle is the same.
    auto self = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(h, "TestModSelf"));
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(h, self());
    EXPECT_EQ(h, KvModuleFromAddress(reinterpret_cast<const void*>(self)));
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(h, "TestModAnswer"));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    // By name while loaded.
    std::string base = std::string(kModule).substr(std::string(kModule).rfind('/') + 1);
    EXPECT_EQ(h, GetModuleHandleA(base.c_str()));
    EXPECT_EQ(h, GetModuleHandleW(W(kModule).c_str()));
    WCHAR path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(h, path, MAX_PATH));
    EXPECT_EQ(RealPath(kModule), N(path));

    HMODULE again = LoadLibraryA(kModule);
    EXPECT_EQ(h, again);
    EXPECT_EQ(1u, g_events.size()); // no second attach
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(1u, g_events.size()); // still referenced: no detach
    EXPECT_TRUE(IsLoaded(kModule));
    EXPECT_TRUE(FreeLibrary(h));
    ASSERT_EQ(2u, g_events.size());
    EXPECT_EQ(h, g_events[1].first);
    EXPECT_EQ(DWORD(DLL_PROCESS_DETACH), g_events[1].second);
    EXPECT_FALSE(IsLoaded(kModule));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetModuleHandleA(base.c_str()));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(Modules, RefusedAttachUnloadsAndFails) {
    g_events.clear();
    g_refuseAttach = TRUE;
    SetLastError(0);
    HMODULE h = LoadLibraryA(kModule);
    g_refuseAttach = FALSE;
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(DWORD(ERROR_DLL_INIT_FAILED), GetLastError());
    ASSERT_EQ(2u, g_events.size());
    EXPECT_EQ(DWORD(DLL_PROCESS_ATTACH), g_events[0].second);
    EXPECT_EQ(DWORD(DLL_PROCESS_DETACH), g_events[1].second);
    EXPECT_FALSE(IsLoaded(kModule));
}

TEST(Modules, GetProcAddressFindsOnlyTheModulesOwnExports) {
    Loaded m;
    ASSERT_NE(nullptr, m.get());
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(m.get(), "NoSuchExport"));
    EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
    // The module links the platform library, which exports GetLastError: not the module's.
    EXPECT_EQ(nullptr, GetProcAddress(m.get(), "GetLastError"));
    EXPECT_EQ(nullptr, GetProcAddress(m.get(), MAKEINTRESOURCEA(1))); // no ordinals
    HMODULE platform = KvModuleFromAddress(reinterpret_cast<const void*>(&GetLastError));
    EXPECT_EQ(reinterpret_cast<FARPROC>(&GetLastError), GetProcAddress(platform, "GetLastError"));
    // The program's exports (it is linked with them exported).
    EXPECT_EQ(reinterpret_cast<FARPROC>(&KvTestModuleEvent), GetProcAddress(nullptr, "KvTestModuleEvent"));
}

TEST(Modules, LoadFailures) {
    ScratchDir dir;
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryA((dir / "missing.so").c_str()));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
    std::string junk = dir / "junk.so";
    std::ofstream(junk) << "not a module";
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryA(junk.c_str()));
    EXPECT_EQ(DWORD(ERROR_BAD_EXE_FORMAT), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    int local;
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(Modules, GetModuleHandleExCountsReferences) {
    g_events.clear();
    HMODULE h = LoadLibraryA(kModule);
    ASSERT_NE(nullptr, h);
    auto self = GetProcAddress(h, "TestModSelf");
    HMODULE held = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(self), &held));
    EXPECT_EQ(h, held);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(IsLoaded(kModule)); // the handle from GetModuleHandleEx still holds it
    EXPECT_EQ(1u, g_events.size());
    EXPECT_TRUE(FreeLibrary(held));
    EXPECT_FALSE(IsLoaded(kModule));
    EXPECT_EQ(2u, g_events.size());
    HMODULE out = reinterpret_cast<HMODULE>(1);
    EXPECT_FALSE(GetModuleHandleExW(0, u"no-such-module.so", &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_FALSE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, &out));
}

// ---- resources ----

TEST(Resources, FilesByIntegerAndStringNames) {
    Loaded m;
    HMODULE h = m.get();
    ASSERT_NE(nullptr, h);
    std::string blob = ReadFile(KV_TEST_DATA "/blob.bin");
    ASSERT_FALSE(blob.empty());
    struct Case {
        const WCHAR* type;
        const WCHAR* name;
        std::string file;
    } cases[] = {
        {u"BINARY", MAKEINTRESOURCEW(215), KV_TEST_DATA "/blob.bin"},
        {u"binary", u"#215", KV_TEST_DATA "/blob.bin"}, // names ignore case; "#n" is id n
        {u"REGISTRY", MAKEINTRESOURCEW(101), KV_TEST_DATA "/script.rgs"},
        {u"TYPELIB", MAKEINTRESOURCEW(1), KV_TEST_DATA "/typelib.bin"},
        {MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(106), KV_TEST_DATA "/dialog.bin"}, // RT_DIALOG
        {u"CUSTOMTYPE", u"nameditem", KV_TEST_DATA "/blob.bin"},
        {u"BINARY", MAKEINTRESOURCEW(300), KV_TEST_BIG},
    };
    for (const Case& c : cases) {
        HRSRC r = FindResourceW(h, c.name, c.type);
        ASSERT_NE(nullptr, r);
        std::string want = ReadFile(c.file);
        EXPECT_EQ(want.size(), SizeofResource(h, r));
        EXPECT_TRUE(want == ResourceBytes(h, r)) << c.file;
        // Data is 8-aligned, so that templates and tables can be read in place.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(LockResource(LoadResource(h, r))) % 8);
    }
    EXPECT_EQ(size_t(1) << 20, ReadFile(KV_TEST_BIG).size());
    // The narrow and the Ex forms.
    HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(101), "Registry");
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(ReadFile(KV_TEST_DATA "/script.rgs"), ResourceBytes(h, r));
    EXPECT_EQ(r, FindResourceExW(h, u"REGISTRY", MAKEINTRESOURCEW(101), 0x409));
    EXPECT_EQ(r, FindResourceExA(h, "REGISTRY", MAKEINTRESOURCEA(101), 0));
    EXPECT_FALSE(FreeResource(LoadResource(h, r)));
}

TEST(Resources, MissingResourcesFailWithWindowsErrors) {
    Loaded m;
    HMODULE h = m.get();
    ASSERT_NE(nullptr, h);
    struct Case {
        HMODULE module;
        const WCHAR* type;
        const WCHAR* name;
        DWORD error;
    } cases[] = {
        {h, u"BINARY", MAKEINTRESOURCEW(999), ERROR_RESOURCE_NAME_NOT_FOUND},
        {h, u"NOSUCHTYPE", MAKEINTRESOURCEW(215), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {h, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(2), ERROR_RESOURCE_NAME_NOT_FOUND},
        {h, u"BINARY", u"#abc", ERROR_RESOURCE_NAME_NOT_FOUND},
        // The platform library has no resources at all.
        {KvModuleFromAddress(reinterpret_cast<const void*>(&GetLastError)), u"BINARY", MAKEINTRESOURCEW(215),
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(nullptr, FindResourceW(c.module, c.name, c.type));
        EXPECT_EQ(c.error, GetLastError());
    }
    int local;
    EXPECT_EQ(nullptr, LoadResource(h, reinterpret_cast<HRSRC>(&local)));
    EXPECT_EQ(0u, SizeofResource(h, reinterpret_cast<HRSRC>(&local)));
}

TEST(Resources, UnloadedModuleHasNoResources) {
    HMODULE h = LoadLibraryA(kModule);
    ASSERT_NE(nullptr, h);
    ASSERT_NE(nullptr, FindResourceW(h, MAKEINTRESOURCEW(215), u"BINARY"));
    FreeLibrary(h);
    ASSERT_FALSE(IsLoaded(kModule));
    EXPECT_EQ(nullptr, FindResourceW(h, MAKEINTRESOURCEW(215), u"BINARY"));
}

TEST(Resources, LoadStringW) {
    Loaded m;
    HMODULE h = m.get();
    ASSERT_NE(nullptr, h);
    struct Case {
        UINT id;
        std::u16string text;
    } cases[] = {{102, u"Hello"},
                 {103, u"Gr\u00FC\u00DFe \u20AC"},
                 {16, u"sixteen"},
                 {17, u"seventeen"},
                 {4095, u"last of its block"}};
    for (const Case& c : cases) {
        WCHAR buf[64];
        EXPECT_EQ(int(c.text.size()), LoadStringW(h, c.id, buf, 64)) << c.id;
        EXPECT_EQ(c.text, buf);
        // With no buffer size, a read-only pointer to the text itself (not terminated).
        const WCHAR* direct = nullptr;
        EXPECT_EQ(int(c.text.size()), LoadStringW(h, c.id, reinterpret_cast<LPWSTR>(&direct), 0));
        ASSERT_NE(nullptr, direct);
        EXPECT_EQ(c.text, std::u16string(direct, c.text.size()));
    }
    WCHAR small[4];
    EXPECT_EQ(3, LoadStringW(h, 102, small, 4)); // cut to fit, terminated
    EXPECT_EQ(std::u16string(u"Hel"), small);
    WCHAR buf[8] = {u'x'};
    EXPECT_EQ(0, LoadStringW(h, 104, buf, 8)); // an empty string
    EXPECT_EQ(0, buf[0]);
    for (UINT missing : {105u, 18u, 5000u}) {
        buf[0] = u'x';
        EXPECT_EQ(0, LoadStringW(h, missing, buf, 8)) << missing;
        EXPECT_EQ(0, buf[0]);
    }
    EXPECT_EQ(0, LoadStringW(h, 102, nullptr, 8));
}

TEST(Resources, LoadStringAConvertsTo1252) {
    Loaded m;
    char buf[64];
    EXPECT_EQ(7, LoadStringA(m.get(), 103, buf, 64));
    EXPECT_STREQ("Gr\xFC\xDF"
                 "e \x80",
                 buf);
    EXPECT_EQ(2, LoadStringA(m.get(), 102, buf, 3));
    EXPECT_STREQ("He", buf);
}

TEST(Resources, ProgramsOwnResources) {
    WCHAR buf[32];
    EXPECT_EQ(10, LoadStringW(nullptr, 1, buf, 32));
    EXPECT_EQ(std::u16string(u"exe string"), buf);
    EXPECT_NE(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(6)));
}

TEST(Resources, DataFileModule) {
    g_events.clear();
    HMODULE h = LoadLibraryExA(kModule, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(g_events.empty()); // not loaded as code: no DllMain
    EXPECT_FALSE(IsLoaded(kModule));
    HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(1), u"TYPELIB");
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(ReadFile(KV_TEST_DATA "/typelib.bin"), ResourceBytes(h, r));
    WCHAR buf[16];
    EXPECT_EQ(5, LoadStringW(h, 102, buf, 16));
    EXPECT_EQ(nullptr, GetProcAddress(h, "TestModSelf"));
    char path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(h, path, MAX_PATH));
    EXPECT_EQ(RealPath(kModule), path);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(nullptr, FindResourceW(h, MAKEINTRESOURCEW(1), u"TYPELIB"));
}

// ---- version information ----

TEST(Version, ReadFromTheModuleFileWithoutLoadingIt) {
    ASSERT_FALSE(IsLoaded(kModule));
    DWORD handle = 7;
    DWORD size = GetFileVersionInfoSizeW(W(kModule).c_str(), &handle);
    ASSERT_NE(0u, size);
    EXPECT_EQ(0u, handle);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(W(kModule).c_str(), 0, size, block.data()));
    EXPECT_FALSE(IsLoaded(kModule));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &len));
    EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), len);
    EXPECT_EQ(0xFEEF04BDu, info->dwSignature);
    EXPECT_EQ(0x00010000u, info->dwStrucVersion);
    EXPECT_EQ(0x000E0000u, info->dwFileVersionMS); // 14.0
    EXPECT_EQ(0x0000005Du, info->dwFileVersionLS); // 0.93
    EXPECT_EQ(0x000E0000u, info->dwProductVersionMS);
    EXPECT_EQ(0x00010002u, info->dwProductVersionLS);
    EXPECT_EQ(DWORD(VFT_DLL), info->dwFileType);
    EXPECT_EQ(DWORD(VOS_NT_WINDOWS32), info->dwFileOS);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation",
                               reinterpret_cast<LPVOID*>(&translation), &len));
    EXPECT_EQ(4u, len);
    EXPECT_EQ(0x0409, translation[0]);
    EXPECT_EQ(0x04B0, translation[1]);
    WCHAR* company = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\CompanyName",
                               reinterpret_cast<LPVOID*>(&company), &len));
    EXPECT_EQ(std::u16string(u"Test Company"), company);
    EXPECT_EQ(13u, len); // units with the terminator
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\NoSuchName",
                                reinterpret_cast<LPVOID*>(&company), &len));
}

TEST(Version, NarrowFormsAsTheSystemUsesThem) {
    DWORD size = GetFileVersionInfoSizeA(kModule, nullptr);
    ASSERT_NE(0u, size);
    std::vector<BYTE> block(size);
    GetFileVersionInfoA(kModule, 0, size, block.data());
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &len));
    EXPECT_EQ(14, HIWORD(info->dwFileVersionMS));
    EXPECT_EQ(0, LOWORD(info->dwFileVersionMS));
    EXPECT_EQ(0, HIWORD(info->dwFileVersionLS));
    EXPECT_EQ(93, LOWORD(info->dwFileVersionLS));
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileDescription",
                               reinterpret_cast<LPVOID*>(&text), &len));
    EXPECT_STREQ("Test module \x97 resources", text); // the em dash in Windows-1252
    // A buffer smaller than the size reported is refused rather than cut.
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoA(kModule, 0, size - 1, block.data()));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

TEST(Version, ProgramVersion) {
    char path[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameA(nullptr, path, MAX_PATH));
    DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    ASSERT_NE(0u, size);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &len));
    EXPECT_EQ(0x00010002u, info->dwFileVersionMS);
    EXPECT_EQ(0x00030004u, info->dwFileVersionLS);
    EXPECT_EQ(DWORD(VFT_APP), info->dwFileType);
    // No string table was given: the query fails, the block stays usable.
    char* text = nullptr;
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\CompanyName",
                                reinterpret_cast<LPVOID*>(&text), &len));
}

TEST(Version, ModulesWithoutVersionInformation) {
    ScratchDir dir;
    struct Case {
        std::string path;
        DWORD error;
    } cases[] = {
        {kModuleNoVersion, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {KV_PLATFORM_PATH, ERROR_RESOURCE_TYPE_NOT_FOUND}, // no resources at all
        {dir / "missing.so", ERROR_FILE_NOT_FOUND},
        {KV_TEST_DATA "/blob.bin", ERROR_BAD_EXE_FORMAT}, // not a module
    };
    for (const Case& c : cases) {
        DWORD handle = 7;
        SetLastError(0);
        EXPECT_EQ(0u, GetFileVersionInfoSizeA(c.path.c_str(), &handle)) << c.path;
        EXPECT_EQ(c.error, GetLastError()) << c.path;
        EXPECT_EQ(0u, handle);
        BYTE block[256];
        EXPECT_FALSE(GetFileVersionInfoA(c.path.c_str(), 0, sizeof block, block));
    }
    // The module without version information still has its other resources.
    HMODULE h = LoadLibraryA(kModuleNoVersion);
    ASSERT_NE(nullptr, h);
    WCHAR buf[32];
    EXPECT_EQ(15, LoadStringW(h, 1, buf, 32));
    FreeLibrary(h);
}

} // namespace
