// The registry store: values of every type across processes, concurrent writer processes,
// names without regard to case, key deletion rules, Windows' buffer rules, the file format.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <windows.h>
#include "ScratchSupport.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::string Bytes(const std::u16string& s) {
    return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

// Each test has a store of its own.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_ / "sub/registry.reg"; // the folder is made on the first change
        setenv("KV_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override { unsetenv("KV_REGISTRY"); }

    HKEY Create(HKEY root, const WCHAR* path, REGSAM sam = KEY_ALL_ACCESS) {
        HKEY k = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, sam, nullptr, &k, nullptr));
        return k;
    }
    LSTATUS Open(HKEY root, const WCHAR* path, HKEY* k, REGSAM sam = KEY_READ) {
        *k = nullptr;
        return RegOpenKeyExW(root, path, 0, sam, k);
    }
    bool Exists(HKEY root, const WCHAR* path) {
        HKEY k;
        if (Open(root, path, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }
    // A value's type and bytes.
    LSTATUS Query(HKEY k, const WCHAR* name, DWORD* type, std::string* data) {
        DWORD size = 0;
        LSTATUS r = RegQueryValueExW(k, name, nullptr, type, nullptr, &size);
        if (r != ERROR_SUCCESS)
            return r;
        data->assign(size, '\0');
        return RegQueryValueExW(k, name, nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
    }

    ScratchDir dir_;
    std::string file_;
};

// Runs f in a child process; true when it returned true.
template <class F> bool InChild(F f) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(f() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct TypedValue {
    const WCHAR* name;
    DWORD type;
    std::string data;
};

std::vector<TypedValue> EveryKind() {
    DWORD ten = 10;
    uint64_t q = 0x1122334455667788ull;
    return {
        {u"", REG_SZ, Bytes(u"default text")},
        {u"Plain", REG_SZ, Bytes(u"C:\\Program Files\\x \"quoted\"")},
        {u"Unicode \u00E9", REG_SZ, Bytes(u"Gr\u00FC\u00DFe \u20AC \U0001F600")},
        {u"Lines", REG_SZ, Bytes(u"one\r\ntwo")},
        {u"Empty", REG_SZ, Bytes(u"")},
        {u"NoTerminator", REG_SZ, std::string("a\0b", 3)},
        {u"Flags", REG_DWORD, std::string(reinterpret_cast<const char*>(&ten), 4)},
        {u"Blob", REG_BINARY, std::string("\x00\x01\xFF\x00", 4)},
        {u"Nothing", REG_BINARY, std::string()},
        {u"Expand", REG_EXPAND_SZ, Bytes(u"%TEMP%\\x")},
        {u"Multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
        {u"Quad", REG_QWORD, std::string(reinterpret_cast<const char*>(&q), 8)},
        {u"Long", REG_BINARY, std::string(300, '\x5A')},
    };
}

TEST_F(Registry, EveryKindOfValueRoundTripsAcrossProcesses) {
    // This process reads the store first, so that it has a copy the child then outdates.
    HKEY k;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, Open(HKEY_CLASSES_ROOT, u"KvTest", &k));
    ASSERT_TRUE(InChild([&] {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"KvTest\\Values", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        for (const TypedValue& v : EveryKind())
            if (RegSetValueExW(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                               DWORD(v.data.size())) != ERROR_SUCCESS)
                return false;
        HKEY empty = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KvTest\\EmptyKey", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &empty, nullptr) != ERROR_SUCCESS)
            return false;
        return RegCloseKey(empty) == ERROR_SUCCESS && RegCloseKey(key) == ERROR_SUCCESS;
    }));
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CLASSES_ROOT, u"KvTest\\Values", &k));
    for (const TypedValue& v : EveryKind()) {
        DWORD type = 0;
        std::string data;
        ASSERT_EQ(ERROR_SUCCESS, Query(k, v.name, &type, &data));
        EXPECT_EQ(v.type, type);
        EXPECT_TRUE(v.data == data) << "value of a kind did not survive";
    }
    DWORD values = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(EveryKind().size(), values);
    RegCloseKey(k);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\KvTest\\EmptyKey")); // empty keys persist too
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\KvTest\\EmptyKey")); // roots are apart
    EXPECT_EQ(0u, ReadFile(file_).find("Windows Registry Editor Version 5.00\n"));
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
    const int writers = 3, perWriter = 120;
    std::string done = dir_ / "writers-done";
    // A reader in its own process checks the store whole while the writers work.
    pid_t reader = fork();
    if (reader == 0) {
        struct stat st {};
        bool ok = true;
        while (stat(done.c_str(), &st) != 0) {
            HKEY k;
            LSTATUS r = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KvConcurrent", 0, KEY_READ, &k);
            if (r == ERROR_SUCCESS) {
                DWORD n;
                ok = ok && RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n,
                                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
                RegCloseKey(k);
            } else {
                ok = ok && r == ERROR_FILE_NOT_FOUND;
            }
        }
        _exit(ok ? 0 : 1);
    }
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < perWriter && ok; ++i) {
                HKEY k;
                ok = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KvConcurrent", 0, nullptr, 0,
                                     KEY_ALL_ACCESS, nullptr, &k, nullptr) == ERROR_SUCCESS;
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                DWORD value = DWORD(w * 1000 + i);
                ok = ok && RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                                          4) == ERROR_SUCCESS;
                // Keys come and go as well.
                std::string sub =
                    "Software\\KvConcurrent\\Writer" + std::to_string(w) + "\\Item" + std::to_string(i);
                HKEY s;
                ok = ok && RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &s, nullptr) == ERROR_SUCCESS;
                ok = ok && RegCloseKey(s) == ERROR_SUCCESS;
                if (i % 2)
                    ok = ok && RegDeleteKeyA(HKEY_CURRENT_USER, sub.c_str()) == ERROR_SUCCESS;
                RegCloseKey(k);
            }
            _exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    WriteFile(done, "1");
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw a broken store";

    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, u"Software\\KvConcurrent", &k));
    DWORD values = 0, subkeys = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                              &values, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(DWORD(writers * perWriter), values);
    EXPECT_EQ(DWORD(writers), subkeys);
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < perWriter; ++i) {
            std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
            DWORD value = 0, size = 4, type = 0;
            ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(k, name.c_str(), nullptr, &type,
                                                      reinterpret_cast<BYTE*>(&value), &size))
                << name;
            EXPECT_EQ(DWORD(w * 1000 + i), value);
        }
        HKEY writer;
        std::string sub = "Writer" + std::to_string(w);
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(k, sub.c_str(), 0, KEY_READ, &writer));
        DWORD items = 0;
        RegQueryInfoKeyA(writer, nullptr, nullptr, nullptr, &items, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
        EXPECT_EQ(DWORD(perWriter / 2), items);
        RegCloseKey(writer);
    }
    RegCloseKey(k);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "sub")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(2, files); // the store and its lock file
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirCase) {
    HKEY k = Create(HKEY_CLASSES_ROOT, u"KvCase\\MixedCase\u00C4");
    ASSERT_NE(nullptr, k);
    DWORD one = 1, two = 2;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"ValueName", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"VALUENAME", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 4));
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CLASSES_ROOT, u"kvcase\\MIXEDCASE\u00E4", &k, KEY_READ));
    DWORD value = 0, size = 4;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExW(k, u"valuename", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(2u, value); // one value, set twice
    WCHAR name[32];
    DWORD n = 32;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumValueW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::u16string(u"ValueName"), name); // the first spelling stays
    n = 32;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(k, 1, name, &n, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CLASSES_ROOT, u"KVCASE", &k, KEY_READ));
    n = 32;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::u16string(u"MixedCase\u00C4"), name);
    EXPECT_EQ(10u, n);
    RegCloseKey(k);
    // Creating with another spelling opens the existing key.
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"KVCASE\\mixedcase\u00E4", 0, nullptr, 0,
                                             KEY_READ, nullptr, &k, &disposition));
    EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
    RegCloseKey(k);
}

TEST_F(Registry, DeleteKeyRefusesKeysWithSubkeys) {
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"KvDel\\Child\\Grandchild"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"KvDel"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"KvDel\\Child"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"kvdel\\child\\grandchild"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CLASSES_ROOT, "KvDel\\Child"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CLASSES_ROOT, u"KvDel\\Child"));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"KvDel"));
    // A whole tree goes with RegDeleteTree.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"KvDel\\A\\B\\C"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KvDel"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"KvDel"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(HKEY_CLASSES_ROOT, nullptr));
}

TEST_F(Registry, HandleOfADeletedKey) {
    HKEY k = Create(HKEY_CURRENT_USER, u"KvGone");
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"KvGone"));
    DWORD v = 1;
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    HKEY sub;
    EXPECT_EQ(ERROR_KEY_DELETED,
              RegCreateKeyExW(k, u"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(k));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(k)); // closed twice
    int local;
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegQueryValueExW(reinterpret_cast<HKEY>(&local), u"x", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Registry, QueryFollowsWindowsSizeRules) {
    HKEY k = Create(HKEY_CURRENT_USER, u"KvSize");
    std::u16string text = u"twelve chars";
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * 2)));
    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"", nullptr, &type, nullptr, &size)); // "" is the default
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_EQ(26u, size);
    BYTE small[8];
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(k, nullptr, nullptr, nullptr, small, &size));
    EXPECT_EQ(26u, size);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(k, u"missing", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(k, nullptr, nullptr, nullptr, small, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(k, u"missing"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(k, nullptr, nullptr, nullptr, nullptr, &size));
    // Key names in enumeration: a buffer too small is ERROR_MORE_DATA.
    RegCloseKey(Create(k, u"LongerName"));
    WCHAR name[4];
    DWORD n = 4;
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr));
    n = 4;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(k, 1, name, &n, nullptr, nullptr, nullptr, nullptr));
    DWORD subkeys = 0, maxSub = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, subkeys);
    EXPECT_EQ(10u, maxSub);
    RegCloseKey(k);
}

TEST_F(Registry, AccessRightsOfTheHandle) {
    RegCloseKey(Create(HKEY_CURRENT_USER, u"KvAccess"));
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, u"KvAccess", &k, KEY_READ));
    DWORD v = 1;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    HKEY sub;
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegCreateKeyExW(k, u"new", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CURRENT_USER, u"KvAccess", &k, KEY_SET_VALUE));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    DWORD size = 4;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExW(k, u"x", nullptr, nullptr, nullptr, &size));
    RegCloseKey(k);
}

TEST_F(Registry, NarrowCallsUseTheAnsiCodePage) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "KvAnsi\\Caf\xE9", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    const char text[] = "Gr\xFC\xDF"
                        "e \x80";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "N\xE4me", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 8));
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_CLASSES_ROOT, u"KvAnsi\\Caf\u00E9", &k));
    DWORD type;
    std::string data;
    ASSERT_EQ(ERROR_SUCCESS, Query(k, u"N\u00E4me", &type, &data));
    EXPECT_TRUE(Bytes(u"Gr\u00FC\u00DFe \u20AC") == data);
    char back[16];
    DWORD size = sizeof back;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(k, "N\xE4me", nullptr, &type, reinterpret_cast<BYTE*>(back), &size));
    EXPECT_EQ(8u, size);
    EXPECT_STREQ(text, back);
    RegCloseKey(k);
    // The default value of a key, as the system reads it.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &k, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("htmlfile"), 9));
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_QUERY_VALUE, &k));
    char value[260];
    size = sizeof value;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size));
    EXPECT_STREQ("htmlfile", value);
    EXPECT_EQ(9u, size);
    RegCloseKey(k);
}

TEST_F(Registry, FileIsARegistryExport) {
    HKEY k = Create(HKEY_CLASSES_ROOT, u"KvFormat\\Sub");
    std::u16string text = u"a \"q\" \\ b";
    DWORD d = 0x2A;
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * 2));
    RegSetValueExW(k, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4);
    RegSetValueExW(k, u"Raw", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\xAB"), 2);
    RegCloseKey(k);
    EXPECT_EQ("Windows Registry Editor Version 5.00\n"
              "\n[HKEY_CLASSES_ROOT\\KvFormat]\n"
              "\n[HKEY_CLASSES_ROOT\\KvFormat\\Sub]\n"
              "@=\"a \\\"q\\\" \\\\ b\"\n"
              "\"Count\"=dword:0000002a\n"
              "\"Raw\"=hex:01,ab\n",
              ReadFile(file_));
}

TEST_F(Registry, ReadsAHandWrittenExport) {
    ASSERT_EQ(0, mkdir((dir_ / "sub").c_str(), 0700));
    WriteFile(file_, "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                     "\r\n"
                     "; a comment\r\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Hand]\r\n"
                     "\"Text\"=\"x\\\\y\"\r\n"
                     "\"Multi\"=hex(7):61,00,00,00,\\\r\n"
                     "  00,00\r\n"
                     "[HKLM\\Software\\Hand\\Deeper]\r\n"
                     "@=dword:ffffffff\r\n");
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Hand", &k));
    DWORD type;
    std::string data;
    ASSERT_EQ(ERROR_SUCCESS, Query(k, u"Text", &type, &data));
    EXPECT_TRUE(Bytes(u"x\\y") == data);
    ASSERT_EQ(ERROR_SUCCESS, Query(k, u"Multi", &type, &data));
    EXPECT_EQ(DWORD(REG_MULTI_SZ), type);
    EXPECT_EQ(std::string("a\0\0\0\0\0", 6), data);
    RegCloseKey(k);
    ASSERT_EQ(ERROR_SUCCESS, Open(HKEY_LOCAL_MACHINE, u"Software\\Hand\\Deeper", &k));
    ASSERT_EQ(ERROR_SUCCESS, Query(k, nullptr, &type, &data));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(std::string(4, '\xFF'), data);
    RegCloseKey(k);
}

TEST_F(Registry, ACorruptStoreIsNeverOverwritten) {
    ASSERT_EQ(0, mkdir((dir_ / "sub").c_str(), 0700));
    const std::string broken =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\X]\n\"unterminated\n";
    WriteFile(file_, broken);
    HKEY k;
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT, Open(HKEY_CLASSES_ROOT, u"X", &k));
    EXPECT_EQ(ERROR_REGISTRY_CORRUPT,
              RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    EXPECT_EQ(broken, ReadFile(file_));
    // Repaired, the store works again.
    WriteFile(file_, "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\X]\n");
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"X"));
}

TEST_F(Registry, BadPathsAndArguments) {
    HKEY k;
    struct Case {
        const WCHAR* path;
        LSTATUS create;
    } cases[] = {{u"\\Leading", ERROR_BAD_PATHNAME},
                 {u"a\\\\b", ERROR_BAD_PATHNAME},
                 {u"ctl\x01", ERROR_INVALID_PARAMETER}};
    for (const Case& c : cases)
        EXPECT_EQ(c.create, RegCreateKeyExW(HKEY_CLASSES_ROOT, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                            &k, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"x", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                       nullptr, nullptr, nullptr));
    // A trailing separator is allowed.
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"KvTrail\\"));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"KvTrail"));
    // An empty subkey opens the key itself; for a root, the same handle.
    EXPECT_EQ(ERROR_SUCCESS, Open(HKEY_CLASSES_ROOT, nullptr, &k));
    EXPECT_EQ(HKEY_CLASSES_ROOT, k);
}

} // namespace
