#include "RegistrySupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kvtest {

ScratchRegistry::ScratchRegistry() : folder_("kvatlreg.") {
    if (!folder_.Ok()) {
        ADD_FAILURE() << "cannot make a folder for the registry: " << folder_.Error();
        return;
    }
    dir_ = folder_.Path().string();
    if (setenv("KV_REGISTRY", (dir_ + "/registry.reg").c_str(), 1) != 0)
        ADD_FAILURE() << "cannot set KV_REGISTRY";
}

ScratchRegistry::~ScratchRegistry() = default;

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", unsigned(c));
            out += esc;
        }
    }
    return out;
}

namespace {

bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char16_t x, char16_t y) { return lower(x) < lower(y); });
}

void DumpKey(HKEY key, const std::string& path, std::string& out) {
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values,
                               &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    struct Entry {
        std::u16string name;
        std::string text;
    };
    std::vector<Entry> entries;
    for (DWORD i = 0;; ++i) {
        std::vector<char16_t> name(maxName + 2);
        std::vector<BYTE> data(maxData + 2);
        DWORD nameLen = DWORD(name.size()), dataLen = DWORD(data.size()), type = 0;
        LONG rc = RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        Entry e{std::u16string(name.data(), nameLen), {}};
        if (type == REG_SZ) {
            std::u16string s(reinterpret_cast<const char16_t*>(data.data()), dataLen / 2);
            while (!s.empty() && s.back() == 0)
                s.pop_back();
            e.text = "sz:" + Narrow(s);
        } else if (type == REG_DWORD && dataLen == 4) {
            DWORD d;
            std::memcpy(&d, data.data(), 4);
            e.text = "dword:" + std::to_string(d);
        } else {
            e.text = "type" + std::to_string(type) + ":" + std::to_string(dataLen);
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return LessNoCase(a.name, b.name); });
    for (const Entry& e : entries)
        out += path + "\\" + (e.name.empty() ? std::string("@") : Narrow(e.name)) + " = " + e.text + "\n";

    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        std::vector<char16_t> name(maxSubkey + 2);
        DWORD len = DWORD(name.size());
        LONG rc = RegEnumKeyExW(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        names.emplace_back(name.data(), len);
    }
    std::sort(names.begin(), names.end(), LessNoCase);
    for (const std::u16string& n : names) {
        std::string sub = path + "\\" + Narrow(n);
        out += sub + "\n";
        HKEY child = nullptr;
        ASSERT_EQ(RegOpenKeyExW(key, n.c_str(), 0, KEY_READ, &child), ERROR_SUCCESS);
        DumpKey(child, sub, out);
        RegCloseKey(child);
    }
}

} // namespace

std::string DumpRegistry() {
    std::string out;
    DumpKey(HKEY_CLASSES_ROOT, "HKCR", out);
    DumpKey(HKEY_CURRENT_USER, "HKCU", out);
    DumpKey(HKEY_LOCAL_MACHINE, "HKLM", out);
    return out;
}

void CreateKey(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetStringValue(HKEY root, const char16_t* path, const char16_t* name, const char16_t* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string v(value);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                             DWORD((v.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

bool KeyExists(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string StringValue(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    std::string result = "<missing>";
    if (rc == ERROR_SUCCESS && type != REG_SZ) {
        result = "<type " + std::to_string(type) + ">";
    } else if (rc == ERROR_SUCCESS) {
        std::vector<BYTE> data(size + 2);
        size = DWORD(data.size());
        if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            std::u16string s(reinterpret_cast<const char16_t*>(data.data()), size / 2);
            while (!s.empty() && s.back() == 0)
                s.pop_back();
            result = Narrow(s);
        }
    }
    RegCloseKey(key);
    return result;
}

long long DwordValue(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return (rc == ERROR_SUCCESS && type == REG_DWORD) ? (long long)value : -1;
}

} // namespace kvtest
